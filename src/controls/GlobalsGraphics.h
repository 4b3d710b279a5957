#pragma once

#include <QFont>
#include <QString>

#include <cstdint>

class QImage;
class QPainter;

// Text measuring and picture tiling for the windows and controls.
namespace Globals {

// The font that a font name stands for at a size in points. "System" is the
// desktop's general font and "SmallSystem" its small font; any other name is
// a font family. A size of 0 or less means the platform's default size.
QFont SystemFont(const QString& fontName, int size = 0);

// The height of a line of text in that font at the default size, in pixels.
std::int32_t GetSystemStringHeight(const QString& fontName);
// The width of the text in that font at the default size, in whole pixels.
std::int32_t GetSystemStringWidth(const QString& text, const QString& fontName);

// Fills the rectangle (x, y, width, height) of g with copies of the tile
// (tileX, tileY, tileWidth, tileHeight) of the picture, laid side by side from
// the top-left corner and cut at the right and bottom edges. -1 as the tile
// width or height means the picture's own. The tiled area is built off screen
// by doubling and drawn in one go. An empty tile or rectangle draws nothing.
void DrawTiles(QPainter& g, const QImage& picture, int x, int y, int width, int height,
               int tileX, int tileY, int tileWidth, int tileHeight);

} // namespace Globals
