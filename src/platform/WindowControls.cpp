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

int Depth(const WindowControls& list, const QWidget* widget)
{
    int depth = 0;
    for (const QWidget* c = list.Container(widget); c; c = list.Container(c))
        ++depth;
    return depth;
}

}  // namespace

WindowControls::WindowControls(QWidget* root)
    : QObject(root), root_(root)
{
    if (root) {
        lastSize_ = root->size();
        root->installEventFilter(this);
    }
}

WindowControls::~WindowControls() = default;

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
    entries_.push_back({control, kind, locks, traits});
    connect(control, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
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
        if (control && entries_[i].control == control)
            return i;
    }
    return -1;
}

const WindowControls::Entry* WindowControls::find(const QObject* control) const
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
    return parent->mapToGlobal(QPoint(0, 0)) - root->mapToGlobal(QPoint(0, 0));
}

QRect WindowControls::Bounds(const QWidget* widget) const
{
    if (!widget)
        return {};
    if (widget == root_)
        return QRect(QPoint(0, 0), widget->size());
    return widget->geometry().translated(ParentOrigin(root_, widget));
}

void WindowControls::SetBounds(QWidget* widget, const QRect& bounds) const
{
    if (!widget)
        return;
    const QRect local = bounds.translated(-ParentOrigin(root_, widget));
    if (widget->geometry() != local)
        widget->setGeometry(local);
}

void WindowControls::ApplyLocks(QSize oldSize, QSize newSize)
{
    struct Item {
        QPointer<QWidget> widget;
        QWidget* container;
        QSize oldSize;
        ControlLocks locks;
        int depth;
    };
    QVector<Item> items;
    for (const Entry& entry : entries_) {
        auto* widget = qobject_cast<QWidget*>(entry.control);
        if (!widget || !IsRectControl(entry.kind))
            continue;
        items.push_back({widget, Container(widget), widget->size(), entry.locks, Depth(*this, widget)});
    }
    // Containers first, so that what they hold follows their new size.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });
    for (const Item& item : items) {
        if (!item.widget)
            continue;
        QSize before = oldSize;
        QSize after = newSize;
        if (item.container) {
            after = item.container->size();
            before = after;
            for (const Item& other : items) {
                if (other.widget == item.container)
                    before = other.oldSize;
            }
        }
        const int dx = after.width() - before.width();
        const int dy = after.height() - before.height();
        QRect g = item.widget->geometry();
        if (item.locks.testFlag(ControlLock::Right)) {
            if (item.locks.testFlag(ControlLock::Left))
                g.setWidth(g.width() + dx);
            else
                g.translate(dx, 0);
        }
        if (item.locks.testFlag(ControlLock::Bottom)) {
            if (item.locks.testFlag(ControlLock::Top))
                g.setHeight(g.height() + dy);
            else
                g.translate(0, dy);
        }
        if (g != item.widget->geometry())
            item.widget->setGeometry(g);
    }
}

bool WindowControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == root_ && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        if (lastSize_.isValid() && lastSize_ != size)
            ApplyLocks(lastSize_, size);
        lastSize_ = size;
    }
    return QObject::eventFilter(watched, event);
}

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
        traits.scrollBarVertical = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        traits.scrollBarHorizontal = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    }
    if (qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control))
        traits.multiLine = true;
    if (auto* label = qobject_cast<const QLabel*>(control))
        traits.multiLine = label->wordWrap();
    return traits;
}
