#pragma once

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

// The kinds of control a window holds. Several specialise another, as in the
// class tree the window layouts are written against: a TabPanel is a
// PagePanel, a StaticText is a Label, TextField and TextArea are TextEdits.
// IsA answers "is a kind or one of its specialisations".
enum class ControlKind {
    NonVisual,  // a timer or another control without a place in the window
    Other,      // a control with a place that is none of the kinds below
    Canvas,
    Label,
    StaticText,
    TextEdit,
    TextField,
    TextArea,
    EditField,
    Listbox,
    PopupMenu,
    CheckBox,
    RadioButton,
    PushButton,
    BevelButton,
    ScrollBar,
    GroupBox,
    PagePanel,
    TabPanel,
    Rectangle,
    Separator,
    Placard,
    ImageWell,
    Line,
};

bool IsA(ControlKind kind, ControlKind base);
// Every kind but NonVisual has a place and a size in the window.
bool IsRectControl(ControlKind kind);

enum class ControlLock : unsigned {
    Left = 1,
    Top = 2,
    Right = 4,
    Bottom = 8,
};
Q_DECLARE_FLAGS(ControlLocks, ControlLock)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlLocks)

// What a few kinds carry besides their class: scroll bars and several lines.
struct ControlTraits {
    bool multiLine = false;
    bool scrollBarVertical = false;
    bool scrollBarHorizontal = false;
};

// The flat, ordered list of one window's controls ("control count, control by
// index"), with each control's kind, edge locks and container. Positions are
// window coordinates, the origin at the top left corner of the root widget
// (the window's content area), whatever widget holds a control.
//
// A window makes one WindowControls on its content widget and adds its
// controls in creation order, each placed before the controls it holds are
// added. Whenever the content widget or a listed control changes size, the
// controls it holds follow their locks: one locked to two opposite edges
// stretches, one locked to the right (bottom) edge only keeps its distance
// from that edge, any other keeps its offset from the left (top) edge. A
// container that moves carries what it holds with it.
//
// The list keeps the rectangle each control is meant to have, which may be
// 0 or less wide or high (a side of a splitter collapsed past nothing), and
// gives the widget the nearest rectangle Qt can hold. So a control shrunk
// below nothing and grown back, and what it holds, return exactly to where
// they were. A change made to a widget by other code is taken over as a
// change of its rectangle.
class WindowControls : public QObject
{
    Q_OBJECT
public:
    explicit WindowControls(QWidget* root);
    ~WindowControls() override;

    // The registry of the window that holds `widget`: the nearest of the
    // widget and its ancestors that carries one. Null when there is none.
    static WindowControls* Of(const QWidget* widget);

    QWidget* Root() const;
    // The window's frame kind; kTexturedFrame is the dark textured frame.
    static constexpr int kTexturedFrame = 9;
    int Frame() const { return frame_; }
    void SetFrame(int frame) { frame_ = frame; }

    // Adds a control at the end of the list. A control added twice keeps its
    // first place and takes the new kind, locks and traits.
    void Add(QObject* control, ControlKind kind,
             ControlLocks locks = ControlLock::Left | ControlLock::Top,
             ControlTraits traits = {});
    // Adds a control whose kind and traits follow from its Qt class.
    void Add(QObject* control, ControlLocks locks = ControlLock::Left | ControlLock::Top);
    void SetLocks(QObject* control, ControlLocks locks);

    // A destroyed control leaves the list; the later ones move up by one.
    int ControlCount() const { return static_cast<int>(entries_.size()); }
    QObject* Control(int index) const;
    // The control at index when it has a place in the window, else null.
    QWidget* RectControl(int index) const;
    int IndexOf(const QObject* control) const;

    // Kind, locks and traits of a listed control; for one that is not listed,
    // what its Qt class suggests and the default locks (left and top).
    ControlKind Kind(const QObject* control) const;
    ControlLocks Locks(const QObject* control) const;
    ControlTraits Traits(const QObject* control) const;

    // The listed control that holds `widget` (its nearest listed ancestor
    // below the root), or null when it lies directly on the window.
    QWidget* Container(const QWidget* widget) const;
    // The page of a page or tab panel on which `widget` lies: the index of
    // the page of the nearest stacked or tab widget between the widget and
    // its container; -1 when it lies on no page.
    int PanelIndex(const QWidget* widget) const;

    // A widget's rectangle in window coordinates, and setting it from them.
    // For a listed control, the rectangle it is meant to have (its width or
    // height may be 0 or less); for any other widget, its geometry.
    QRect Bounds(const QWidget* widget);
    void SetBounds(QWidget* widget, const QRect& bounds);
    // Names the widget, adds it and puts it at `bounds`: a window's controls
    // made one after another.
    void Place(QWidget* widget, const char* name, ControlKind kind, const QRect& bounds, ControlLocks locks);

    static ControlKind InferKind(const QObject* control);
    static ControlTraits InferTraits(const QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QObject> control;
        ControlKind kind;
        ControlLocks locks;
        ControlTraits traits;
        QRect meant;  // in the parent widget's coordinates
        QRect shown;  // the widget's geometry when the list last saw it
        QSize seen;   // the meant size when what it holds last followed it
    };
    const Entry* find(const QObject* control) const;
    Entry* findEntry(const QObject* control);
    void forget(QObject* control);
    // Takes over changes made to the widget since the list last saw it.
    void sync(Entry& entry);
    void place(QWidget* widget, const QRect& local);
    // The controls that `holder` (the root or a listed control) holds follow
    // their locks for the change of its size since it was last seen.
    void followSize(QWidget* holder);

    QPointer<QWidget> root_;
    QSize rootSeen_;
    QWidget* placing_ = nullptr;
    int frame_ = 0;
    QVector<Entry> entries_;
};
