/*
 * Keeps a list of the controls in a window and moves or stretches them by their locks when the
 * widget that holds them changes size. For a listed widget an entry keeps the geometry meant for
 * it, which may have a negative size, beside the geometry Qt shows. A resize comes in through the
 * event filter or through SetBounds; followSize turns it into a width and height difference,
 * applies it to the controls directly held, and goes on into those. Before the meant geometry is
 * used, sync takes over changes made from outside, and place writes the new one back.
 */
#include "platform/WindowControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaClassInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <utility>

// One-way: a StaticText is a Label, but a Label is not a StaticText. One step is enough, since
// none of the bases named here has a base of its own.
bool IsA(ControlKind kind, ControlKind base)
{
    if (kind == base)
        return true;
    switch (kind) {
    case ControlKind::StaticText:
        return base == ControlKind::Label;
    case ControlKind::TextField:
    case ControlKind::TextArea:
        return base == ControlKind::TextEdit;
    case ControlKind::TabPanel:
        return base == ControlKind::PagePanel;
    default:
        return false;
    }
}

bool IsRectControl(ControlKind kind)
{
    return kind != ControlKind::NonVisual;
}

namespace {

// Widget classes of our own name their kind with Q_CLASSINFO("ControlKind", ...).
ControlKind KindFromName(const char* name)
{
    // NonVisual is not in the table, so a widget class that names it gets Other and still counts
    // as a rect control. The names are compared case-sensitively.
    static const std::pair<const char*, ControlKind> kNames[] = {
        {"Canvas", ControlKind::Canvas},         {"Label", ControlKind::Label},
        {"StaticText", ControlKind::StaticText}, {"TextEdit", ControlKind::TextEdit},
        {"TextField", ControlKind::TextField},   {"TextArea", ControlKind::TextArea},
        {"EditField", ControlKind::EditField},   {"Listbox", ControlKind::Listbox},
        {"PopupMenu", ControlKind::PopupMenu},   {"CheckBox", ControlKind::CheckBox},
        {"RadioButton", ControlKind::RadioButton}, {"PushButton", ControlKind::PushButton},
        {"BevelButton", ControlKind::BevelButton}, {"ScrollBar", ControlKind::ScrollBar},
        {"GroupBox", ControlKind::GroupBox},     {"PagePanel", ControlKind::PagePanel},
        {"TabPanel", ControlKind::TabPanel},     {"Rectangle", ControlKind::Rectangle},
        {"Separator", ControlKind::Separator},   {"Placard", ControlKind::Placard},
        {"ImageWell", ControlKind::ImageWell},   {"Line", ControlKind::Line},
        {"Other", ControlKind::Other},
    };
    for (const auto& [text, kind] : kNames) {
        if (qstrcmp(text, name) == 0)
            return kind;
    }
    return ControlKind::Other;
}

}  // namespace

// The list is a child of the root, so it is deleted with it, and Of finds it there. The size taken
// here is the one the first resize of the root is measured against.
WindowControls::WindowControls(QWidget* root)
    : QObject(root), root_(root)
{
    if (root) {
        rootSeen_ = root->size();
        root->installEventFilter(this);
    }
}

WindowControls::~WindowControls() = default;

// Climbs from the widget itself through its parents and takes the first list found as a direct
// child, so the list of the nearest enclosing root wins. Null gives null.
WindowControls* WindowControls::Of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* list = w->findChild<WindowControls*>(QString(), Qt::FindDirectChildrenOnly))
            return list;
    }
    return nullptr;
}

QWidget* WindowControls::Root() const
{
    return root_;
}

