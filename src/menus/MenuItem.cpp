#include "menus/MenuItem.h"

#include "menus/KeyboardShortcut.h"
#include "errors/GuardedHandler.h"

#include <QMenu>

#include <algorithm>

MenuItem::MenuItem(QObject* parent)
    : QObject(parent)
    , action_(new QAction(this))
{
    // The menu bar answers its shortcuts in every window of the program, as
    // long as some window shows the bar or holds the bar's shortcuts
    // (Menu::AddShortcutsTo).
    action_->setShortcutContext(Qt::ApplicationShortcut);
    action_->setMenuRole(QAction::NoRole);
    connect(action_, &QAction::triggered, this, &MenuItem::OnTriggered);
}

MenuItem::~MenuItem()
{
    // Children first, so that their actions leave this item's menu while it
    // still exists; then this item's action leaves every bar and menu.
    const std::vector<MenuItem*> children = std::move(children_);
    children_.clear();
    for (MenuItem* child : children)
        delete child;
    delete action_;
    action_ = nullptr;
    menu_.reset();
}

void MenuItem::SetText(const QString& text)
{
    text_ = text;
    action_->setSeparator(IsSeparator());
    action_->setText(IsSeparator() ? QString() : text);
}

void MenuItem::SetKeyboardShortcut(const QString& text)
{
    shortcutText_ = text;
    action_->setShortcut(KeySequenceFromShortcutText(text));
}

bool MenuItem::Enabled() const
{
    return action_->isEnabled();
}

void MenuItem::SetEnabled(bool enabled)
{
    action_->setEnabled(enabled);
}

void MenuItem::SetChecked(bool checked)
{
    checked_ = checked;
    // Only a checked item is checkable, so that an unchecked item shows no
    // box and a click never flips the mark behind its owner's back.
    action_->setCheckable(checked);
    action_->setChecked(checked);
}

bool MenuItem::Visible() const
{
    return action_->isVisible();
}

void MenuItem::SetVisible(bool visible)
{
    action_->setVisible(visible);
}

MenuItem* MenuItem::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

void MenuItem::Adopt(MenuItem* item)
{
    item->setParent(this);
    item->action_->setMenuRole(item->Role());
    EnsureSubmenu();
}

void MenuItem::Append(MenuItem* item)
{
    if (!item || item == this)
        return;
    Adopt(item);
    children_.push_back(item);
    NotifyChildrenChanged();
}

bool MenuItem::Insert(int index, MenuItem* item)
{
    if (!item || item == this || index < 0 || index > Count())
        return false;
    Adopt(item);
    children_.insert(children_.begin() + index, item);
    NotifyChildrenChanged();
    return true;
}

void MenuItem::Remove(int index)
{
    MenuItem* item = Item(index);
    if (!item)
        return;
    children_.erase(children_.begin() + index);
    NotifyChildrenChanged();
    // The item may be the one whose choice is being answered right now.
    item->action_->setVisible(false);
    item->deleteLater();
}

void MenuItem::Remove(MenuItem* item)
{
    Remove(IndexOf(item));
}

int MenuItem::IndexOf(const MenuItem* item) const
{
    const auto it = std::find(children_.begin(), children_.end(), item);
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

MenuItem* MenuItem::Child(const QString& name) const
{
    for (MenuItem* child : children_) {
        if (child->name_ == name)
            return child;
    }
    return nullptr;
}

MenuItem* MenuItem::Lookup(const QString& name) const
{
    for (MenuItem* child : children_) {
        if (child->name_ == name)
            return child;
        if (MenuItem* found = child->Lookup(name))
            return found;
    }
    return nullptr;
}

MenuItem* MenuItem::Lookup(const QString& name, int index) const
{
    for (MenuItem* child : children_) {
        if (child->name_ == name && child->index_ == index)
            return child;
        if (MenuItem* found = child->Lookup(name, index))
            return found;
    }
    return nullptr;
}

MenuItem* MenuItem::ParentItem() const
{
    return qobject_cast<MenuItem*>(parent());
}

MenuItem* MenuItem::Root()
{
    MenuItem* item = this;
    while (MenuItem* up = item->ParentItem())
        item = up;
    return item;
}

MenuItem* MenuItem::FromAction(const QAction* action)
{
    return action ? qobject_cast<MenuItem*>(action->parent()) : nullptr;
}

void MenuItem::Choose()
{
    Root()->DispatchChoice(this);
}

void MenuItem::OnTriggered()
{
    GuardedHandler("MenuItem.Action", [this] {
        // A checkable action flips itself when triggered; the mark is the
        // owner's to move.
        action_->setChecked(checked_);
        Choose();
    });
}

void MenuItem::DispatchChoice(MenuItem* item)
{
    QPointer<MenuItem> chosen(item);
    if (item->Action() || !chosen)
        return;
    emit Chosen(item);
}

void MenuItem::ChildrenChanged(MenuItem* changed)
{
    changed->ShowInSubmenu(changed->ChildActions());
}

void MenuItem::NotifyChildrenChanged()
{
    Root()->ChildrenChanged(this);
}

QList<QAction*> MenuItem::ChildActions() const
{
    QList<QAction*> actions;
    for (const MenuItem* child : children_)
        actions.append(child->action_);
    return actions;
}

void MenuItem::EnsureSubmenu()
{
    if (menu_)
        return;
    menu_ = std::make_unique<QMenu>();
    menu_->setTitle(action_->text());
    action_->setMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        GuardedHandler("MenuItem.EnableMenuItems",
                                      [this] { Root()->SubmenuAboutToShow(this); });
    });
}

void MenuItem::ShowInSubmenu(const QList<QAction*>& actions)
{
    EnsureSubmenu();
    const QList<QAction*> shown = menu_->actions();
    if (shown == actions)
        return;
    // The Window menu gains or loses one entry per document window: only that
    // one goes in or out, so that a long menu is not made again (every
    // action taken out and put back) for each window.
    qsizetype front = 0;
    while (front < shown.size() && front < actions.size() && shown[front] == actions[front])
        ++front;
    qsizetype back = 0;
    while (back < shown.size() - front && back < actions.size() - front
           && shown[shown.size() - 1 - back] == actions[actions.size() - 1 - back])
        ++back;
    if (actions.size() == shown.size() + 1 && front + back == shown.size()) {
        menu_->insertAction(front < shown.size() ? shown[front] : nullptr, actions[front]);
        return;
    }
    if (shown.size() == actions.size() + 1 && front + back == actions.size()) {
        menu_->removeAction(shown[front]);
        return;
    }
    // clear() only unlinks: the actions belong to their items.
    menu_->clear();
    menu_->addActions(actions);
}
