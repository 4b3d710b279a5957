// Dragging the bar, and moving it within its limits whoever moves it.
#include "splitter/SmartSplitter.h"

#include "splitter/CanvasSmartSplitterDebugger.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QEnterEvent>
#include <QMouseEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A Double becomes whole pixels by dropping its fraction. Something that is
// no number moves nothing.
qint64 TruncatePixels(double value)
{
    if (std::isnan(value))
        return 0;
    return qint64(std::clamp(std::trunc(value), double(INT_MIN) * 2, double(INT_MAX) * 2));
}

int ToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

}  // namespace

void SmartSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    const bool taken =
        GuardedHandler("SmartSplitter.MouseDown", [&] { return handleMouseDown(at.x(), at.y()); });
    // A declined press goes on to the window, and no drag reaches the bar.
    event->setAccepted(taken);
}

void SmartSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseDownTriggered || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    GuardedHandler("SmartSplitter.MouseDrag", [&] { handleMouseDrag(at.x(), at.y()); });
}

void SmartSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!mouseDownTriggered || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    GuardedHandler("SmartSplitter.MouseUp", [&] { handleMouseUp(at.x(), at.y()); });
}

void SmartSplitter::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    GuardedHandler("SmartSplitter.MouseEnter", [&] { handleMouseEnter(); });
}

bool SmartSplitter::handleMouseDown(int x, int y)
{
    if (conceal)
        return false;
    assignLimits();
    mouseDownTriggered = true;
    mouseDownX = x;
    mouseDownY = y;
    positionAtMouseDown = barPosition();
    refreshDebugCanvas(true);
    emit MouseDown(x, y);
    return true;
}

void SmartSplitter::handleMouseDrag(int x, int y)
{
    // The point is relative to the bar as it now stands: the bar moves by how
    // far the mouse has left the point where it took hold of the bar.
    moveDistance(isVertical ? x - mouseDownX : y - mouseDownY, false);
    if (debugCanvas)
        debugCanvas->markSplitter(this, MinLimit, MaxLimit, isVertical);
    emit MouseDrag(x, y);
}

void SmartSplitter::handleMouseEnter()
{
    assignCursor();
    emit MouseEnter();
}

void SmartSplitter::handleMouseUp(int x, int y)
{
    if (DisableLiveDrag) {
        const int distance = position() - positionAtMouseDown;
        adjustAttachedControls(distance, false);
        emit Moved(distance);
    }
    mouseDownTriggered = false;
    if (DisableLiveDrag) {
        // Repaint without the drag outline, and the controls where they now are.
        if (QWidget* root = requireWindow().Root())
            root->update();
        update();
    }
    refreshDebugCanvas(true);
    emit MouseUp(x, y);
}

void SmartSplitter::moveDistance(int distance, bool isResize)
{
    Guarded("SmartSplitter.moveDistance", [&] {
        initializeSmartSplitter();
        if (MinLimit == kMinLimitNotDerived)
            MinLimit = 0;
        const qint64 pos = barPosition();
        qint64 d = distance;
        if (isResize && StayProportional) {
            const double target = proportionMin + double(proportionMax - proportionMin) * proportionValue;
            d = TruncatePixels(target - double(pos));
        }

        // The zone inside each limit is split in two halves: the outer half
        // snaps to the limit, the inner half stops at the offset.
        const bool nearMin = double(pos + d) < MinLimit + MinLimitOffset / 2.0 || (atMinLimit && isResize);
        if (nearMin && !StopAtMinOffset) {
            atMinLimit = true;
            d = MinLimit - pos;
        } else {
            atMinLimit = false;
            if (pos + d < qint64(MinLimit) + MinLimitOffset)
                d = qint64(MinLimit) + MinLimitOffset - pos;
        }
        const bool nearMax = MaxLimit - MaxLimitOffset / 2.0 < double(pos + d) || (atMaxLimit && isResize);
        if (nearMax && !StopAtMaxOffset) {
            atMaxLimit = true;
            d = MaxLimit - pos;
        } else {
            atMaxLimit = false;
            if (qint64(MaxLimit) - MaxLimitOffset < pos + d)
                d = qint64(MaxLimit) - MaxLimitOffset - pos;
        }
        if (pos + d < MinLimit)
            d = MinLimit - pos;
        if (MaxLimit < pos + d)
            d = MaxLimit - pos;

        if (proportionMax == proportionMin) {
            // No room between the reference positions: either end of it.
            proportionValue = pos + d <= proportionMin ? 0.0 : 1.0;
        } else {
            proportionValue = double(pos + d - proportionMin) / double(proportionMax - proportionMin);
            proportionValue = std::clamp(proportionValue, 0.0, 1.0);
        }

        if (d == 0 && !isResize)
            return;
        setBarPosition(ToInt(pos + d));
        if (mouseDownTriggered && Debug && debugCanvas)
            debugCanvas->clearP();
        if (!DisableLiveDrag) {
            adjustAttachedControls(ToInt(d), isResize);
            emit Moved(ToInt(d));
        } else if (isResize) {
            adjustAttachedControls(ToInt(d), true);
        }
    });
}

void SmartSplitter::behave()
{
    Guarded("SmartSplitter.behave", [&] {
        initializeSmartSplitter();
        assignLimits();
        moveDistance(0, true);
        refreshDebugCanvas(false);
    });
}