// A control already listed keeps its place, its geometry, its connection and its event filter;
// only kind, locks and traits are replaced. A new one goes to the end, with the geometry it has
// now as the starting point for later resizes.
void WindowControls::Add(QObject* control, ControlKind kind, ControlLocks locks, ControlTraits traits)
{
    if (!control)
        return;
    for (Entry& entry : entries_) {
        if (entry.control == control) {
            entry.kind = kind;
            entry.locks = locks;
            entry.traits = traits;
            return;
        }
    }
    auto* widget = qobject_cast<QWidget*>(control);
    if (widget) {
        // A hidden holder tells of its new size only when shown: what it
        // already holds follows now, before the new control takes its place.
        QWidget* holder = Container(widget);
        // Without this, a holder resized from 200 to 260 while hidden would later pass those 60 on
        // to the new control too, though it was placed with the 260 in view.
        followSize(holder ? holder : root_.data());
    }
    Entry entry{control, kind, locks, traits, {}, {}, {}};
    if (widget) {
        entry.meant = entry.shown = widget->geometry();
        entry.seen = widget->size();
    }
    entries_.push_back(entry);
    connect(control, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
    if (widget)
        widget->installEventFilter(this);
}

void WindowControls::Add(QObject* control, ControlLocks locks)
{
    Add(control, InferKind(control), locks, InferTraits(control));
}

void WindowControls::SetLocks(QObject* control, ControlLocks locks)
{
    for (Entry& entry : entries_) {
        if (entry.control == control)
            entry.locks = locks;
    }
}

// Indexes run in the order of adding and are not lasting: when a control is destroyed, those after
// it move down. An index out of range gives null.
QObject* WindowControls::Control(int index) const
{
    if (index < 0 || index >= ControlCount())
        return nullptr;
    return entries_[index].control;
}

QWidget* WindowControls::RectControl(int index) const
{
    if (index < 0 || index >= ControlCount() || !IsRectControl(entries_[index].kind))
        return nullptr;
    return qobject_cast<QWidget*>(entries_[index].control);
}

int WindowControls::IndexOf(const QObject* control) const
{
    for (int i = 0; i < ControlCount(); ++i) {
        // The null test matters: the entry of a control being destroyed holds a cleared pointer,
        // and a null argument would match it.
        if (control && entries_[i].control == control)
            return i;
    }
    return -1;
}

// The pointer leads into entries_ and holds only until an entry is added or dropped; look it up
// again after anything that can run other code, such as a resize.
const WindowControls::Entry* WindowControls::find(const QObject* control) const
{
    const int index = IndexOf(control);
    return index < 0 ? nullptr : &entries_[index];
}

WindowControls::Entry* WindowControls::findEntry(const QObject* control)
{
    const int index = IndexOf(control);
    return index < 0 ? nullptr : &entries_[index];
}

void WindowControls::forget(QObject* control)
{
    // The pointer of a destroyed control is already cleared: drop empty entries.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [control](const Entry& e) { return e.control.isNull() || e.control == control; }),
                   entries_.end());
}

ControlKind WindowControls::Kind(const QObject* control) const
{
    if (const Entry* entry = find(control))
        return entry->kind;
    return InferKind(control);
}

// A control not in the list counts as locked left and top, the pair that followSize leaves where
// it is.
ControlLocks WindowControls::Locks(const QObject* control) const
{
    if (const Entry* entry = find(control))
        return entry->locks;
    return ControlLock::Left | ControlLock::Top;
}

ControlTraits WindowControls::Traits(const QObject* control) const
{
    if (const Entry* entry = find(control))
        return entry->traits;
    return InferTraits(control);
}

// The nearest listed ancestor below the root. Unlisted widgets in between, such as the stack
// inside a tab widget, are passed over. Null means that the root itself holds the widget.
QWidget* WindowControls::Container(const QWidget* widget) const
{
    if (!widget)
        return nullptr;
    for (QWidget* w = widget->parentWidget(); w && w != root_; w = w->parentWidget()) {
        if (find(w))
            return w;
    }
    return nullptr;
}

// Climbs with `child` one step behind `w`, so that at a tab widget or stack `child` is the page
// that contains the widget. The container is examined before the loop stops at it; -1 means there
// is no paged widget up to there, or that `child` is not one of its pages.
int WindowControls::PanelIndex(const QWidget* widget) const
{
    if (!widget)
        return -1;
    const QWidget* container = Container(widget);
    const QWidget* child = widget;
    for (QWidget* w = widget->parentWidget(); w && w != root_; child = w, w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs->indexOf(const_cast<QWidget*>(child));
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
            // A tab widget's pages sit in a stack of its own; ask the tab widget.
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                return tabs->indexOf(const_cast<QWidget*>(child));
            return stack->indexOf(const_cast<QWidget*>(child));
        }
        if (w == container)
            break;
    }
    return -1;
}

