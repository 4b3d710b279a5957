#include "controls/FilterSelectorElement.h"

#include "controls/FilterSelectorActionListener.h"
#include "controls/FilterSelectorGlobal.h"
#include "controls/FilterSelectorGraphics.h"
#include "errors/core/Guarded.h"

namespace {
constexpr int kLeftMargin = 10;
}

FilterSelectorElement::FilterSelectorElement(const QString& name, const QString& tooltipText)
    : tooltipText(tooltipText), name(name)
{
}

FilterSelectorElement::~FilterSelectorElement() = default;

bool FilterSelectorElement::clicked(int x, int y, FilterSelector* list)
{
    (void)x;
    (void)y;
    (void)list;
    return Guarded("FilterSelectorElement.clicked", [&] {
        if (!actionListener)
            return false;
        // The listener may rebuild the list that holds this element; the
        // list keeps the element alive for the press, and this keeps a
        // listener that the element owns alive for its own Action.
        const std::shared_ptr<FilterSelectorActionListener> keep = ownedListener;
        return actionListener->Action();
    });
}

int FilterSelectorElement::computeWidth(FilterSelectorGraphics& g) const
{
    return Guarded("FilterSelectorElement.computeWidth", [&] { return g.stringWidth(name); });
}

void FilterSelectorElement::applyLook(FilterSelectorGraphics& g) const
{
    using namespace FilterSelectorGlobal;
    if (state == ElementState::Pressed) {
        g.setForeColor(SystemTextColor());
        g.setUnderline(true);
    } else if (selected) {
        g.setForeColor(selectedElementColor);
        g.setUnderline(state == ElementState::Hovered);
    } else if (state == ElementState::Hovered) {
        g.setForeColor(elementColor);
        g.setUnderline(true);
    } else {
        g.setForeColor(elementColor);
        g.setUnderline(false);
    }
}

void FilterSelectorElement::draw(FilterSelectorGraphics& g, int& y)
{
    Guarded("FilterSelectorElement.draw", [&] {
        lastOffsetY = y;
        applyLook(g);
        drawString(g, y);
        if (state != ElementState::Normal)
            g.setUnderline(false);
        const int h = g.textHeight();
        y += h;
        lastWidth = computeWidth(g);
        lastHeight = h;
    });
}

void FilterSelectorElement::drawString(FilterSelectorGraphics& g, int& y)
{
    Guarded("FilterSelectorElement.drawString", [&] {
        g.drawString(name, kLeftMargin, y + g.textAscent());
        // Measured now, not at the previous drawing: a list is often drawn
        // at a small size first and widened by its layout right after, and
        // an element drawn once must then come out whole.
        wasCut = g.width() < kLeftMargin + computeWidth(g);
    });
}

bool FilterSelectorElement::isBefore(int y) const
{
    return y < lastOffsetY;
}

bool FilterSelectorElement::isBetween(int x, int y) const
{
    // Half-open at the top: the top row belongs to the line above.
    return lastOffsetY < y && y <= lastOffsetY + lastHeight && x < kLeftMargin + lastWidth;
}

void FilterSelectorElement::resizeTo(int width, FilterSelectorGraphics& g, int& y)
{
    Guarded("FilterSelectorElement.resizeTo", [&] {
        if (wasCut) {
            // The copied picture shows the text cut at the old edge: draw it
            // again now that there may be more room.
            FilterSelectorGlobal::resetArea(g, kLeftMargin, y, lastWidth, lastHeight);
            applyLook(g);
            drawString(g, y);
            if (state != ElementState::Normal)
                g.setUnderline(false);
        } else {
            wasCut = width < lastWidth + kLeftMargin;
        }
        y += g.textHeight();
    });
}

void FilterSelectorElement::setActionListener(std::shared_ptr<FilterSelectorActionListener> listener)
{
    ownedListener = std::move(listener);
    actionListener = ownedListener.get();
}

void FilterSelectorElement::setActionListener(FilterSelectorActionListener* self)
{
    ownedListener.reset();
    actionListener = self;
}

void FilterSelectorElement::updateClickedCount(int delta)
{
    clickedCount += delta;
}
