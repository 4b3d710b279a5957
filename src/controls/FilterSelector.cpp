/*
 * Draws a list of filter sections into an off-screen picture and lets the mouse hover, press and
 * select their elements. add and DeleteAllRows change just the stored sections; updateList then
 * measures and draws them into buffer, and paintEvent copies out the band at the scroll position.
 * Mouse events go through overElement, which finds the element under the pointer, and changeState,
 * which redraws the affected rows in buffer. oldOver holds the hovered element and oldActive the
 * pressed one; tracking lasts from a press that its element did not handle until the release.
 */
#include "controls/FilterSelector.h"

#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorGraphics.h"
#include "controls/FilterSelectorSection.h"
#include "controls/GlobalsGraphics.h"
#include "controls/MyTooltip.h"
#include "errors/GuardedHandler.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Border at the left, right and top of the list where the pointer hits no element; row repaints
// start at it too. In a list 200 wide, x from 10 to 190 can hit.
constexpr int kMargin = 10;
constexpr int kBottomSpace = 20;
constexpr int kTooltipDelay = 4000;
constexpr int kTooltipShowFor = 4000;

// The lists draw in the desktop's small font at its default size.
QFont ListFont()
{
    return Globals::SystemFont(QStringLiteral("SmallSystem"), 0);
}

} // namespace

FilterSelector::FilterSelector(QWidget* parent) : QWidget(parent), font(ListFont())
{
    // Without tracking Qt reports moves only while a button is held, and hovering would not work.
    setMouseTracking(true);
    // Qt does not erase the background for such a widget, so the paint code has to cover the whole
    // area it is asked for itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    tooltip = new MyTooltip(this);
}

FilterSelector::~FilterSelector() = default;

// Draws nothing anew: the row positions in the picture still come from the old height, so
// updateList has to follow.
void FilterSelector::setLineHeight(int newLineHeight)
{
    lineHeight = std::max(0, newLineHeight);
}

int FilterSelector::textHeight() const
{
    return FilterSelectorGraphics(nullptr, font, 1, lineHeight).textHeight();
}

// The width in widget units, with the screen's pixel density divided out: 400 pixels at a ratio of
// 2 give 200. Zero means that no picture has been drawn yet.
int FilterSelector::pictureWidth() const
{
    return buffer.isNull() ? 0 : int(std::lround(buffer.width() / buffer.devicePixelRatio()));
}

int FilterSelector::pictureHeight() const
{
    return buffer.isNull() ? 0 : myHeight;
}

