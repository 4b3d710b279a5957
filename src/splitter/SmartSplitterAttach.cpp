// The bar's attachment list: which controls it acts on, and the rules it
// derives for each from its side, its kind and its locks.
#include "splitter/SmartSplitter.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

#include <algorithm>
#include <cstdlib>

// Builds and maintains the list of controls that the bar moves, resizes or hides. attach() records
// a control's bounds, decides which side of the bar it lies on, asks the suggest methods for its
// rules, then widens the limit offset of that side and descends into embedded controls.
// attachNearbyControls() picks candidates by geometry and passes them to attach(), while
// unAttach() takes a control out again along with its attached children. A container has to be in
// the list before its children, because a child's rules depend on finding its parent there.
void SmartSplitter::attach(QWidget* control)
{
    Guarded("SmartSplitter.attach", [&] {
        initializeSmartSplitter();
        if (!control || control == this || isKind(control, ControlKind::Line))
            return;
        WindowControls& list = requireWindow();
        QWidget* parent = list.Container(control);
        bool parentAttached = false;
        // The scan does not stop at the parent, because the same pass must also catch a control
        // that is already listed. A duplicate leaves the list, the offsets and the outermost
        // controls as they were.
        for (int i = 0; i < attached.size(); ++i) {
            if (parent && attached[i].attachedControl == parent)
                parentAttached = true;
            if (attached[i].attachedControl == control) {
                if (showWarningsDialogs)
                    showMessage(this, QStringLiteral("The control '") + control->objectName()
                                          + QStringLiteral("' is already attached to smartSplitter '")
                                          + objectName()
                                          + QStringLiteral("'.   This attach request will be ignored."));
                return;
            }
        }

        const QRect bounds = list.Bounds(control);
        AttachedEntry entry;
        entry.attachedControl = control;
        entry.attachedControlNormallyVisible = !control->isHidden();
        entry.attachedControlShouldCenter = false;
        entry.attachedControlMinSizeVisible = suggestMinSizeControlShouldBeVisible(control);
        entry.attachedControlSize = extentOf(bounds);
        // The current and the shown values start out equal, both taken from where the control
        // stands at this moment.
        entry.axisPosition = entry.shownPosition = nearEdge(bounds);
        entry.axisSize = entry.shownSize = extentOf(bounds);
        attached.push_back(entry);

        const QRect barBounds = list.Bounds(this);
        // Near edges are compared strictly. With a vertical bar at left 200, a control at left 0
        // lies before it, while one at exactly 200 counts as after it.
        const bool before = isVertical ? bounds.left() < barBounds.left() : bounds.top() < barBounds.top();
        bool shouldMove = false;
        bool shouldResize = false;
        if (before) {
            // A control before the bar never gets the move flag: its near edge stays put and at
            // most its size follows the bar.
            if (!parentAttached) {
                shouldResize = suggestWhetherControlShouldResize(control);
            } else {
                // Inside an attached container: resized only when it reaches
                // to the container's far edge.
                const int gap = farEdge(bounds) - farEdge(boundsOf(parent));
                // Far edges at 298 and 300 give a gap of -2, so the control may follow the
                // container's growth. A gap of 5 or more leaves its size alone.
                shouldResize = std::abs(gap) < 5 && suggestWhetherControlShouldResize(control);
            }
            setMinAttachedControl(control, true);
        } else {
            // After the bar a control moves along with it and, if it may resize, gives up the same
            // distance in size, which keeps its far edge still. Inside an attached container both
            // flags stay false.
            if (!parentAttached) {
                shouldMove = true;
                shouldResize = suggestWhetherControlShouldResize(control);
            }
            setMaxAttachedControl(control, true);
        }
        // The entry was added before its side was worked out, so it is looked up again here, and
        // the flags are written only if it is still listed.
        const int index = indexOfAttached(control);
        if (index >= 0) {
            attached[index].attachedControlBehind = before;
            attached[index].attachedControlShouldMove = shouldMove;
            attached[index].attachedControlShouldResize = shouldResize;
        }

        // The offset only grows: a listbox beside a vertical bar asks for 86, and a later control
        // asking for 30 leaves it at 86. An offset that was set as a property is not touched.
        const int offset = suggestOffsetSizeForControl(control);
        if (before && !minLimitOffsetPropSet)
            MinLimitOffset = std::max(MinLimitOffset, offset);
        if (!before && !maxLimitOffsetPropSet)
            MaxLimitOffset = std::max(MaxLimitOffset, offset);

        if (doNotAttachEmbeddedControls || !controlCommonlyHasEmbeddedControls(control))
            return;
        // The container is already in the list, so every child attached here finds its parent
        // there. Deeper levels are reached through the child's own call to attach().
        for (int i = 0; i < list.ControlCount(); ++i) {
            QWidget* child = list.RectControl(i);
            if (child && list.Container(child) == control)
                attach(child);
        }
    });
}

