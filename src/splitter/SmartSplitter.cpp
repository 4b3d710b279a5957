/*
 * Sets up the bar, handles its geometry and shuts it down. The first showing, or an earlier call
 * such as setConceal, runs initializeSmartSplitter, which fixes the axis, fills in unset limits,
 * raises Open so the owner can attach controls, and then computes the starting proportion.
 * Positions go through the window's control list, along the axis that isVertical selects. Each
 * attached control's entry holds its intended place and size beside what the widget showed, and
 * syncAxis and writeAxis keep the two in step. An event filter on the window notices its closing
 * and leads to handleClose.
 */
#include "splitter/SmartSplitter.h"

#include "splitter/CanvasSmartSplitterDebugger.h"
#include "splitter/SplitterGrey.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"

#include <QEvent>
#include <QMessageBox>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// One sink shared by all bars and the debugging overlay; while it is empty, messages go to the
// message box.
SmartSplitter::MessageSink& Sink()
{
    static SmartSplitter::MessageSink sink;
    return sink;
}

// The brightness of each pixel of one large dimple, in hundredths, top row
// first; -1 leaves the pixel alone.
constexpr int kDimple[5][5] = {
    {-1, 49, 9, 48, -1},
    {48, 2, 22, 29, 56},
    {11, 37, 64, 75, 65},
    {57, 64, 100, 100, 83},
    {-1, 75, 96, 84, -1},
};
// The same layout with less contrast: values run from 38 to 89 here, against 2 to 100 above.
constexpr int kDimpleDisabled[5][5] = {
    {-1, 62, 42, 62, -1},
    {61, 38, 48, 51, 65},
    {44, 57, 71, 76, 72},
    {67, 70, 88, 89, 80},
    {-1, 77, 87, 81, -1},
};

}  // namespace

