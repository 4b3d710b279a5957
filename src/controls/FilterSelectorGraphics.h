#pragma once

#include "controls/FilterSelectorGlobal.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

class QPainter;

// The drawing context that a list hands to its sections and elements: the
// list's picture (or nothing, when only measuring), its font and its width.
// Every height comes from textHeight(): the font's line height, or the line
// height the list was given (a list can be laid out on a fixed grid, which is
// how its geometry is tested independently of the installed fonts).
class FilterSelectorGraphics
{
public:
    // painter may be null: the context then measures and draws nothing.
    FilterSelectorGraphics(QPainter* painter, const QFont& font, int width, int lineHeight = 0);

    int width() const { return width_; }
    int textHeight() const;
    int textAscent() const;
    int stringWidth(const QString& text) const;

    void setForeColor(FilterSelectorGlobal::Color color);
    void setBold(bool bold);
    void setUnderline(bool underline);

    // Text with its baseline at y, never wrapped; the picture's edge cuts it.
    void drawString(const QString& text, int x, int baselineY);
    void drawLine(int x1, int y1, int x2, int y2);
    void fillRect(int x, int y, int width, int height);

private:
    QPainter* painter_;
    QFont font_;
    QFontMetrics metrics_;
    int width_;
    int lineHeight_;
    FilterSelectorGlobal::Color foreColor_ = 0x000000;
};