// QImage leaves the new pixels uninitialised, so the caller has to paint the whole area. The size
// is rounded up so that a fractional density does not cut off the last row or column.
QImage FilterSelector::makePicture(int width, int height) const
{
    // Drawn at the screen's pixel density, so that the text stays sharp.
    const qreal ratio = devicePixelRatioF();
    QImage picture(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

// The section shows up with the next updateList. isModified tells a press in progress that the
// list changed under it.
void FilterSelector::add(std::shared_ptr<FilterSelectorSection> section)
{
    Guarded("FilterSelector.add", [&] {
        sections.push_back(std::move(section));
        isModified = true;
    });
}

void FilterSelector::DeleteAllRows()
{
    Guarded("FilterSelector.DeleteAllRows", [&] {
        sections.clear();
        isModified = true;
    });
}

void FilterSelector::updateList()
{
    Guarded("FilterSelector.update", [&] {
        // A list without an area keeps what it had. resizeEvent adapts an existing picture but
        // makes no first one, so that needs an updateList call once the widget has a size.
        if (width() < 1 || height() < 1)
            return;
        font = ListFont();

        // A first pass without a painter adds up the heights, because the picture has to be
        // allocated at its full height before anything can be drawn into it.
        myHeight = 0;
        {
            FilterSelectorGraphics measure(nullptr, font, 1, lineHeight);
            for (const auto& section : sections)
                myHeight += section->getHeight(measure);
        }
        myHeight += kBottomSpace;

        buffer = makePicture(width(), myHeight);
        QPainter painter(&buffer);
        FilterSelectorGraphics g(&painter, font, width(), lineHeight);
        FilterSelectorGlobal::resetArea(g, 0, 0, width(), myHeight);

        using namespace FilterSelectorGlobal;
        // The colours have to be set before the sections draw below. A disabled list uses each
        // colour averaged with the fill colour, which greys it.
        if (isEnabled()) {
            sectionColor = SystemTextColor();
            elementColor = 0x5B5B5B;
            selectedElementColor = 0x1D72C2;
        } else {
            const Color fill = SystemFillColor();
            sectionColor = colorAverage(SystemTextColor(), fill);
            elementColor = colorAverage(0x5B5B5B, fill);
            selectedElementColor = colorAverage(0x1D72C2, fill);
        }

        int y = 0;
        for (const auto& section : sections)
            section->draw(g, y);
        painter.end();

        // The new height changes the scroll range, which has to be right before the repaint reads
        // the scroll position.
        updateScroll();
        QWidget::update();
    });
}

void FilterSelector::deselectAllElements()
{
    Guarded("FilterSelector.deselectAllElements", [&] {
        for (const auto& section : sections)
            section->deselectAllElements();
        updateList();
    });
}

// The selected flag follows a click count, and the row is redrawn just when the flag flips. If the
// count is still 1 after a deselect, neither branch runs and the element stays selected; at 0 it
// is deselected.
void FilterSelector::selectDeselectElement(const std::shared_ptr<FilterSelectorElement>& element, bool select)
{
    Guarded("FilterSelector.selectDeselectElement", [&] {
        if (!element)
            return;
        element->updateClickedCount(select ? 1 : -1);
        // An empty slot as the previous element makes changeState redraw this one element and
        // leaves oldOver and oldActive as they are.
        ElementSlot fresh;
        if (element->selected && element->getClickedCount() == 0) {
            element->selected = false;
            changeState(element, ElementState::Normal, ElementState::Normal, fresh, std::nullopt);
        } else if (!element->selected && element->getClickedCount() > 0) {
            element->selected = true;
            changeState(element, ElementState::Normal, ElementState::Normal, fresh, std::nullopt);
        }
    });
}

// Takes widget coordinates and adds the scroll position to get picture coordinates: y 30 with the
// list scrolled by 100 looks at 130. Before the first picture its height is 0, so the range check
// below turns down every point.
std::shared_ptr<FilterSelectorElement> FilterSelector::overElement(int x, int y) const
{
    return Guarded("FilterSelector.overElement", [&]() -> std::shared_ptr<FilterSelectorElement> {
        const int yp = y + scrollValue();
        if (yp < kMargin || yp > pictureHeight() || x < kMargin || x > width() - kMargin)
            return nullptr;
        // Sections lie top to bottom in order: a binary search finds the one
        // under the point, then another finds the element in it.
        int low = 0;
        int high = int(sections.size()) - 1;
        while (low <= high) {
            const int middle = (low + high) / 2;
            const auto& section = sections[std::size_t(middle)];
            if (section->isBetween(yp))
                return section->overElement(x, yp);
            // True means that the point lies above this section, so the search goes on among the
            // earlier ones. With five sections it starts at index 2 and then looks at 0 and 1.
            if (section->isBefore(yp))
                high = middle - 1;
            else
                low = middle + 1;
        }
        return nullptr;
    });
}

// Adapts the picture to a new width without a full redraw: the old picture is copied over and each
// section then adjusts its part. The picture's height stays, and updateScroll reads the widget's
// height itself, so the height passed in is not needed.
void FilterSelector::resizeTo(int width, int height)
{
    (void)height;
    Guarded("FilterSelector.resizeTo", [&] {
        if (!buffer.isNull() && pictureWidth() != width && width > 0) {
            if (!qFuzzyCompare(buffer.devicePixelRatio(), devicePixelRatioF())) {
                // Moved to a screen of another density: the old picture
                // cannot be reused.
                updateList();
                return;
            }
            QImage picture = makePicture(width, myHeight);
            QPainter painter(&picture);
            FilterSelectorGraphics g(&painter, font, width, lineHeight);
            if (pictureWidth() < width)
                FilterSelectorGlobal::resetArea(g, 0, 0, width, myHeight);
            // The source rectangle counts in pixels of the old picture and the target in widget
            // units: 150 units at a ratio of 2 are 300 pixels. When the list gets narrower the
            // copy covers the whole new picture, so the background above is needed just for
            // growth.
            const qreal ratio = buffer.devicePixelRatio();
            painter.drawImage(QRectF(0, 0, std::min(width, pictureWidth()), myHeight), buffer,
                              QRectF(0, 0, std::min(width, pictureWidth()) * ratio, myHeight * ratio));
            int y = 0;
            for (const auto& section : sections)
                section->resizeTo(width, g, y);
            // The painter has to let go of the picture before buffer takes it over, since QImage
            // copies share their data.
            painter.end();
            buffer = picture;
        }
        if (!isVisible())
            tooltip->Hide();
        updateScroll();
        QWidget::update();
    });
}

int FilterSelector::getBuffWidth() const
{
    try {
        return pictureWidth();
    } catch (...) {
        return 0;
    }
}

// Replaces the scroll bar the list follows; null detaches it, and the list then counts as scrolled
// to 0. The old bar is disconnected first, or its moves would go on repainting this list.
void FilterSelector::theScroll(QScrollBar* scrollBar)
{
    Guarded("FilterSelector.theScroll", [&] {
        if (scroll)
            disconnect(scroll, nullptr, this, nullptr);
        scroll = scrollBar;
        if (scroll)
            connect(scroll, &QScrollBar::valueChanged, this,
                    [this] { GuardedHandler("FilterSelector.scrolled", [&] { scrolled(); }); });
        if (!buffer.isNull())
            updateScroll();
    });
}

void FilterSelector::scrolled()
{
    Guarded("FilterSelector.scrolled", [&] { QWidget::update(); });
}

void FilterSelector::updateScroll()
{
    Guarded("FilterSelector.updateScroll", [&] {
        if (!scroll)
            return;
        // The range ends 10 units past the picture. A picture 500 high in a list 300 high scrolls
        // up to 210; one 280 high gives 290, less than 300, and does not scroll.
        if (myHeight + 10 < height()) {
            scroll->setMaximum(0);
        } else {
            scroll->setMaximum(myHeight - height() + 10);
            scroll->setPageStep(height());
            scroll->setSingleStep(std::max(1, textHeight()));
        }
    });
}

int FilterSelector::scrollValue() const
{
    return scroll ? scroll->value() : 0;
}

void FilterSelector::DoRefresh(QPainter& g, const QRect& area)
{
    Guarded("FilterSelector.DoRefresh", [&] {
        const QColor background = FilterSelectorGlobal::ToQColor(FilterSelectorGlobal::kListBackground);
        const int controlWidth = width();
        const int controlHeight = height();
        const int ph = pictureHeight();
        const int pw = pictureWidth();
        const qreal ratio = buffer.devicePixelRatio();
        // Only the part of the visible band that the paint asks for is copied.
        auto copyBand = [&](int sourceTop, int visibleHeight) {
            const QRect target = area & QRect(0, 0, std::min(pw, controlWidth), visibleHeight);
            if (target.isEmpty())
                return;
            // Widget units become picture pixels here: a target at y 20 with the band starting at
            // 100 and a ratio of 2 reads from pixel row 240.
            const QRectF source(target.x() * ratio, (target.y() + sourceTop) * ratio, target.width() * ratio,
                                target.height() * ratio);
            g.drawImage(QRectF(target), buffer, source);
        };
        int covered = 0;
        if (ph <= controlHeight) {
            copyBand(0, ph);
            covered = ph;
        } else {
            const int s = scrollValue();
            // Scrolled to its end, the picture can stop short of the bottom: 500 high, scrolled by
            // 210 in a list 300 high, it covers 290 rows, and the background fills the last 10.
            covered = std::min(controlHeight, ph - s);
            copyBand(s, covered);
        }
        if (covered < controlHeight)
            g.fillRect(area & QRect(0, covered, controlWidth, controlHeight - covered), background);
        if (pw < controlWidth)
            g.fillRect(area & QRect(pw, 0, controlWidth - pw, covered), background);
        // Listeners draw last, on top of the list.
        emit Paint(g);
    });
}

// Moves a role (hovered or pressed) from the element in previous to newElement: the new one is
// drawn in newState, the old one in oldState, and the slot then takes the new one. Either may be
// null. The caller chooses the role by the slot it passes, oldOver or oldActive, or an empty one
// for a plain redraw.
void FilterSelector::changeState(const ElementSlot& newElement, ElementState newState, ElementState oldState, ElementSlot& previous,
                                 std::optional<Qt::CursorShape> cursor)
{
    Guarded("FilterSelector.changeState", [&] {
        if (width() < 1 || !isVisible() || buffer.isNull())
            return;
        // Moves within one element end here, without a redraw or a restarted tooltip.
        if (newElement == previous)
            return;

        QPainter painter(&buffer);
        FilterSelectorGraphics g(&painter, font, pictureWidth(), lineHeight);
        int top = 0;
        int bottom = 0;
        int w = 0;
        if (newElement) {
            newElement->state = newState;
            w = newElement->getWidth();
            top = newElement->getLastY();
            bottom = top + newElement->getHeight();
            // The row is cleared before it is drawn again, or the new text would mix with the old.
            FilterSelectorGlobal::resetArea(g, kMargin, top, w + 1, newElement->getHeight());
            int y = top;
            newElement->draw(g, y);
            w = std::max(newElement->getWidth(), w);

            if (Globals::MainWDShowTooltips && newState == ElementState::Hovered && !newElement->tooltipText.isEmpty()) {
                // While a tooltip is up, the next element's comes at once; otherwise the pointer
                // has to rest first. The position comes from lastMouse, so mouse handlers set that
                // before they call here.
                const int delay = tooltip->isShown() ? 0 : kTooltipDelay;
                tooltip->Show(newElement->tooltipText, lastMouse.x(), lastMouse.y(), delay, kTooltipShowFor);
            } else {
                tooltip->Hide();
            }
            if (cursorShape != cursor) {
                if (cursor)
                    setCursor(*cursor);
                else
                    unsetCursor();
                cursorShape = cursor;
            }
        } else if (cursorShape) {
            unsetCursor();
            cursorShape.reset();
        }

        if (previous) {
            const ElementSlot p = previous;
            p->state = oldState;
            if (!newElement) {
                top = p->getLastY();
                bottom = top + p->getHeight();
                w = p->getWidth();
                // Also a tag still waiting for its delay: it must not come up
                // for an element the pointer has left.
                tooltip->Hide();
            } else {
                // The repaint spans both elements: rows at 40 to 60 and 100 to 120 give one area
                // from 40 to 120.
                w = std::max(w, p->getWidth());
                top = std::min(top, p->getLastY());
                bottom = std::max(bottom, p->getLastY() + p->getHeight());
            }
            FilterSelectorGlobal::resetArea(g, kMargin, p->getLastY(), p->getWidth() + 1, p->getHeight());
            int y = p->getLastY();
            p->draw(g, y);
        }
        painter.end();

        // Only the rows that changed are repainted.
        if (bottom > top)
            QWidget::update(QRect(kMargin, top - scrollValue(), w + 1, bottom - top));
        // Last, so that an early return above leaves the slot naming the element that the picture
        // still shows in that role.
        previous = newElement;
    });
}

// Returns true when the press is to be followed by drag and release, that is, when an element was
// hit and did not handle the click itself.
bool FilterSelector::MouseDown(int x, int y)
{
    lastMouse = QPoint(x, y);
    // Nothing that happens in a press may reach the error report: a filter
    // that fails leaves the text as it was and the list as it looked.
    try {
        if (buffer.isNull())
            return false;
        // The press acts on the element under the pointer, also when the list
        // was rebuilt since the mouse last moved (another window changed the
        // presets): the element last hovered may be gone or stand for another
        // preset now.
        if (isEnabled() && overElement(x, y) != oldOver)
            changeState(overElement(x, y), ElementState::Hovered, ElementState::Normal, oldOver, Qt::PointingHandCursor);
        if (!oldOver)
            return false;
        // updateList does not clear the flag, so it is cleared here: when it is set after the
        // click, the listener added or deleted sections meanwhile.
        isModified = false;
        // Kept alive for the press: the listener may rebuild this list.
        const ElementSlot pressed = oldOver;
        const bool handled = pressed->clicked(x, y - scrollValue(), this);
        // The listener may have run an event loop (a message box): the list
        // may have been rebuilt, or the pointer have left it or gone to
        // another element meanwhile. What holds now decides.
        if (isModified) {
            oldOver.reset();
            unsetCursor();
            cursorShape.reset();
            tooltip->Hide();
            return !handled;
        }
        if (oldOver != pressed)
            return !handled;
        if (!handled) {
            changeState(pressed, ElementState::Pressed, ElementState::Hovered, oldActive, Qt::PointingHandCursor);
        } else {
            // The click may have changed how the element looks, so it is drawn again in the state
            // it has now.
            ElementSlot fresh;
            changeState(pressed, pressed->state, pressed->state, fresh, Qt::PointingHandCursor);
        }
        return !handled;
    } catch (...) {
        return false;
    }
}

void FilterSelector::MouseDrag(int x, int y)
{
    lastMouse = QPoint(x, y);
    Guarded("FilterSelector.MouseDrag", [&] {
        // oldOver stays on the pressed element during a drag, as MouseMove does not run then.
        // Leaving the element empties oldActive and draws it as hovered; coming back presses it
        // again.
        const ElementSlot over = overElement(x, y);
        if (over == oldOver)
            changeState(over, ElementState::Pressed, ElementState::Hovered, oldActive, Qt::PointingHandCursor);
        else
            changeState(nullptr, ElementState::Pressed, ElementState::Hovered, oldActive, Qt::PointingHandCursor);
    });
}

void FilterSelector::MouseExit()
{
    Guarded("FilterSelector.MouseExit", [&] {
        if (isEnabled())
            changeState(nullptr, ElementState::Hovered, ElementState::Normal, oldOver, Qt::PointingHandCursor);
        // Needed beside changeState, which returns before its own Hide when no element was hovered
        // and is not called at all for a disabled list.
        tooltip->Hide();
    });
}

void FilterSelector::MouseMove(int x, int y)
{
    lastMouse = QPoint(x, y);
    Guarded("FilterSelector.MouseMove", [&] {
        if (!buffer.isNull() && isEnabled())
            changeState(overElement(x, y), ElementState::Hovered, ElementState::Normal, oldOver, Qt::PointingHandCursor);
    });
}

void FilterSelector::MouseUp(int x, int y)
{
    lastMouse = QPoint(x, y);
    Guarded("FilterSelector.MouseUp", [&] {
        ElementSlot fresh;
        // Released on the element that was pressed: this is what selects it.
        if (oldActive && oldActive == oldOver) {
            const ElementSlot released = oldActive;
            released->selected = true;
            changeState(released, ElementState::Hovered, ElementState::Normal, fresh, std::nullopt);
            oldActive.reset();
        } else if (!oldActive && !oldOver) {
            // nothing was pressed
        } else if (oldActive != oldOver) {
            // Released elsewhere: MouseDrag has emptied oldActive while oldOver still names the
            // element, so it goes back to its normal look and its selection does not change.
            changeState(oldOver, ElementState::Normal, ElementState::Normal, fresh, std::nullopt);
        }
    });
}

bool FilterSelector::MouseWheel(int x, int y, int deltaX, int deltaY)
{
    (void)x;
    (void)y;
    (void)deltaX;
    Guarded("FilterSelector.MouseWheel", [&] {
        // The scroll bar keeps the value in its range and reports the change.
        if (scroll)
            scroll->setValue(scroll->value() + 2 * deltaY);
    });
    return true;
}

void FilterSelector::paintEvent(QPaintEvent* event)
{
    GuardedHandler("FilterSelector.Paint", [&] {
        QPainter painter(this);
        if (buffer.isNull()) {
            painter.fillRect(event->rect(), FilterSelectorGlobal::ToQColor(FilterSelectorGlobal::kListBackground));
            return;
        }
        DoRefresh(painter, event->rect());
    });
}

void FilterSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // MouseDown catches its own exceptions and then returns false, so a failed press starts no
    // drag.
    tracking = MouseDown(p.x(), p.y());
    event->accept();
}

void FilterSelector::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    GuardedHandler("FilterSelector.MouseMove", [&] {
        // With a button held but no press being tracked, as after a click the element handled
        // itself, neither branch runs and the hover stays as it is.
        if (tracking)
            MouseDrag(p.x(), p.y());
        else if (event->buttons() == Qt::NoButton)
            MouseMove(p.x(), p.y());
    });
}

void FilterSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !tracking)
        return;
    // Cleared before the handler runs, so that a failure there cannot leave the list dragging.
    tracking = false;
    const QPoint p = event->position().toPoint();
    GuardedHandler("FilterSelector.MouseUp", [&] { MouseUp(p.x(), p.y()); });
}

void FilterSelector::leaveEvent(QEvent* event)
{
    (void)event;
    GuardedHandler("FilterSelector.MouseExit", [&] { MouseExit(); });
}

void FilterSelector::wheelEvent(QWheelEvent* event)
{
    GuardedHandler("FilterSelector.MouseWheel", [&] {
        // One wheel step scrolls as many lines as the desktop asks for; a
        // touchpad's pixel steps scroll by as many pixels.
        double delta = 0;
        if (!event->pixelDelta().isNull())
            delta = -event->pixelDelta().y() / 2.0;
        else
            delta = -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * textHeight() / 2.0;
        // MouseWheel doubles the step, which is why the delta was halved, and the fraction is
        // carried over to the next event. Two touchpad moves of 5 pixels give 2.5 each: the first
        // scrolls 2 steps and keeps 0.5, the second scrolls 3, together 10 units.
        wheelRemainder += delta;
        const int steps = int(wheelRemainder);
        wheelRemainder -= steps;
        const QPoint p = event->position().toPoint();
        MouseWheel(p.x(), p.y(), 0, steps);
    });
    event->accept();
}

void FilterSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size needs the picture adapted to the width and the scroll range
    // to the height; before the first update there is nothing to adapt.
    GuardedHandler("FilterSelector.resizeTo", [&] {
        if (!buffer.isNull())
            resizeTo(width(), height());
    });
}
