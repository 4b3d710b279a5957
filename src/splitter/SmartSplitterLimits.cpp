// The bar's limits, its reference positions and the operations that read and
// set its place.
#include "splitter/SmartSplitter.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The far reference has two sources: the far edge of the attached control or, without one,
// MaxLimit shifted by the window's growth since the last call. With MaxLimit 500, windowSizeLast
// 600 and an extent of 650, proportionMax becomes 550, and MaxLimit follows unless maxLimitPropSet
// holds it.
void SmartSplitter::assignLimits()
{
    Guarded("SmartSplitter.assignLimits", [&] {
        // The marker has to become a real number before it is used as a coordinate. An attached
        // control may still replace the 0 just below.
        if (MinLimit == kMinLimitNotDerived)
            MinLimit = 0;
        if (minAttachedControl) {
            // The thickness is taken off so that a bar placed here ends where the control begins:
            // a control starting at 100 and a bar 8 thick give 92.
            proportionMin = nearEdge(boundsOf(minAttachedControl)) - thickness();
            // A limit that was set explicitly stays as it is, while proportionMin goes on
            // following the control.
            if (!minLimitPropSet)
                MinLimit = proportionMin;
        }
        // Read once, so that the growth computed below and the size stored at the end come from
        // the same measurement.
        const int extent = windowExtent();
        if (maxAttachedControl) {
            proportionMax = farEdge(boundsOf(maxAttachedControl));
            if (!maxLimitPropSet)
                MaxLimit = proportionMax;
        } else {
            // No control after the bar: its room grows and shrinks with the window.
            proportionMax = MaxLimit + (extent - windowSizeLast);
            if (!maxLimitPropSet)
                MaxLimit = proportionMax;
        }
        // Stored only after the difference has been used, and in both branches. Otherwise the next
        // call would add the same growth again, or count growth from the time when a control was
        // attached.
        windowSizeLast = extent;
    });
}

int SmartSplitter::position()
{
    return Guarded("SmartSplitter.position", [&] {
        initializeSmartSplitter();
        return barPosition();
    });
}

// Returns the stored proportion; it is not worked out again from where the bar stands now.
double SmartSplitter::proportion()
{
    return Guarded("SmartSplitter.proportion", [&] {
        initializeSmartSplitter();
        return proportionValue;
    });
}

// Turns an absolute place into a distance, because moveDistance works relative to the bar's
// present position.
void SmartSplitter::setPosition(int value)
{
    Guarded("SmartSplitter.setPosition", [&] {
        initializeSmartSplitter();
        if (warningIfNonAttached("setPosition"))
            return;
        const int before = barPosition();
        // Subtracted in 64 bits, since a value near INT_MIN or INT_MAX minus the present position
        // can overflow an int.
        const qint64 wanted = qint64(value) - before;
        // The distance is clamped before the cast, so an extreme request becomes the longest move
        // an int can hold instead of wrapping round to the other direction.
        moveDistance(int(std::clamp<qint64>(wanted, INT_MIN, INT_MAX)), false);
        // The controls are moved by the distance the bar really covered, read back after the move.
        // If 400 is asked for from 100 but the bar ends at 300, they get 200, not 300.
        if (DisableLiveDrag)
            adjustAttachedControls(barPosition() - before, true);
        refreshDebugCanvas(true);
    });
}

void SmartSplitter::setProportion(const QVariant& value)
{
    Guarded("SmartSplitter.setProportion", [&] {
        initializeSmartSplitter();
        if (warningIfNonAttached("setProportion"))
            return;
        // The type check belongs to the warning dialogs: with them off, the value goes straight to
        // the conversion below.
        if (showWarningsDialogs && value.typeId() != QMetaType::Double) {
            bool numeric = false;
            const double asDouble = value.toDouble(&numeric);
            // Dropping the fraction lets 0.5 held as a float or as text pass as 0, and a whole 1
            // pass as 1, while an integer 50 stays 50 and is turned down.
            const double asInteger = numeric && std::isfinite(asDouble) ? std::trunc(asDouble) : 0.0;
            if (asInteger != 0.0 && asInteger != 1.0) {
                showMessage(this, QStringLiteral("The value type passed to the SmartSplitter '") + objectName()
                                      + QStringLiteral("' method 'setProportion' is not a single or double.")
                                      + QStringLiteral("\n\n")
                                      + QStringLiteral("Proportion must be referenced as a single or double - "
                                                       "double is preferred as that is how it is referenced "
                                                       "internally."));
                // Leaves before anything is stored, so the former proportion and the bar's place
                // stay as they were.
                return;
            }
        }
        proportionValue = value.toDouble();
        // Both flags describe the place the bar is about to leave, so they are cleared before
        // behave runs.
        atMinLimit = false;
        atMaxLimit = false;
        // behave moves a proportional bar to its proportion; this bar may not be one.
        struct Restore {
            // The flag is held by reference and its former value by copy. Both are taken before
            // StayProportional is set to true, and the destructor writes the copy back even if
            // behave throws.
            bool& flag;
            bool kept;
            ~Restore() { flag = kept; }
        } restore{StayProportional, StayProportional};
        StayProportional = true;
        behave();
        // Put back here already, so that the debug canvas is refreshed with the bar's own setting;
        // the destructor then writes the same value once more.
        StayProportional = restore.kept;
        refreshDebugCanvas(true);
    });
}