// Considers only controls that share the bar's container, then applies two tests: the control must
// overlap the bar's length, and one of its edges must lie within 5 pixels of the bar. Controls
// that pass go through attach(), which also handles those already listed.
void SmartSplitter::attachNearbyControls()
{
    Guarded("SmartSplitter.attachNearbyControls", [&] {
        initializeSmartSplitter();
        WindowControls& list = requireWindow();
        QWidget* barParent = list.Container(this);
        const bool onPages = isKind(barParent, ControlKind::PagePanel);
        const QRect bar = list.Bounds(this);
        // Extents along the bar, and the edges across it.
        const int b0 = isVertical ? bar.top() : bar.left();
        const int b1 = isVertical ? bar.top() + bar.height() : bar.left() + bar.width();
        for (int i = 0; i < list.ControlCount(); ++i) {
            QWidget* control = list.RectControl(i);
            if (!control || list.Container(control) != barParent)
                continue;
            // Controls on different pages share one container and may cover the same area, so the
            // geometry alone could pick up a control from another page.
            if (onPages && list.PanelIndex(control) != list.PanelIndex(this))
                continue;
            const QRect c = boundsOf(control);
            const int c0 = isVertical ? c.top() : c.left();
            const int c1 = isVertical ? c.top() + c.height() : c.left() + c.width();
            // The control's start or its end lies within the bar's length, or it spans the whole
            // bar. The third test is needed for long controls: with a bar from 100 to 200 and a
            // control from 0 to 400, neither end of the control falls inside.
            const bool alongside = (b0 - 5 < c0 && c0 < b1 + 5) || (b0 - 5 < c1 && c1 < b1 + 5)
                                   || (c0 - 5 < b0 && b1 < c1 + 5);
            if (!alongside)
                continue;
            // Either side of the bar will do. A control ending at 196 next to a bar starting at
            // 200 is 4 pixels off and is attached; at 195 it is not.
            const bool touching = std::abs(nearEdge(bar) - farEdge(c)) < 5 || std::abs(farEdge(bar) - nearEdge(c)) < 5;
            if (touching)
                attach(control);
        }
    });
}

// With keepOutermost the held control is replaced only by one whose near edge is strictly smaller,
// so on a tie the earlier one stays. Without it the given control is taken as it is, even a null
// one.
void SmartSplitter::setMinAttachedControl(QWidget* control, bool keepOutermost)
{
    Guarded("SmartSplitter.setMinAttachedControl", [&] {
        initializeSmartSplitter();
        if (!keepOutermost || !minAttachedControl)
            minAttachedControl = control;
        else if (nearEdge(boundsOf(control)) < nearEdge(boundsOf(minAttachedControl)))
            minAttachedControl = control;
        refreshDebugCanvas(true);
    });
}

// The mirror of setMinAttachedControl(): here the largest far edge wins, so a wide control can win
// over one that starts further out.
void SmartSplitter::setMaxAttachedControl(QWidget* control, bool keepOutermost)
{
    Guarded("SmartSplitter.setMaxAttachedControl", [&] {
        initializeSmartSplitter();
        if (!keepOutermost || !maxAttachedControl)
            maxAttachedControl = control;
        else if (farEdge(boundsOf(maxAttachedControl)) < farEdge(boundsOf(control)))
            maxAttachedControl = control;
        refreshDebugCanvas(true);
    });
}

