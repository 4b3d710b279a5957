#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <functional>
#include <utility>

#include "platform/WindowControls.h"

class CanvasSmartSplitterDebugger;
class QPainter;

// The draggable bar that divides a window between the controls before it and
// the controls after it. The bar moves, resizes, centres and hides the
// controls attached to it as the user drags it or the window changes size,
// keeps within its limits, snaps to them or stops short of them, can keep its
// proportion through a resize, and draws a grip in one of several styles.
//
// A bar taller than wide is vertical and moves left and right; any other bar
// moves up and down. Positions and sizes are whole pixels in the coordinates
// of the window's content area (see WindowControls): the bar's position is its
// left (top) edge, its thickness its width (height).
//
// The owning window sets the public settings when it makes the bar, attaches
// its controls in the Open signal (raised once, from inside the bar's
// initialisation, at its first showing or first public call), calls behave()
// when it is resized, and answers Moved, MouseUp and Paint as it needs.
class SmartSplitter : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("ControlKind", "Canvas")

public:
    explicit SmartSplitter(QWidget* parent = nullptr);
    ~SmartSplitter() override;

    // Settings given by the window that makes the bar; 0 for a limit or an
    // offset means "not set": the bar derives it.
    int MinLimit = 0;
    int MaxLimit = 0;
    // MinLimit while the bar has not yet derived it: assignLimits and
    // moveDistance replace it by 0.
    static constexpr int kMinLimitNotDerived = 9999;
    int MinLimitOffset = 0;
    int MaxLimitOffset = 0;
    bool StopAtMinOffset = false;
    bool StopAtMaxOffset = false;
    bool StayProportional = false;
    bool DisableLiveDrag = false;
    // Both are cleared when the bar initialises: set them in the Open signal.
    bool showWarningsDialogs = false;
    bool doNotAttachEmbeddedControls = false;
    bool handleLarge = false;
    bool handleDimple = false;
    int handleCount = 0;

    // The bar's operations.
    virtual void attach(QWidget* control);
    virtual void attachNearbyControls();
    virtual void behave();
    virtual void moveDistance(int distance, bool isResize);
    virtual int position();
    virtual double proportion();
    virtual void resetPosition();
    virtual void setAttachedControlMinSizeVisible(QWidget* control, int value);
    virtual void setAttachedControlNormallyVisible(QWidget* control, bool value);
    virtual void setAttachedControlShouldCenter(QWidget* control, bool value);
    virtual void setAttachedControlShouldMove(QWidget* control, bool value);
    virtual void setAttachedControlShouldResize(QWidget* control, bool value);
    virtual void setConceal(bool value);
    virtual void setDebug(bool value);
    virtual void setHandleType(int type);
    virtual void setMaxAttachedControl(QWidget* control, bool keepOutermost);
    virtual void setMaxLimit(int value);
    virtual void setMaxLimitOffset(int value);
    virtual void setMaxLimitOffset(QWidget* control);
    virtual void setMinAttachedControl(QWidget* control, bool keepOutermost);
    virtual void setMinLimit(int value);
    virtual void setMinLimitOffset(int value);
    virtual void setMinLimitOffset(QWidget* control);
    virtual void setPosition(int value);
    virtual void setProportion(const QVariant& value);
    virtual void unAttach(QWidget* control, bool suppressWarning);
    virtual void unAttachAllControls();

    // Where the bar's misuse messages go: a modal message box unless a test
    // or a tool puts a sink of its own here. Returns the previous sink.
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;
    static MessageSink setMessageSink(MessageSink sink);
    static void showMessage(QWidget* parent, const QString& text);

signals:
    // Raised after the window closed and every control was detached.
    void Close();
    // The mouse point in the bar's own coordinates.
    void MouseDown(int x, int y);
    void MouseDrag(int x, int y);
    void MouseEnter();
    void MouseUp(int x, int y);
    // The distance the bar and its controls moved, positive right or down.
    void Moved(int distance);
    // Raised once while the bar initialises: attach controls and set the
    // per-control rules here.
    void Open();
    // Raised after the bar drew its grip, on the same painter.
    void Paint(QPainter& g);