// Where the top left corner of the widget's parent lies in window coordinates.
static QPoint ParentOrigin(const QWidget* root, const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!root || !parent || parent == root || widget == root)
        return QPoint(0, 0);
    if (root->isAncestorOf(parent))
        return parent->mapTo(root, QPoint(0, 0));
    // The parent is not below the root within the same window, for instance in a window of its
    // own, so mapTo cannot be used; the way goes through screen coordinates.
    return parent->mapToGlobal(QPoint(0, 0)) - root->mapToGlobal(QPoint(0, 0));
}

// Adds to the meant geometry the difference between what the widget has now and what was last
// recorded, rather than copying it. With a meant width of -20 shown as 0, a widget resized to 30
// from outside gets a meant width of 10.
void WindowControls::sync(Entry& entry)
{
    auto* widget = qobject_cast<QWidget*>(entry.control);
    // While place writes to this widget, `shown` is still the old geometry. Going from 100 to 160,
    // the difference of 60 would be added to a meant width that is already 160.
    if (!widget || widget == placing_)
        return;
    const QRect now = widget->geometry();
    if (now == entry.shown)
        return;
    entry.meant.translate(now.x() - entry.shown.x(), now.y() - entry.shown.y());
    entry.meant.setWidth(entry.meant.width() + now.width() - entry.shown.width());
    entry.meant.setHeight(entry.meant.height() + now.height() - entry.shown.height());
    entry.shown = now;
}

void WindowControls::place(QWidget* widget, const QRect& local)
{
    Entry* entry = findEntry(widget);
    if (!entry)
        return;
    // Set before setGeometry, because the resize event sent from there reaches followSize, which
    // reads the new size from here.
    entry->meant = local;
    // Qt holds no size below 0: the widget gets 0, the list keeps the rest.
    const QRect held(local.topLeft(), QSize(std::max(local.width(), 0), std::max(local.height(), 0)));
    if (widget->geometry() != held) {
        // The resize event that setGeometry sends is our own write, not a change to take over.
        QPointer<QWidget> guard(widget);
        QWidget* outer = placing_;
        placing_ = widget;
        widget->setGeometry(held);
        placing_ = outer;
        if (!guard)
            return;
    }
    // Looked up again, since handlers of the resize may have changed the list. What the widget
    // really took is recorded, which can differ from `held` when it has a minimum or maximum size.
    if ((entry = findEntry(widget)))
        entry->shown = widget->geometry();
}

// In window coordinates. For a listed widget this is the meant geometry, so width or height can be
// negative; the root has its origin at 0, 0.
QRect WindowControls::Bounds(const QWidget* widget)
{
    if (!widget)
        return {};
    if (widget == root_)
        return QRect(QPoint(0, 0), widget->size());
    QRect local = widget->geometry();
    if (Entry* entry = findEntry(widget)) {
        sync(*entry);
        local = entry->meant;
    }
    return local.translated(ParentOrigin(root_, widget));
}

void WindowControls::SetBounds(QWidget* widget, const QRect& bounds)
{
    if (!widget)
        return;
    const QRect local = bounds.translated(-ParentOrigin(root_, widget));
    if (Entry* entry = findEntry(widget)) {
        sync(*entry);
        place(widget, local);
    } else {
        const QRect held(local.topLeft(), QSize(std::max(local.width(), 0), std::max(local.height(), 0)));
        if (widget->geometry() != held)
            widget->setGeometry(held);
    }
    // Qt sends a hidden widget no resize event until it is shown, and none when the size goes from
    // -5 to -20, both held as 0. If the event did come, the sizes are equal by now and this does
    // nothing.
    followSize(widget);
}

// Added first, so that SetBounds finds an entry and can keep a size below 0. The widget must not
// be null.
void WindowControls::Place(QWidget* widget, const char* name, ControlKind kind, const QRect& bounds,
                           ControlLocks locks)
{
    widget->setObjectName(QLatin1String(name));
    Add(widget, kind, locks);
    SetBounds(widget, bounds);
}