// Removes the control's own entry first and then those of its children. A control that is not
// listed changes nothing, and the warning for it can be suppressed.
void SmartSplitter::unAttach(QWidget* control, bool suppressWarning)
{
    Guarded("SmartSplitter.unAttach", [&] {
        const int index = indexOfAttached(control);
        if (index < 0) {
            if (!suppressWarning)
                warningForControlNotAttached(control, QStringLiteral("unAttach"));
            return;
        }
        attached.removeAt(index);
        if (!controlCommonlyHasEmbeddedControls(control))
            return;
        WindowControls& list = requireWindow();
        for (int i = 0; i < list.ControlCount(); ++i) {
            QWidget* child = list.RectControl(i);
            // Warnings are suppressed because a child need not have been attached, for example
            // when doNotAttachEmbeddedControls was set. The descent stops at a child that is not
            // listed.
            if (child && list.Container(child) == control)
                unAttach(child, true);
        }
    });
}

// The outermost controls are reset with the list, so the next attach() on either side starts its
// comparison afresh.
void SmartSplitter::unAttachAllControls()
{
    Guarded("SmartSplitter.unAttachAllControls", [&] {
        attached.clear();
        minAttachedControl = nullptr;
        maxAttachedControl = nullptr;
    });
}

// Judges by kind alone, not by whether the control has children now. attach() and unAttach() both
// use this answer, so they descend into the same kinds of container.
bool SmartSplitter::controlCommonlyHasEmbeddedControls(QWidget* control)
{
    return Guarded("SmartSplitter.controlCommonlyHasEmbeddedControls", [&] {
        for (ControlKind kind : {ControlKind::TabPanel, ControlKind::PagePanel, ControlKind::GroupBox,
                                 ControlKind::Canvas, ControlKind::Rectangle, ControlKind::EditField,
                                 ControlKind::Listbox}) {
            if (isKind(control, kind))
                return true;
        }
        return false;
    });
}

// The first match wins, and the size is measured along the axis in which the bar moves. That is
// why an edit field needs 20 beside a vertical bar but falls through to 2 beside a horizontal one.
// showsAt() hides the control below this size.
int SmartSplitter::suggestMinSizeControlShouldBeVisible(QWidget* control)
{
    return Guarded("SmartSplitter.suggestMinSizeControlShouldBeVisible", [&] {
        if (isKind(control, ControlKind::Listbox))
            return 20;
        if (isVertical && (isKind(control, ControlKind::CheckBox) || isKind(control, ControlKind::RadioButton)))
            return 18;
        if (isVertical && isKind(control, ControlKind::EditField))
            return 20;
        if (isVertical && isKind(control, ControlKind::PopupMenu))
            return 18;
        if (isKind(control, ControlKind::GroupBox) || isKind(control, ControlKind::PagePanel))
            return 28;
        return 2;
    });
}

// The result becomes the width of the zone in front of a limit, where moveDistance() snaps or
// stops the bar. With a limit of 0 and an offset of 86, a bar dragged to 40 snaps to 0, and one
// dragged to 60 is held at 86, unless StopAtMinOffset rules out the snap.
int SmartSplitter::suggestOffsetSizeForControl(QWidget* control)
{
    return Guarded("SmartSplitter.suggestOffsetSizeForControl", [&] {
        const ControlTraits traits = requireWindow().Traits(control);
        if (isKind(control, ControlKind::TabPanel))
            return 140;
        if (isKind(control, ControlKind::GroupBox) || isKind(control, ControlKind::PagePanel))
            return 100;
        // A listbox beside a horizontal bar without a horizontal scroll bar matches neither inner
        // case and falls through to the 30 at the end. A single-line edit field does the same.
        if (isKind(control, ControlKind::Listbox)) {
            if (isVertical)
                return 86;
            if (traits.scrollBarHorizontal)
                return 66;
        }
        if (isKind(control, ControlKind::EditField)) {
            if (isVertical)
                return traits.scrollBarVertical ? 80 : 60;
            if (traits.multiLine && traits.scrollBarHorizontal)
                return 46;
        }
        if (isVertical && (isKind(control, ControlKind::CheckBox) || isKind(control, ControlKind::RadioButton)))
            return 60;
        if (isVertical && (isKind(control, ControlKind::PopupMenu) || isKind(control, ControlKind::StaticText)))
            return 40;
        return 30;
    });
}

