#pragma once

#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorGlobal.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class FilterSelectorElement;
class FilterSelectorGraphics;
class FilterSelectorSection;
class MyTooltip;
class QScrollBar;

// The owner-drawn, vertically scrolling list of titled sections through which
// a click on a filter or a preset reaches the program. The whole content is
// drawn once into a picture; painting copies the visible band of it; a hover
// or a press redraws at most the two rows concerned and repaints only them.
// The mouse-down runs the element's listener at once; its answer decides
// whether the element is shown pressed and marked selected on release.
class FilterSelector : public QWidget
{
    Q_OBJECT

public:
    explicit FilterSelector(QWidget* parent = nullptr);
    ~FilterSelector() override;

    // Content. Nothing is drawn until update.
    void add(std::shared_ptr<FilterSelectorSection> section);
    void DeleteAllRows();
    // Rebuilds the picture from all sections with the colours of this list's
    // enabled state, adjusts the scroll bar and repaints. The window calls it
    // once it has filled the list. A plain repaint request is update().
    void updateList();
    void deselectAllElements();
    void selectDeselectElement(const std::shared_ptr<FilterSelectorElement>& element, bool select);

    // The element under a point in control coordinates, or null.
    std::shared_ptr<FilterSelectorElement> overElement(int x, int y) const;
    // Adapts the picture to a new width; the height is not used.
    void resizeTo(int width, int height);
    int getBuffWidth() const;
    // Attaches the scroll bar whose value is the scroll offset; the list
    // follows its value changes itself.
    void theScroll(QScrollBar* scrollBar);
    void scrolled();
    void updateScroll();

    // The mouse, as the widget events deliver it; public so that owners and
    // tests can drive the list. MouseDown answers whether the press is
    // followed (drag and release); MouseWheel always claims the wheel.
    bool MouseDown(int x, int y);
    void MouseDrag(int x, int y);
    void MouseExit();
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    bool MouseWheel(int x, int y, int deltaX, int deltaY);

    // A fixed line height in pixels instead of the font's (0: the font's).
    void setLineHeight(int lineHeight);
    int textHeight() const;
    QFont listFont() const { return font; }

    const std::vector<std::shared_ptr<FilterSelectorSection>>& getSections() const { return sections; }
    int contentHeight() const { return myHeight; }
    const QImage& picture() const { return buffer; }
    MyTooltip* getTooltip() const { return tooltip; }
    std::shared_ptr<FilterSelectorElement> hoveredElement() const { return oldOver; }
    std::shared_ptr<FilterSelectorElement> pressedElement() const { return oldActive; }

signals:
    // After every full copy of the picture to the screen, so that an owner
    // can draw over the list.
    void Paint(QPainter& g);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using ElementSlot = std::shared_ptr<FilterSelectorElement>;

    void changeState(const ElementSlot& newElement, ElementState newState, ElementState oldState, ElementSlot& previous,
                     std::optional<Qt::CursorShape> cursor);
    void DoRefresh(QPainter& g, const QRect& area);
    int scrollValue() const;
    QImage makePicture(int width, int height) const;
    int pictureWidth() const;
    int pictureHeight() const;

    QImage buffer;
    bool isModified = false;
    int myHeight = 0;
    ElementSlot oldActive;
    ElementSlot oldOver;
    QPointer<QScrollBar> scroll;
    std::vector<std::shared_ptr<FilterSelectorSection>> sections;
    MyTooltip* tooltip = nullptr;

    QFont font;
    int lineHeight = 0;
    bool tracking = false;
    QPoint lastMouse;
    std::optional<Qt::CursorShape> cursorShape;
    double wheelRemainder = 0;
};
