#pragma once

#include "controls/core/UndoItem.h"

#include <QString>

#include <memory>

class FilterSelector;
class FilterSelectorActionListener;
class FilterSelectorGraphics;

// The look of a list element under the mouse. The numbers are the ones the
// list has always used (2 was never one).
enum class ElementState { Normal = 0, Hovered = 1, Pressed = 3 };

// One clickable line of a filter or preset list: its text, its help text, its
// look and the listener that runs when it is pressed. An element draws itself
// into its list's picture, remembers where, and answers hit tests from that.
// Coordinates are the picture's: y = 0 is the top of the whole content. The
// text starts 10 pixels from the left edge. A change made by its press
// carries the element as its undo attachment.
class FilterSelectorElement : public UndoAttachment, public std::enable_shared_from_this<FilterSelectorElement>
{
public:
    FilterSelectorElement(const QString& name, const QString& tooltipText);
    virtual ~FilterSelectorElement();

    FilterSelectorElement(const FilterSelectorElement&) = delete;
    FilterSelectorElement& operator=(const FilterSelectorElement&) = delete;

    // Runs the listener; false when there is none. The list passes the press
    // point and itself, which no listener reads.
    bool clicked(int x, int y, FilterSelector* list);
    int computeWidth(FilterSelectorGraphics& g) const;
    void draw(FilterSelectorGraphics& g, int& y);
    void drawString(FilterSelectorGraphics& g, int& y);
    int getClickedCount() const { return clickedCount; }
    int getHeight() const { return lastHeight; }
    int getLastY() const { return lastOffsetY; }
    QString getText() const { return name; }
    int getWidth() const { return lastWidth; }
    bool isBefore(int y) const;
    bool isBetween(int x, int y) const;
    void resizeTo(int width, FilterSelectorGraphics& g, int& y);
    // The element keeps a listener made for it alive as long as it lives.
    void setActionListener(std::shared_ptr<FilterSelectorActionListener> listener);
    // An element that is its own listener passes itself here: not owned.
    void setActionListener(FilterSelectorActionListener* self);
    void updateClickedCount(int delta);
    bool wasCutAtLastDrawing() const { return wasCut; }

    // The selected mark: the text is drawn in the selected colour.
    bool selected = false;
    ElementState state = ElementState::Normal;
    // Shown as a help tag while hovering; empty means none.
    QString tooltipText;

protected:
    std::shared_ptr<FilterSelectorActionListener> ownedListener;
    FilterSelectorActionListener* actionListener = nullptr;
    int clickedCount = 0;
    int lastHeight = 0;
    int lastOffsetY = 0;
    int lastWidth = 0;
    QString name;
    bool wasCut = false;

private:
    // Colour and underline of the current look.
    void applyLook(FilterSelectorGraphics& g) const;
};
