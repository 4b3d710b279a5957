#pragma once

#include <QString>

#include <memory>
#include <vector>

class FilterSelectorElement;
class FilterSelectorGraphics;

// A titled group of list elements: a bold title, the elements one per line,
// and an engraved separator below, except under the last section of a list.
class FilterSelectorSection
{
public:
    FilterSelectorSection(const QString& title, bool isLast);

    void add(std::shared_ptr<FilterSelectorElement> element);
    // Clears every element's selected mark and look; draws nothing.
    void deselectAllElements();
    void draw(FilterSelectorGraphics& g, int& y);
    // The height that draw covers: (n + 1) lines plus the gaps and the
    // separator, so that a picture sized from it never cuts the last lines.
    int getHeight(FilterSelectorGraphics& g) const;
    bool isBefore(int y) const;
    bool isBetween(int y) const;
    // The element under a point, by binary search over the elements, which
    // every drawing lays out top to bottom in order.
    std::shared_ptr<FilterSelectorElement> overElement(int x, int y) const;
    void resizeTo(int width, FilterSelectorGraphics& g, int& y);

    const std::vector<std::shared_ptr<FilterSelectorElement>>& getElements() const { return elements; }
    QString getTitle() const { return title; }
    int getLastY() const { return lastOffsetY; }
    int getLastHeight() const { return lastHeight; }

private:
    void drawTitle(FilterSelectorGraphics& g, int y);
    void drawSeparator(FilterSelectorGraphics& g, int width, int& y);

    std::vector<std::shared_ptr<FilterSelectorElement>> elements;
    bool isLast;
    int lastHeight = 0;
    int lastOffsetY = 0;
    QString title;
};