SmartSplitter::SmartSplitter(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

SmartSplitter::~SmartSplitter() = default;

SmartSplitter::MessageSink SmartSplitter::setMessageSink(MessageSink sink)
{
    // The moved-from sink is overwritten at once, so its state in between does not matter. Passing
    // an empty sink brings the message box back.
    MessageSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void SmartSplitter::showMessage(QWidget* parent, const QString& text)
{
    // With a sink in place no dialog opens; otherwise exec blocks until the user dismisses the
    // box.
    if (Sink()) {
        Sink()(parent, text);
        return;
    }
    QMessageBox box(parent ? parent->window() : nullptr);
    box.setText(text);
    box.exec();
}

// --- Geometry along the bar's axis -------------------------------------------

WindowControls& SmartSplitter::requireWindow() const
{
    // Throws instead of returning null, so callers use the result untested; they need the bar to
    // be in a window that has a root.
    WindowControls* list = WindowControls::Of(this);
    if (!list || !list->Root())
        throw NilObjectException();
    return *list;
}

int SmartSplitter::barPosition() const
{
    // Read from the window's list and not from pos(), which is relative to the parent and would
    // differ for a bar inside a container.
    const QRect bounds = requireWindow().Bounds(this);
    return isVertical ? bounds.left() : bounds.top();
}

int SmartSplitter::thickness() const
{
    return isVertical ? width() : height();
}

int SmartSplitter::windowExtent() const
{
    const QWidget* root = requireWindow().Root();
    return isVertical ? root->width() : root->height();
}

// Moves the bar alone: limits are not checked here and attached controls stay where they are.
void SmartSplitter::setBarPosition(int value)
{
    WindowControls& list = requireWindow();
    QRect bounds = list.Bounds(this);
    if (isVertical)
        bounds.moveLeft(value);
    else
        bounds.moveTop(value);
    list.SetBounds(this, bounds);
}

ControlKind SmartSplitter::kindOf(const QWidget* control) const
{
    // Without a list the kind is inferred from the control, so unlike the geometry methods this
    // does not throw when the bar has no window list.
    if (const WindowControls* list = WindowControls::Of(this))
        return list->Kind(control);
    return WindowControls::InferKind(control);
}

bool SmartSplitter::isKind(const QWidget* control, ControlKind kind) const
{
    return control && IsA(kindOf(control), kind);
}

int SmartSplitter::indexOfAttached(const QWidget* control) const
{
    // An entry whose control was destroyed holds a null pointer, so without this test a search for
    // null would find that entry.
    if (!control)
        return -1;
    for (int i = 0; i < attached.size(); ++i) {
        if (attached[i].attachedControl == control)
            return i;
    }
    return -1;
}

// Entries of destroyed controls stay in the vector with a null pointer, so its size can exceed the
// number of controls still there.
int SmartSplitter::liveAttachedCount() const
{
    return static_cast<int>(std::count_if(attached.begin(), attached.end(),
                                          [](const AttachedEntry& e) { return !e.attachedControl.isNull(); }));
}

// Adds only the difference since the last write, so a collapsed size survives: with axisSize -30
// and shownSize 0, a control that someone else widened to 20 ends at -10, not 20.
void SmartSplitter::syncAxis(AttachedEntry& entry)
{
    const QRect bounds = requireWindow().Bounds(entry.attachedControl);
    const int shownPosition = isVertical ? bounds.left() : bounds.top();
    const int shownSize = isVertical ? bounds.width() : bounds.height();
    entry.axisPosition += shownPosition - entry.shownPosition;
    entry.axisSize += shownSize - entry.shownSize;
    entry.shownPosition = shownPosition;
    entry.shownSize = shownSize;
}

void SmartSplitter::writeAxis(AttachedEntry& entry, int newPosition, int newSize)
{
    entry.axisPosition = newPosition;
    entry.axisSize = newSize;
    WindowControls& list = requireWindow();
    QRect bounds = list.Bounds(entry.attachedControl);
    // Qt keeps no size below 0: the widget gets at least 0, the bar keeps
    // the real value (the window's list keeps it too, for its locks).
    if (isVertical) {
        bounds.moveLeft(newPosition);
        bounds.setWidth(newSize);
    } else {
        bounds.moveTop(newPosition);
        bounds.setHeight(newSize);
    }
    list.SetBounds(entry.attachedControl, bounds);
    // What the control took (its own minimum or maximum may have won).
    const QRect shown = list.Bounds(entry.attachedControl);
    // Reading back what was shown keeps the next syncAxis from mistaking the control's own limits
    // for an outside change. If 30 is asked for and a minimum of 50 wins, storing 30 would later
    // add 20 to axisSize.
    entry.shownPosition = isVertical ? shown.left() : shown.top();
    entry.shownSize = isVertical ? shown.width() : shown.height();
}

QRect SmartSplitter::boundsOf(QWidget* control)
{
    if (!control)
        throw NilObjectException();
    QRect bounds = requireWindow().Bounds(control);
    const int index = indexOfAttached(control);
    if (index < 0)
        return bounds;
    AttachedEntry& entry = attached[index];
    // Takes over outside moves first, so that the rectangle is current. Position 100 with size -30
    // then gives a right edge of 69, from which QRect works out the width -30 again.
    syncAxis(entry);
    // A QRect cannot hold a negative width; keep the far edge instead.
    if (isVertical)
        return QRect(QPoint(entry.axisPosition, bounds.top()),
                     QPoint(entry.axisPosition + entry.axisSize - 1, bounds.bottom()));
    return QRect(QPoint(bounds.left(), entry.axisPosition),
                 QPoint(bounds.right(), entry.axisPosition + entry.axisSize - 1));
}

// --- Life cycle ----------------------------------------------------------------

void SmartSplitter::initializeSmartSplitter()
{
    Guarded("SmartSplitter.initializeSmartSplitter", [&] {
        // The second flag stops recursion: a slot of Open may call a method such as setConceal,
        // which initialises first and would otherwise start over.
        if (initializedSmartSplitter || initializingSmartSplitter)
            return;
        initializingSmartSplitter = true;
        // A square bar counts as horizontal. SwapOrientation can still flip the result below, so
        // positions are read only after that.
        isVertical = width() < height();
        // These flags must be taken before the defaults below overwrite the values. A negative
        // offset counts as set, although it is raised to 0 further down.
        maxLimitPropSet = MaxLimit != 0;
        minLimitPropSet = MinLimit != 0;
        maxLimitOffsetPropSet = MaxLimitOffset != 0;
        minLimitOffsetPropSet = MinLimitOffset != 0;
        if (Debug)
            setDebug(true);
        if (SwapOrientation)
            isVertical = !isVertical;
        positionAtOpen = barPosition();
        windowSizeAtOpen = windowExtent();
        windowSizeLast = windowSizeAtOpen;
        setFocusPolicy(Qt::NoFocus);
        showWarningsDialogs = false;
        MaxLimitOffset = std::max(MaxLimitOffset, 0);
        MinLimitOffset = std::max(MinLimitOffset, 0);
        atMaxLimit = false;
        atMinLimit = false;
        doNotAttachEmbeddedControls = false;
        if (!minLimitPropSet)
            MinLimit = kMinLimitNotDerived;
        WindowControls& list = requireWindow();
        // A textured frame counts as dark unless the bar's container is a tab panel. Dark grounds
        // get lower grey values, and on either ground the disabled greys are higher than the
        // enabled ones.
        backgroundDark = list.Frame() == WindowControls::kTexturedFrame && !isKind(list.Container(this), ControlKind::TabPanel);
        colorLight = SplitterGrey(backgroundDark ? 0.58 : 0.75);
        colorLightDisabled = SplitterGrey(backgroundDark ? 0.63 : 0.87);
        colorMedium = SplitterGrey(backgroundDark ? 0.50 : 0.62);
        colorMediumDisabled = SplitterGrey(backgroundDark ? 0.55 : 0.82);
        colorDark = SplitterGrey(backgroundDark ? 0.42 : 0.55);
        colorDarkDisabled = SplitterGrey(backgroundDark ? 0.50 : 0.70);
        assignCursor();
        // The last position at which the whole bar is still inside: a window 800 wide and a bar 8
        // thick give 792.
        if (!maxLimitPropSet)
            MaxLimit = windowExtent() - thickness();
        setHandleType(HandleType);
        const double factor = backgroundDark ? 1.0 : 1.1;
        // Turns the row-first tables into column-first arrays of fractions. The -1 mark becomes
        // -0.01 or -0.011 and so stays negative.
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) {
                dimplePixelValue[c][r] = kDimple[r][c] / 100.0 * factor;
                dimplePixelValueDisabled[c][r] = kDimpleDisabled[r][c] / 100.0 * factor;
            }
        }
        unAttachAllControls();
        // Comes after the detaching, so that what the owner attaches in its slots is kept. Nearby
        // controls are attached only if no live control is there afterwards.
        emit Open();
        if (liveAttachedCount() == 0)
            attachNearbyControls();
        assignLimits();
        // Equal reference positions leave no room to measure a proportion in.
        proportionValue = proportionMax == proportionMin
                              ? (barPosition() <= proportionMin ? 0.0 : 1.0)
                              : double(barPosition() - proportionMin) / double(proportionMax - proportionMin);
        // With reference positions 100 and 500 and the bar at 200 the value is 0.25; the casts to
        // double keep the division from being cut to 0.
        proportionAtOpen = proportionValue;
        initializedSmartSplitter = true;
        initializingSmartSplitter = false;
    });
}