// The locks are asked before the kind, so a control of any kind that is locked on both sides
// across the bar resizes. What no rule names keeps its size. A null control raises an exception
// instead of getting an answer.
bool SmartSplitter::suggestWhetherControlShouldResize(QWidget* control)
{
    return Guarded("SmartSplitter.suggestWhetherControlShouldResize", [&] {
        if (!control)
            throw NilObjectException();
        WindowControls& list = requireWindow();
        const ControlLocks locks = list.Locks(control);
        const ControlTraits traits = list.Traits(control);
        // A bar narrower than it is tall counts as vertical. A nested bar of the same orientation
        // must keep its thickness, so this test comes before the locks could make it stretch.
        if (qobject_cast<SmartSplitter*>(control) && (control->width() < control->height()) == isVertical)
            return false;
        if (isVertical && locks.testFlag(ControlLock::Left) && locks.testFlag(ControlLock::Right))
            return true;
        if (!isVertical && locks.testFlag(ControlLock::Top) && locks.testFlag(ControlLock::Bottom))
            return true;
        for (ControlKind kind : {ControlKind::Separator, ControlKind::Rectangle, ControlKind::Placard,
                                 ControlKind::ImageWell, ControlKind::Canvas, ControlKind::Listbox}) {
            if (isKind(control, kind))
                return true;
        }
        // Extra width is useful to any edit field, extra height only to one with several lines.
        if (isKind(control, ControlKind::EditField) && (isVertical || traits.multiLine))
            return true;
        if (!isVertical && isKind(control, ControlKind::StaticText) && traits.multiLine)
            return true;
        if (isVertical && isKind(control, ControlKind::PopupMenu))
            return true;
        if (isKind(control, ControlKind::GroupBox) || isKind(control, ControlKind::PagePanel))
            return true;
        return false;
    });
}

// Tells a null control apart from one that is merely not listed, since only the latter has a name
// to show. With dialogs switched off it does nothing, and the caller still has to give up its own
// work.
void SmartSplitter::warningForControlNotAttached(QWidget* control, const QString& methodName)
{
    Guarded("SmartSplitter.warningForControlNotAttached", [&] {
        if (!showWarningsDialogs)
            return;
        if (!control)
            showMessage(this, QStringLiteral("The control passed to the SmartSplitter '") + objectName()
                                  + QStringLiteral("' method '") + methodName + QStringLiteral("' is NIL.")
                                  + QStringLiteral("\n\n")
                                  + QStringLiteral("Don't go calling this method with nonexistent controls!"));
        else
            showMessage(this, QStringLiteral("The control '") + control->objectName()
                                  + QStringLiteral("' passed to the SmartSplitter '") + objectName()
                                  + QStringLiteral("' method '") + methodName
                                  + QStringLiteral("' has not been attached.") + QStringLiteral("\n\n")
                                  + QStringLiteral("Control must be attached BEFORE calling this method."));
    });
}

// True tells the caller to drop its call. That answer does not depend on showWarningsDialogs,
// which decides only whether a message appears.
bool SmartSplitter::warningIfNonAttached(const QString& methodName)
{
    return Guarded("SmartSplitter.warningIfNonAttached", [&] {
        if (liveAttachedCount() > 0)
            return false;
        if (showWarningsDialogs)
            showMessage(this, QStringLiteral("SmartSplitter '") + objectName() + QStringLiteral("' method '")
                                  + methodName + QStringLiteral("' WARNING:") + QStringLiteral("\n\n")
                                  + QStringLiteral("All controls should be attached BEFORE calling this "
                                                   "method.   Call will be ignored."));
        return true;
    });
}
