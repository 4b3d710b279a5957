#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QMenu;

// One item of a menu tree: a menu title, a separator (text "-") or a command.
// Its state lives in one QAction that every menu bar and menu showing the item
// shares, so hiding, checking or renaming it shows everywhere at once. An item
// with children also has a QMenu that shows them. The tree owns its items.
class MenuItem : public QObject
{
    Q_OBJECT

public:
    static constexpr int kNoIndex = -1;

    explicit MenuItem(QObject* parent = nullptr);
    ~MenuItem() override;

    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

    // The caption; "&&" stands for one "&", and "-" makes a separator.
    QString Text() const { return text_; }
    void SetText(const QString& text);

    // The shortcut text ("Cmd+Shift+Z"); the empty text means none.
    QString KeyboardShortcut() const { return shortcutText_; }
    void SetKeyboardShortcut(const QString& text);

    // True: every enabling pass starts with the item enabled; false: it
    // starts disabled until an answering object enables it.
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool autoEnable) { autoEnable_ = autoEnable; }

    // The index inside a family of items sharing one name; kNoIndex when the
    // item is no member of a family.
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }

    bool Enabled() const;
    void SetEnabled(bool enabled);
    void Enable() { SetEnabled(true); }

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    bool Visible() const;
    void SetVisible(bool visible);

    // What the item stands for (the Window menu's entries hold their window);
    // cleared when that object goes away.
    QObject* Tag() const { return tag_; }
    void SetTag(QObject* tag) { tag_ = tag; }

    bool IsSeparator() const { return text_ == QStringLiteral("-"); }

    // Children, counted from 0. Append and Insert take ownership; Insert
    // outside 0..Count() changes nothing and returns false.
    int Count() const { return static_cast<int>(children_.size()); }
    MenuItem* Item(int index) const;
    void Append(MenuItem* item);
    bool Insert(int index, MenuItem* item);
    // Removes (and deletes) a child; an index out of range changes nothing.
    void Remove(int index);
    void Remove(MenuItem* item);
    int IndexOf(const MenuItem* item) const;

    // The direct child of that name, or null.
    MenuItem* Child(const QString& name) const;
    // The first item of that name anywhere below this one (depth first), or
    // the member of a family with that index; null when there is none.
    MenuItem* Lookup(const QString& name) const;
    MenuItem* Lookup(const QString& name, int index) const;

    MenuItem* ParentItem() const;
    MenuItem* Root();

    QAction* SharedAction() const { return action_; }
    // The menu that shows the children; null while the item has none.
    QMenu* Submenu() const { return menu_.get(); }

    // Where a platform with an application menu shows the item.
    virtual QAction::MenuRole Role() const { return QAction::NoRole; }

    // The item's own answer when chosen, before anyone else's; true ends the
    // choice there.
    virtual bool Action() { return false; }

    // Chooses the item as a click does.
    void Choose();

    // The item that owns this action, or null.
    static MenuItem* FromAction(const QAction* action);

    // The children's actions in order, and showing a list of actions in this
    // item's menu (which the item then has).
    QList<QAction*> ChildActions() const;
    void ShowInSubmenu(const QList<QAction*>& actions);

signals:
    // Raised by the root of a tree that is not a menu bar (a drop-down menu)
    // when one of its items is chosen and its own Action did not answer.
    void Chosen(MenuItem* item);

protected:
    // The root decides what a choice does and what happens before one of its
    // menus opens; a menu bar overrides these.
    virtual void DispatchChoice(MenuItem* item);
    virtual void SubmenuAboutToShow(MenuItem* owner) { (void)owner; }
    // The children of `changed` changed: show them again.
    virtual void ChildrenChanged(MenuItem* changed);

private:
    void Adopt(MenuItem* item);
    void EnsureSubmenu();
    void OnTriggered();
    void NotifyChildrenChanged();

    QString name_;
    QString text_;
    QString shortcutText_;
    bool autoEnable_ = false;
    int index_ = kNoIndex;
    bool checked_ = false;
    QPointer<QObject> tag_;
    QAction* action_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    std::vector<MenuItem*> children_;
};

// An item that a platform with an application menu shows there.
class AppleMenuItem : public MenuItem
{
    Q_OBJECT

public:
    using MenuItem::MenuItem;
    QAction::MenuRole Role() const override { return QAction::ApplicationSpecificRole; }
};

// The item shown as the Preferences item of a platform's application menu.
class PrefsMenuItem : public MenuItem
{
    Q_OBJECT

public:
    using MenuItem::MenuItem;
    QAction::MenuRole Role() const override { return QAction::PreferencesRole; }
};

// The item shown as the Quit item of a platform's application menu.
class QuitMenuItem : public MenuItem
{
    Q_OBJECT

public:
    using MenuItem::MenuItem;
    QAction::MenuRole Role() const override { return QAction::QuitRole; }
};
