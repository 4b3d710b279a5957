/*
 * Wraps an optional painter so that the same layout code can draw or merely measure. Measurements
 * come from metrics built once from the constructor's font, so later bold or underline changes do
 * not alter them. Colour and font changes are kept here and passed on to the painter, if there is
 * one.
 */
#include "controls/FilterSelectorGraphics.h"

#include <QPainter>

FilterSelectorGraphics::FilterSelectorGraphics(QPainter* painter, const QFont& font, int width, int lineHeight)
    : painter_(painter), font_(font), metrics_(font), width_(width), lineHeight_(lineHeight)
{
    if (painter_)
        painter_->setFont(font_);
}

int FilterSelectorGraphics::textHeight() const
{
    return lineHeight_ > 0 ? lineHeight_ : metrics_.height();
}

// With a line height of 20, a font height of 16 and an ascent of 12, the baseline lies 12 + (20 -
// 16) / 2 = 14 pixels below the line's top.
int FilterSelectorGraphics::textAscent() const
{
    if (lineHeight_ <= 0)
        return metrics_.ascent();
    // A given line height keeps the font's own line centred in it.
    return metrics_.ascent() + (lineHeight_ - metrics_.height()) / 2;
}

int FilterSelectorGraphics::stringWidth(const QString& text) const
{
    return metrics_.horizontalAdvance(text);
}

void FilterSelectorGraphics::setForeColor(FilterSelectorGlobal::Color color)
{
    foreColor_ = color;
    if (painter_)
        painter_->setPen(FilterSelectorGlobal::ToQColor(color));
}

void FilterSelectorGraphics::setBold(bool bold)
{
    font_.setBold(bold);
    if (painter_)
        painter_->setFont(font_);
}

void FilterSelectorGraphics::setUnderline(bool underline)
{
    font_.setUnderline(underline);
    if (painter_)
        painter_->setFont(font_);
}

void FilterSelectorGraphics::drawString(const QString& text, int x, int baselineY)
{
    if (painter_)
        painter_->drawText(QPoint(x, baselineY), text);
}

void FilterSelectorGraphics::drawLine(int x1, int y1, int x2, int y2)
{
    if (painter_)
        painter_->drawLine(x1, y1, x2, y2);
}

void FilterSelectorGraphics::fillRect(int x, int y, int width, int height)
{
    // The fill takes the stored foreground colour, since setForeColor sets only the painter's pen.
    if (painter_ && width > 0 && height > 0)
        painter_->fillRect(x, y, width, height, FilterSelectorGlobal::ToQColor(foreColor_));
}
