#pragma once

#include <cstdint>

class FilterSelectorGraphics;
class QColor;

// The drawing colours shared by every filter and preset list of the program,
// and two small drawing helpers. Colours are 24-bit RGB values, 0xRRGGBB.
namespace FilterSelectorGlobal {

using Color = std::uint32_t;

// The lists' background: the document window's own background colour. It is
// fixed, so the system colours drawn on it are taken from a light palette
// (see SystemTextColor) to stay readable under a dark desktop theme.
inline constexpr Color kListBackground = 0xF2F2F2;

// Set by every FilterSelector::update from that list's enabled state and used
// by every later drawing of any list: a title, an element, a selected element.
inline Color sectionColor = 0x000000;
inline Color elementColor = 0x000000;
inline Color selectedElementColor = 0x000000;

// Per-channel mean of two colours, halves rounded down.
Color colorAverage(Color a, Color b);

// Fills the rectangle with the list background; the context's foreground
// colour stays the background colour afterwards.
void resetArea(FilterSelectorGraphics& g, int x, int y, int width, int height);

// The system colours that the lists and the tab strip draw with. Both draw
// on their own fixed light background, so a dark desktop palette (light text,
// dark fill) would make them unreadable: then the light defaults are used.
Color SystemTextColor();
Color SystemFillColor();
Color SystemDarkBevelColor();
Color SystemLightBevelColor();

QColor ToQColor(Color c);
Color FromQColor(const QColor& c);

} // namespace FilterSelectorGlobal