// Brings the controls held by `holder` in line with its size since the last call. The new size is
// recorded before any control is moved, so a nested call for the same holder finds no difference
// and the change is applied once.
void WindowControls::followSize(QWidget* holder)
{
    if (!holder)
        return;
    QSize before;
    QSize after;
    if (holder == root_) {
        before = rootSeen_;
        after = rootSeen_ = holder->size();
    } else if (Entry* entry = findEntry(holder)) {
        sync(*entry);
        before = entry->seen;
        // The meant size, not the shown one: a holder squeezed below 0 passes on the full
        // difference, and its controls return to their old sizes when it grows back.
        after = entry->seen = entry->meant.size();
    } else {
        return;
    }
    if (before == after)
        return;
    const int dx = after.width() - before.width();
    const int dy = after.height() - before.height();
    const QWidget* container = holder == root_ ? nullptr : holder;
    // A control may be destroyed by what a resize sets off: walk a copy.
    QVector<QPointer<QWidget>> held;
    for (const Entry& entry : entries_) {
        auto* widget = qobject_cast<QWidget*>(entry.control);
        // Only controls directly held; deeper ones follow through the recursion below. The root
        // may itself be listed and has no container either, so `widget != holder` keeps it from
        // resizing itself.
        if (widget && IsRectControl(entry.kind) && widget != holder && Container(widget) == container)
            held.push_back(widget);
    }
    for (const QPointer<QWidget>& widget : held) {
        Entry* entry = widget ? findEntry(widget) : nullptr;
        if (!entry)
            continue;
        sync(*entry);
        // Local coordinates: the holder's own move has carried the control.
        const ControlLocks locks = entry->locks;
        QRect g = entry->meant;
        // With dx 60, a control at x 10 and 100 wide becomes 160 wide when locked left and right,
        // moves to x 70 when locked right only, and stays as it is without a right lock. Bottom
        // and top work the same way with dy.
        if (locks.testFlag(ControlLock::Right)) {
            if (locks.testFlag(ControlLock::Left))
                g.setWidth(g.width() + dx);
            else
                g.translate(dx, 0);
        }
        if (locks.testFlag(ControlLock::Bottom)) {
            if (locks.testFlag(ControlLock::Top))
                g.setHeight(g.height() + dy);
            else
                g.translate(0, dy);
        }
        if (g != entry->meant)
            place(widget, g);
        // Also called when the control itself did not change, to catch up on a size it got while
        // hidden.
        if (widget)
            followSize(widget);
    }
}

// Runs before the widget handles the event itself, with its geometry already the new one. The
// event is passed on, not swallowed.
bool WindowControls::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType())
        followSize(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

// A kind named by the class, or inherited from a base class that names one, comes before the tests
// on Qt classes. Their order counts: check boxes and radio buttons are abstract buttons too, and
// labels, text areas and stacks are frames.
ControlKind WindowControls::InferKind(const QObject* control)
{
    if (!control || !control->isWidgetType())
        return ControlKind::NonVisual;
    const QMetaObject* meta = control->metaObject();
    const int info = meta->indexOfClassInfo("ControlKind");
    if (info >= 0)
        return KindFromName(meta->classInfo(info).value());
    if (qobject_cast<const QAbstractItemView*>(control))
        return ControlKind::Listbox;
    if (qobject_cast<const QLineEdit*>(control))
        return ControlKind::TextField;
    if (qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control))
        return ControlKind::TextArea;
    if (qobject_cast<const QLabel*>(control))
        return ControlKind::Label;
    if (qobject_cast<const QComboBox*>(control))
        return ControlKind::PopupMenu;
    if (qobject_cast<const QCheckBox*>(control))
        return ControlKind::CheckBox;
    if (qobject_cast<const QRadioButton*>(control))
        return ControlKind::RadioButton;
    if (qobject_cast<const QAbstractButton*>(control))
        return ControlKind::PushButton;
    if (qobject_cast<const QScrollBar*>(control))
        return ControlKind::ScrollBar;
    if (qobject_cast<const QGroupBox*>(control))
        return ControlKind::GroupBox;
    if (qobject_cast<const QTabWidget*>(control))
        return ControlKind::TabPanel;
    if (qobject_cast<const QStackedWidget*>(control))
        return ControlKind::PagePanel;
    if (auto* frame = qobject_cast<const QFrame*>(control)) {
        if (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine)
            return ControlKind::Separator;
    }
    return ControlKind::Other;
}

ControlTraits WindowControls::InferTraits(const QObject* control)
{
    ControlTraits traits;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(control)) {
        // A bar shown only as needed counts as present; only the policy that turns it off gives
        // false.
        traits.scrollBarVertical = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        traits.scrollBarHorizontal = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    }
    if (qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control))
        traits.multiLine = true;
    if (auto* label = qobject_cast<const QLabel*>(control))
        traits.multiLine = label->wordWrap();
    return traits;
}