void SmartSplitter::handleOpen()
{
    GuardedHandler("SmartSplitter.Open", [&] { initializeSmartSplitter(); });
}

void SmartSplitter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's close shows up as a close event followed by a hide.
    if (watchedWindow != window()) {
        // The bar may have been moved to another window since its last showing; the old one must
        // no longer report its closing here.
        if (watchedWindow)
            watchedWindow->removeEventFilter(this);
        watchedWindow = window();
        if (watchedWindow != this)
            watchedWindow->installEventFilter(this);
    }
    if (!initializedSmartSplitter && !initializingSmartSplitter)
        handleOpen();
}

bool SmartSplitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow) {
        if (event->type() == QEvent::Close) {
            // A close the window refuses is followed by no hide: forget it
            // once the close has been handled.
            closeRequested = true;
            // Runs when control is back in the event loop. Having the bar as context drops the
            // timer if the bar is destroyed first.
            QTimer::singleShot(0, this, [this] { closeRequested = false; });
        } else if (event->type() == QEvent::Hide && closeRequested) {
            // A hide without a close before it, as when the window is merely hidden, does not get
            // here. The flag is reset first so that one close is handled once.
            closeRequested = false;
            handleClose();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SmartSplitter::handleClose()
{
    GuardedHandler("SmartSplitter.Close", [&] {
        // Detaching comes before the signal, so slots of Close find the bar without controls. The
        // initialised flag is left set, so showing the window again does not raise Open a second
        // time through showEvent.
        unAttachAllControls();
        debugCanvas = nullptr;
        emit Close();
    });
}

void SmartSplitter::setConceal(bool value)
{
    Guarded("SmartSplitter.setConceal", [&] {
        // A call before the first showing sets the bar up now, which raises Open from inside this
        // call.
        initializeSmartSplitter();
        conceal = value;
        update();
    });
}
