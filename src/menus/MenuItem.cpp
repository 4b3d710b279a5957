#include "menus/MenuItem.h"

#include "menus/KeyboardShortcut.h"
#include "errors/GuardedHandler.h"

#include <QMenu>

#include <algorithm>

MenuItem::MenuItem(QObject* parent)
    : QObject(parent)
    , m_action(new QAction(this))
{
    // The menu bar answers its shortcuts in every window of the program, as
    // long as some window shows the bar or holds the bar's shortcuts
    // (Menu::AddShortcutsTo).
    m_action->setShortcutContext(Qt::ApplicationShortcut);
    m_action->setMenuRole(QAction::NoRole);
    connect(m_action, &QAction::triggered, this, &MenuItem::OnTriggered);
}

MenuItem::~MenuItem()
{
    // Children first, so that their actions leave this item's menu while it
    // still exists; then this item's action leaves every bar and menu.
    const std::vector<MenuItem*> children = std::move(m_children);
    m_children.clear();
    for (MenuItem* child : children)
        delete child;
    delete m_action;
    m_action = nullptr;
    m_menu.reset();
}

void MenuItem::SetText(const QString& text)
{
    m_text = text;
    m_action->setSeparator(IsSeparator());
    m_action->setText(IsSeparator() ? QString() : text);
}

void MenuItem::SetKeyboardShortcut(const QString& text)
{
    m_shortcutText = text;
    m_action->setShortcut(KeySequenceFromShortcutText(text));
}

bool MenuItem::Enabled() const
{
    return m_action->isEnabled();
}

void MenuItem::SetEnabled(bool enabled)
{
    m_action->setEnabled(enabled);
}

void MenuItem::SetChecked(bool checked)
{
    m_checked = checked;
    // Only a checked item is checkable, so that an unchecked item shows no
    // box and a click never flips the mark behind its owner's back.
    m_action->setCheckable(checked);
    m_action->setChecked(checked);
}

bool MenuItem::Visible() const
{
    return m_action->isVisible();
}

void MenuItem::SetVisible(bool visible)
{
    m_action->setVisible(visible);
}

MenuItem* MenuItem::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

void MenuItem::Adopt(MenuItem* item)
{
    item->setParent(this);
    item->m_action->setMenuRole(item->Role());
    EnsureSubmenu();
}

void MenuItem::Append(MenuItem* item)
{
    if (!item || item == this)
        return;
    Adopt(item);
    m_children.push_back(item);
    NotifyChildrenChanged();
}

bool MenuItem::Insert(int index, MenuItem* item)
{
    if (!item || item == this || index < 0 || index > Count())
        return false;
    Adopt(item);
    m_children.insert(m_children.begin() + index, item);
    NotifyChildrenChanged();
    return true;
}

void MenuItem::Remove(int index)
{
    MenuItem* item = Item(index);
    if (!item)
        return;
    m_children.erase(m_children.begin() + index);
    NotifyChildrenChanged();
    // The item may be the one whose choice is being answered right now.
    item->m_action->setVisible(false);
    item->deleteLater();
}

void MenuItem::Remove(MenuItem* item)
{
    Remove(IndexOf(item));
}

int MenuItem::IndexOf(const MenuItem* item) const
{
    const auto it = std::find(m_children.begin(), m_children.end(), item);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
}

MenuItem* MenuItem::Child(const QString& name) const
{
    for (MenuItem* child : m_children) {
        if (child->m_name == name)
            return child;
    }
    return nullptr;
}

MenuItem* MenuItem::Lookup(const QString& name) const
{
    for (MenuItem* child : m_children) {
        if (child->m_name == name)
            return child;
        if (MenuItem* found = child->Lookup(name))
            return found;
    }
    return nullptr;
}

MenuItem* MenuItem::Lookup(const QString& name, int index) const
{
    for (MenuItem* child : m_children) {
        if (child->m_name == name && child->m_index == index)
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
        m_action->setChecked(m_checked);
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
    for (const MenuItem* child : m_children)
        actions.append(child->m_action);
    return actions;
}

void MenuItem::EnsureSubmenu()
{
    if (m_menu)
        return;
    m_menu = std::make_unique<QMenu>();
    m_menu->setTitle(m_action->text());
    m_action->setMenu(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        GuardedHandler("MenuItem.EnableMenuItems",
                                      [this] { Root()->SubmenuAboutToShow(this); });
    });
}

void MenuItem::ShowInSubmenu(const QList<QAction*>& actions)
{
    EnsureSubmenu();
    if (m_menu->actions() == actions)
        return;
    // clear() only unlinks: the actions belong to their items.
    m_menu->clear();
    m_menu->addActions(actions);
}
