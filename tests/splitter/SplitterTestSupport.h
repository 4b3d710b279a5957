#pragma once

#include "platform/WindowControls.h"
#include "splitter/CanvasSmartSplitterDebugger.h"
#include "splitter/SmartSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable rectangles in test failures: x, y, width x height.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

// The tests' window into a bar's private state.
struct SmartSplitterProbe {
    struct Entry {
        QWidget* control;
        bool behind;
        int minSizeVisible;
        bool normallyVisible;
        bool shouldCenter;
        bool shouldMove;
        bool shouldResize;
        int size;
    };
    static std::vector<Entry> Attached(const SmartSplitter& s)
    {
        std::vector<Entry> out;
        for (const auto& e : s.attached)
            out.push_back({e.attachedControl, e.attachedControlBehind, e.attachedControlMinSizeVisible,
                           e.attachedControlNormallyVisible, e.attachedControlShouldCenter,
                           e.attachedControlShouldMove, e.attachedControlShouldResize, e.attachedControlSize});
        return out;
    }
    static const Entry* Find(const std::vector<Entry>& entries, const QWidget* control)
    {
        for (const auto& e : entries) {
            if (e.control == control)
                return &e;
        }
        return nullptr;
    }
    static bool AtMin(const SmartSplitter& s) { return s.atMinLimit; }
    static bool AtMax(const SmartSplitter& s) { return s.atMaxLimit; }
    static int ProportionMin(const SmartSplitter& s) { return s.proportionMin; }
    static int ProportionMax(const SmartSplitter& s) { return s.proportionMax; }
    static double ProportionValue(const SmartSplitter& s) { return s.proportionValue; }
    static bool IsVertical(const SmartSplitter& s) { return s.isVertical; }
    static QWidget* MinControl(const SmartSplitter& s) { return s.minAttachedControl; }
    static QWidget* MaxControl(const SmartSplitter& s) { return s.maxAttachedControl; }
    static bool Initialized(const SmartSplitter& s) { return s.initializedSmartSplitter; }
    static bool Initializing(const SmartSplitter& s) { return s.initializingSmartSplitter; }
    static bool Debug(const SmartSplitter& s) { return s.Debug; }
    static bool Conceal(const SmartSplitter& s) { return s.conceal; }
    static bool BackgroundDark(const SmartSplitter& s) { return s.backgroundDark; }
    static double DimpleValue(const SmartSplitter& s, int c, int r) { return s.dimplePixelValue[c - 1][r - 1]; }
    static CanvasSmartSplitterDebugger* DebugCanvas(const SmartSplitter& s) { return s.debugCanvas; }
    static void SetSwapOrientation(SmartSplitter& s, bool v) { s.SwapOrientation = v; }
    static void SetDebugSetting(SmartSplitter& s, bool v) { s.Debug = v; }
    static void SetHandleTypeSetting(SmartSplitter& s, int v) { s.HandleType = v; }
};

struct CanvasSmartSplitterDebuggerProbe {
    static const QImage& Picture(const CanvasSmartSplitterDebugger& c) { return c.p; }
    static const QImage& Mask(const CanvasSmartSplitterDebugger& c) { return c.mask; }
    static QRect DrawnBox(const CanvasSmartSplitterDebugger& c)
    {
        return QRect(QPoint(c.minXdrawn, c.minYdrawn), QPoint(c.maxXdrawn, c.maxYdrawn));
    }
};

// Collects the bar's misuse messages instead of showing them.
class MessageCapture
{
public:
    MessageCapture()
    {
        previous_ = SmartSplitter::setMessageSink(
            [this](QWidget*, const QString& text) { messages.push_back(text); });
    }
    ~MessageCapture() { SmartSplitter::setMessageSink(std::move(previous_)); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList messages;

private:
    SmartSplitter::MessageSink previous_;
};

// A bare window: a content widget of a given size with its control list,
// inside a top-level widget that is shown only when a test asks.
class TestWindow
{
public:
    explicit TestWindow(QSize size = QSize(1000, 400), int frame = 0)
        : holder(std::make_unique<QWidget>())
    {
        holder->resize(size);
        root = new QWidget(holder.get());
        root->setGeometry(QRect(QPoint(0, 0), size));
        controls = new WindowControls(root);
        controls->SetFrame(frame);
    }

    void Show() { holder->show(); }
    // The content area changes size; the window's locks move its controls.
    void Resize(QSize size)
    {
        holder->resize(size);
        root->resize(size);
    }

    // A plain widget standing for a control of the given kind, placed in
    // window coordinates, inside `container` when one is given.
    QWidget* Add(ControlKind kind, QRect bounds, ControlLocks locks = ControlLock::Left | ControlLock::Top,
                 QWidget* container = nullptr, ControlTraits traits = {}, const QString& name = {})
    {
        auto* w = new QWidget(container ? container : root);
        w->setObjectName(name);
        controls->Add(w, kind, locks, traits);
        controls->SetBounds(w, bounds);
        return w;
    }

    SmartSplitter* AddSplitter(QRect bounds, const std::function<void(SmartSplitter&)>& settings = {},
                               ControlLocks locks = ControlLock::Left | ControlLock::Top,
                               QWidget* container = nullptr, const QString& name = QStringLiteral("theSplitter"))
    {
        auto* s = new SmartSplitter(container ? container : root);
        s->setObjectName(name);
        if (settings)
            settings(*s);
        controls->Add(s, ControlKind::Canvas, locks);
        controls->SetBounds(s, bounds);
        return s;
    }

    // Where a control is meant to be (its width may be 0 or less).
    QRect Bounds(const QWidget* w) const { return controls->Bounds(w); }
    // What the widget really shows, in window coordinates.
    QRect Shown(const QWidget* w) const { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); }

    std::unique_ptr<QWidget> holder;
    QWidget* root = nullptr;
    WindowControls* controls = nullptr;
};

// Sends one mouse event to the bar at a point in its own coordinates.
inline bool SendMouse(SmartSplitter& bar, QEvent::Type type, QPoint local)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(bar.mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(&bar, &event);
    return event.isAccepted();
}

// Drags a vertical bar as a mouse would: pressed at (x, y) of the bar, then
// moved to each window x in turn, then released where it ended.
inline void DragTo(SmartSplitter& bar, WindowControls& list, QPoint grab, const std::vector<int>& windowXs)
{
    SendMouse(bar, QEvent::MouseButtonPress, grab);
    int mouseX = list.Bounds(&bar).left() + grab.x();
    for (int x : windowXs) {
        mouseX = x;
        SendMouse(bar, QEvent::MouseMove, QPoint(mouseX - list.Bounds(&bar).left(), grab.y()));
    }
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(mouseX - list.Bounds(&bar).left(), grab.y()));
}
