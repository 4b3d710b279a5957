// Moving, resizing, centring and hiding the attached controls after the bar moved.
#include "splitter/SmartSplitter.h"

#include "splitter/CanvasSmartSplitterDebugger.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

#include <cmath>

// Carries a move of the bar over to the attached controls. It runs after the bar has its new
// position, with distance as the step just made: axisAfter() works out each control's new position
// and size, writeAxis() applies them, and showsAt() then judges from the new bounds whether the
// control stays visible. The setters below change the rules that the next run reads, and only the
// one for centring starts a run itself.
void SmartSplitter::adjustAttachedControls(int distance, bool isResize)
{
    Guarded("SmartSplitter.adjustAttachedControls", [&] {
        WindowControls& list = requireWindow();
        const int barPos = barPosition();
        const int barThickness = thickness();
        const QRect barBounds = list.Bounds(this);

        // Pass 1: every control follows its own rules. An owner's handler may
        // attach or detach while this runs, so the length is read every time.
        for (int i = 0; i < attached.size(); ++i) {
            if (!attached[i].attachedControl)
                continue;
            // This pointer becomes null if a handler destroys the control during the calls below,
            // which is what the later checks test for.
            QPointer<QWidget> control = attached[i].attachedControl;
            syncAxis(attached[i]);
            // A copy, because a handler may change the list and leave a reference to the entry
            // dangling. It is made after syncAxis() so that it includes what that call stored.
            const AttachedEntry rules = attached[i];
            const auto [p, s] = axisAfter(rules, distance, barPos, barThickness);

            if (s < 1 && !control->isHidden())
                control->setVisible(false);
            // Hiding may have run a handler that removed an entry, and then i would point at a
            // different control. Comparing the control as well as the index catches this.
            if (!control || i >= attached.size() || attached[i].attachedControl != control)
                continue;
            if (s != rules.axisSize || p != rules.axisPosition)
                writeAxis(attached[i], p, s);
            // The control's own handlers ran while it was hidden or moved.
            if (!control || i >= attached.size() || attached[i].attachedControl != control)
                continue;

            // Asked only after the new position and size were written, since showsAt() reads the
            // control's bounds.
            const bool show = showsAt(rules, control, s, barBounds);
            if (show && control->isHidden()) {
                // A control that is not normally visible is never brought back by the bar, though
                // it can still be hidden by it.
                if (rules.attachedControlNormallyVisible)
                    control->setVisible(true);
            } else if (!show && !control->isHidden()) {
                control->setVisible(false);
            }
            if (debugCanvas)
                debugCanvas->markControl(control);
        }

        // Pass 2: nested bars of the same orientation lay out their own
        // controls again, as after a window resize.
        if (isResize)
            return;
        for (int i = 0; i < attached.size(); ++i) {
            auto* nested = qobject_cast<SmartSplitter*>(attached[i].attachedControl.data());
            // behave() ends in this method with isResize true, so the nested bar returns before
            // its own second pass and the chain ends there.
            if (nested && nested->isVertical == isVertical)
                nested->behave();
        }
    });
}

// Centring takes precedence over moving and resizing, and uses the bar's absolute position instead
// of the distance. Otherwise the distance is applied: a control after the bar at 110 with size 90
// and both flags set goes to 120 and 80 for a step of 10, so its far edge stays at 200. Nothing is
// clamped here, and the size can drop below zero.
std::pair<int, int> SmartSplitter::axisAfter(const AttachedEntry& rules, int distance, int barPos,
                                             int barThickness) const
{
    int p = rules.axisPosition;
    int s = rules.axisSize;
    if (rules.attachedControlBehind) {
        if (rules.attachedControlShouldCenter) {
            const double centre = MinLimit + barThickness / 2.0 + (barPos - MinLimit) / 2.0;
            p = int(std::trunc(centre - s / 2.0));
        } else {
            if (rules.attachedControlShouldMove)
                p += distance;
            if (rules.attachedControlShouldResize)
                s += distance;
        }
    } else {
        if (rules.attachedControlShouldCenter) {
            // With the bar at 100, 8 thick, and a MaxLimit of 208, the centre is 108 + 50 = 158,
            // and a control of size 20 starts at 148.
            const double centre = (barPos + barThickness) + (MaxLimit - barPos - barThickness) / 2.0;
            p = int(std::trunc(centre - s / 2.0));
        } else {
            if (rules.attachedControlShouldMove)
                p += distance;
            if (rules.attachedControlShouldResize)
                s -= distance;
        }
    }
    return {p, s};
}