protected:
    // Set when the bar initialises; a subclass may read them.
    bool minLimitPropSet = false;
    bool minLimitOffsetPropSet = false;
    bool mouseDownTriggered = false;
    int mouseDownX = 0;
    int mouseDownY = 0;
    int positionAtMouseDown = 0;
    int positionAtOpen = 0;
    double proportionAtOpen = 0.0;
    double proportionValue = 0.0;
    bool SwapOrientation = false;
    int windowSizeAtOpen = 0;
    int windowSizeLast = 0;

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct SmartSplitterProbe;  // the tests' window into the private state

    // One attached control and the rules the bar keeps for it.
    struct AttachedEntry {
        QPointer<QWidget> attachedControl;
        bool attachedControlBehind = false;
        int attachedControlMinSizeVisible = 0;
        bool attachedControlNormallyVisible = false;
        bool attachedControlShouldCenter = false;
        bool attachedControlShouldMove = false;
        bool attachedControlShouldResize = false;
        int attachedControlSize = 0;
        // The control's coordinate and extent along the bar's axis as the
        // layout means them, which may be 0 or negative while its side is
        // collapsed, and what the widget showed right after the last write
        // (Qt keeps no negative size). A difference between the widget and
        // the last write is someone else's move, taken over as a change.
        int axisPosition = 0;
        int axisSize = 0;
        int shownPosition = 0;
        int shownSize = 0;
    };

    // What the bar does at each of its events, before it tells its owner.
    void handleOpen();
    void handleClose();
    bool handleMouseDown(int x, int y);
    void handleMouseDrag(int x, int y);
    void handleMouseEnter();
    void handleMouseUp(int x, int y);
    void handlePaint(QPainter& g);

    void adjustAttachedControls(int distance, bool isResize);
    // The place and extent along the axis that `rules` give their control
    // once the bar, now at `barPos`, has moved by `distance`.
    std::pair<int, int> axisAfter(const AttachedEntry& rules, int distance, int barPos, int barThickness) const;
    // Whether the control shows at `size`: large enough, not covered by the
    // bar when it neither moves nor resizes, and inside its container.
    bool showsAt(const AttachedEntry& rules, QWidget* control, int size, const QRect& barBounds);
    void assignCursor();
    void assignLimits();
    bool controlCommonlyHasEmbeddedControls(QWidget* control);
    void drawBar(QPainter& g, int x, int y);
    void drawDimple(QPainter& g, int x, int y);
    void drawHandle(QPainter& g);
    void initializeSmartSplitter();
    void refreshDebugCanvas(bool clear);
    int suggestMinSizeControlShouldBeVisible(QWidget* control);
    int suggestOffsetSizeForControl(QWidget* control);
    bool suggestWhetherControlShouldResize(QWidget* control);
    void warningForControlNotAttached(QWidget* control, const QString& methodName);
    bool warningIfNonAttached(const QString& methodName);

    // Geometry along the bar's axis, in window coordinates.
    WindowControls& requireWindow() const;
    int barPosition() const;
    int thickness() const;
    int windowExtent() const;
    void setBarPosition(int value);
    int indexOfAttached(const QWidget* control) const;
    int liveAttachedCount() const;
    // A control's rectangle as the bar means it: for an attached control,
    // its place and extent along the axis as the bar last laid them out.
    QRect boundsOf(QWidget* control);
    int nearEdge(const QRect& bounds) const { return isVertical ? bounds.left() : bounds.top(); }
    int farEdge(const QRect& bounds) const
    {
        return isVertical ? bounds.left() + bounds.width() : bounds.top() + bounds.height();
    }
    int extentOf(const QRect& bounds) const { return isVertical ? bounds.width() : bounds.height(); }
    void syncAxis(AttachedEntry& entry);
    void writeAxis(AttachedEntry& entry, int newPosition, int newSize);
    ControlKind kindOf(const QWidget* control) const;
    bool isKind(const QWidget* control, ControlKind kind) const;
    bool normalColourState() const;

    // The limits and the proportion.
    QPointer<QWidget> minAttachedControl;
    QPointer<QWidget> maxAttachedControl;
    bool maxLimitPropSet = false;
    bool maxLimitOffsetPropSet = false;
    bool atMinLimit = false;
    bool atMaxLimit = false;
    int proportionMin = 0;
    int proportionMax = 0;

    QVector<AttachedEntry> attached;

    // Appearance.
    bool backgroundDark = false;
    QColor colorLight, colorLightDisabled, colorMedium, colorMediumDisabled, colorDark, colorDarkDisabled;
    double dimplePixelValue[5][5] = {};          // [column - 1][row - 1]
    double dimplePixelValueDisabled[5][5] = {};  // the same, disabled or inactive
    bool conceal = false;

    // Life cycle and debugging.
    bool Debug = false;
    int HandleType = 0;
    bool initializingSmartSplitter = false;
    bool initializedSmartSplitter = false;
    bool isVertical = false;
    QPointer<CanvasSmartSplitterDebugger> debugCanvas;

    QPointer<QWidget> watchedWindow;
    bool closeRequested = false;
};