// Goes back to the opening place through setProportion or setPosition, so the checks and the
// moving of attached controls in those methods apply here too.
void SmartSplitter::resetPosition()
{
    Guarded("SmartSplitter.resetPosition", [&] {
        initializeSmartSplitter();
        if (StayProportional) {
            setProportion(QVariant(proportionAtOpen));
            return;
        }
        // A bar locked to the far edge of the window keeps its distance from it.
        const ControlLocks locks = requireWindow().Locks(this);
        // A vertical bar moves sideways, so its far edge is the right one; a horizontal bar's is
        // the bottom.
        const bool lockedFar = locks.testFlag(isVertical ? ControlLock::Right : ControlLock::Bottom);
        // With a window of 800 and the bar at 600 on opening, a window of 1000 gives 1000 + 600 -
        // 800 = 800, which is again 200 from the far edge.
        if (lockedFar)
            setPosition(windowExtent() + positionAtOpen - windowSizeAtOpen);
        else
            setPosition(positionAtOpen);
    });
}

// Detaches the near control as well, because assignLimits could otherwise replace the new limit
// with that control's edge. The bar itself is not moved here.
void SmartSplitter::setMinLimit(int value)
{
    Guarded("SmartSplitter.setMinLimit", [&] {
        initializeSmartSplitter();
        MinLimit = value;
        minAttachedControl = nullptr;
        refreshDebugCanvas(true);
    });
}

// Detaches the far control, so assignLimits takes its other branch from now on: the value given
// here then grows and shrinks with the window unless maxLimitPropSet is set.
void SmartSplitter::setMaxLimit(int value)
{
    Guarded("SmartSplitter.setMaxLimit", [&] {
        initializeSmartSplitter();
        MaxLimit = value;
        maxAttachedControl = nullptr;
        refreshDebugCanvas(true);
    });
}

// A negative offset counts as 0, so -5 leaves the limit itself in force.
void SmartSplitter::setMinLimitOffset(int value)
{
    Guarded("SmartSplitter.setMinLimitOffset(integer)", [&] {
        initializeSmartSplitter();
        MinLimitOffset = std::max(value, 0);
        refreshDebugCanvas(true);
    });
}

// Negative values become 0 here too, as for the near side.
void SmartSplitter::setMaxLimitOffset(int value)
{
    Guarded("SmartSplitter.setMaxLimitOffset(integer)", [&] {
        initializeSmartSplitter();
        MaxLimitOffset = std::max(value, 0);
        refreshDebugCanvas(true);
    });
}

// Derives the offset from a control's far edge. With MinLimit 92 and a control ending at 150 it is
// 58, so limit plus offset is 150, where the control ends.
void SmartSplitter::setMinLimitOffset(QWidget* control)
{
    Guarded("SmartSplitter.setMinLimitOffset(rectControl)", [&] {
        initializeSmartSplitter();
        // Brings MinLimit up to date first; an offset measured from an old limit would be wrong by
        // as much as the layout had changed.
        assignLimits();
        MinLimitOffset = farEdge(boundsOf(control)) - MinLimit;
        refreshDebugCanvas(true);
    });
}

// Measures from the bar's far side, hence the added thickness. With MaxLimit 500, thickness 8 and
// a control starting at 450 the offset is 58; a bar at 500 - 58 = 442 then ends at 450, just where
// the control begins.
void SmartSplitter::setMaxLimitOffset(QWidget* control)
{
    Guarded("SmartSplitter.setMaxLimitOffset(rectControl)", [&] {
        initializeSmartSplitter();
        assignLimits();
        MaxLimitOffset = MaxLimit + thickness() - nearEdge(boundsOf(control));
        refreshDebugCanvas(true);
    });
}