// Starts from the size and can then only turn the answer to false. A size below 1 hides the
// control even if its own minimum was set to 0 or less.
bool SmartSplitter::showsAt(const AttachedEntry& rules, QWidget* control, int size, const QRect& barBounds)
{
    bool show = size >= rules.attachedControlMinSizeVisible && size >= 1;
    const bool fixed = !rules.attachedControlShouldMove && !rules.attachedControlShouldResize;
    const QRect bounds = boundsOf(control);
    if (fixed) {
        // Covered by the bar, give or take a pixel (two across a horizontal bar).
        if (isVertical) {
            // With the bar at left 100, a fixed control before it may reach to 101 and is hidden
            // from 102 on. If the bar is 8 wide, one after it is hidden when it starts left of
            // 107.
            if (rules.attachedControlBehind ? barBounds.left() + 1 < bounds.left() + bounds.width()
                                            : bounds.left() < barBounds.left() + barBounds.width() - 1)
                show = false;
        } else {
            if (rules.attachedControlBehind ? barBounds.top() + 2 < bounds.top() + bounds.height()
                                            : bounds.top() < barBounds.top() + barBounds.height() - 2)
                show = false;
        }
    }
    QWidget* container = requireWindow().Container(control);
    // Nested bars are exempt from the container test, and a control without a container has
    // nothing to stick out of.
    if (container && !qobject_cast<SmartSplitter*>(control)) {
        // Sticking out of its container on either axis.
        const QRect outer = boundsOf(container);
        if (bounds.left() < outer.left() || outer.left() + outer.width() < bounds.left() + bounds.width()
            || bounds.top() < outer.top() || outer.top() + outer.height() < bounds.top() + bounds.height())
            show = false;
    }
    return show;
}

// Only stores the value; visibility is judged by it at the next layout run. A control that is not
// listed gives a warning and changes nothing.
void SmartSplitter::setAttachedControlMinSizeVisible(QWidget* control, int value)
{
    Guarded("SmartSplitter.setAttachedControlMinSizeVisible", [&] {
        const int i = indexOfAttached(control);
        if (i < 0)
            return warningForControlNotAttached(control, QStringLiteral("setAttachedControlMinSizeVisible"));
        attached[i].attachedControlMinSizeVisible = value;
    });
}

void SmartSplitter::setAttachedControlNormallyVisible(QWidget* control, bool value)
{
    Guarded("SmartSplitter.setAttachedControlNormallyVisible", [&] {
        const int i = indexOfAttached(control);
        if (i < 0)
            return warningForControlNotAttached(control, QStringLiteral("setAttachedControlNormallyVisible"));
        attached[i].attachedControlNormallyVisible = value;
    });
}

// Centring and resizing exclude each other, so switching one on switches the other off. The move
// flag is kept, but has no effect while centring is on.
void SmartSplitter::setAttachedControlShouldCenter(QWidget* control, bool value)
{
    Guarded("SmartSplitter.setAttachedControlShouldCenter", [&] {
        const int i = indexOfAttached(control);
        if (i < 0)
            return warningForControlNotAttached(control, QStringLiteral("setAttachedControlShouldCenter"));
        attached[i].attachedControlShouldCenter = value;
        if (value)
            attached[i].attachedControlShouldResize = false;
        // The limits come first because axisAfter() centres between the bar and a limit. The
        // distance of 0 lets centred controls find their place while the others keep theirs.
        assignLimits();
        adjustAttachedControls(0, false);
    });
}

void SmartSplitter::setAttachedControlShouldMove(QWidget* control, bool value)
{
    Guarded("SmartSplitter.setAttachedControlShouldMove", [&] {
        const int i = indexOfAttached(control);
        if (i < 0)
            return warningForControlNotAttached(control, QStringLiteral("setAttachedControlShouldMove"));
        attached[i].attachedControlShouldMove = value;
    });
}

// Switching resizing on ends centring, which axisAfter() would otherwise put first. The control is
// left where it is until the bar next lays out its controls.
void SmartSplitter::setAttachedControlShouldResize(QWidget* control, bool value)
{
    Guarded("SmartSplitter.setAttachedControlShouldResize", [&] {
        const int i = indexOfAttached(control);
        if (i < 0)
            return warningForControlNotAttached(control, QStringLiteral("setAttachedControlShouldResize"));
        attached[i].attachedControlShouldResize = value;
        if (value)
            attached[i].attachedControlShouldCenter = false;
    });
}
