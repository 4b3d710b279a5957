/*
 * Lays out a title and its elements from a running y that each step moves down, so the sections of
 * a list can be drawn one after another. Drawing records where the section landed, and the hit
 * tests answer from those records. A resize repaints over the existing picture with the same
 * vertical steps, so the recorded positions stay valid while the line height and the elements are
 * unchanged.
 */
#include "controls/FilterSelectorSection.h"

#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorGlobal.h"
#include "controls/FilterSelectorGraphics.h"
#include "errors/core/Guarded.h"

namespace {
constexpr int kLeftMargin = 10;
constexpr int kGap = 10;
} // namespace

FilterSelectorSection::FilterSelectorSection(const QString& title, bool isLast)
    : isLast(isLast), title(title)
{
}

void FilterSelectorSection::add(std::shared_ptr<FilterSelectorElement> element)
{
    // The element must not be null, as drawing and deselecting use it unchecked. It has no
    // position of its own until the next draw.
    Guarded("FilterSelectorSection.add", [&] { elements.push_back(std::move(element)); });
}

void FilterSelectorSection::deselectAllElements()
{
    Guarded("FilterSelectorSection.deselectAllElements", [&] {
        for (const auto& element : elements) {
            element->selected = false;
            element->state = ElementState::Normal;
        }
    });
}

void FilterSelectorSection::drawSeparator(FilterSelectorGraphics& g, int width, int& y)
{
    g.setForeColor(FilterSelectorGlobal::SystemDarkBevelColor());
    g.drawLine(kLeftMargin, y, width - kLeftMargin, y);
    // y ends on the light line, not below it. The next section starts there and its top gap keeps
    // its title clear of the line.
    y += 1;
    g.setForeColor(FilterSelectorGlobal::SystemLightBevelColor());
    g.drawLine(kLeftMargin, y, width - kLeftMargin, y);
}

void FilterSelectorSection::drawTitle(FilterSelectorGraphics& g, int y)
{
    g.setForeColor(FilterSelectorGlobal::sectionColor);
    g.setBold(true);
    g.drawString(title, kLeftMargin, y + g.textAscent());
    // The elements are drawn with the same context, so bold must be off again before they follow.
    g.setBold(false);
}

void FilterSelectorSection::draw(FilterSelectorGraphics& g, int& y)
{
    Guarded("FilterSelectorSection.draw", [&] {
        const int h = g.textHeight();
        y += kGap;
        drawTitle(g, y);
        // Taken after the top gap, so the gap above the title is outside the section for hit
        // tests.
        lastOffsetY = y;
        y += h;
        for (const auto& element : elements)
            element->draw(g, y);
        y += kGap;
        if (!isLast)
            drawSeparator(g, g.width(), y);
        lastHeight = y - lastOffsetY;
    });
}

int FilterSelectorSection::getHeight(FilterSelectorGraphics& g) const
{
    return Guarded("FilterSelectorSection.getHeight", [&] {
        const int n = int(elements.size());
        // Must match the steps in draw: three elements at a line height of 16 give 4 * 16 + 20 + 1
        // = 85, or 84 in the last section.
        return (n + 1) * g.textHeight() + 2 * kGap + (isLast ? 0 : 1);
    });
}

bool FilterSelectorSection::isBefore(int y) const
{
    return y < lastOffsetY;
}

bool FilterSelectorSection::isBetween(int y) const
{
    // Before the first draw both values are 0 and no y matches. A section of 85 pixels drawn from
    // y = 0 has its title at 10 and a height of 75, so it accepts 11 to 85.
    return lastOffsetY < y && y <= lastOffsetY + lastHeight;
}

std::shared_ptr<FilterSelectorElement> FilterSelectorSection::overElement(int x, int y) const
{
    return Guarded("FilterSelectorSection.overElement", [&]() -> std::shared_ptr<FilterSelectorElement> {
        int low = 0;
        // An empty section starts with high at -1, which skips the loop and gives null.
        int high = int(elements.size()) - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const auto& element = elements[std::size_t(middle)];
            if (element->isBetween(x, y))
                return element;
            if (element->isBefore(y))
                high = middle - 1;
            else
                low = middle + 1;
        }
        return nullptr;
    });
}

void FilterSelectorSection::resizeTo(int width, FilterSelectorGraphics& g, int& y)
{
    Guarded("FilterSelectorSection.resizeTo", [&] {
        y += kGap;
        // The title is drawn again: a narrower list cut it, and the copy
        // would keep it cut.
        FilterSelectorGlobal::resetArea(g, kLeftMargin, y, width - kLeftMargin, g.textHeight());
        drawTitle(g, y);
        y += g.textHeight();
        for (const auto& element : elements)
            element->resizeTo(width, g, y);
        y += kGap;
        if (!isLast) {
            // Two rows are cleared because the separator is two lines. Clearing runs to the right
            // edge, so a line drawn for a wider list leaves no remains in the right margin.
            FilterSelectorGlobal::resetArea(g, kLeftMargin, y, width - kLeftMargin, 2);
            drawSeparator(g, width, y);
        }
    });
}
