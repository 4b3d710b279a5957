#pragma once

#include "menus/MenuItem.h"
#include "menus/MenuTarget.h"

#include <QPointer>

#include <vector>

class QMainWindow;
class QMenuBar;
class QWidget;

// The program's one menu bar: File, Edit, View, History, Window and Help with
// their items, names, captions, shortcuts and enabling defaults. Every window
// that shows a menu bar shows this one (each gets a QMenuBar of its own over
// the shared menus and actions).
//
// The bar answers no item itself. Before a menu opens and before a shortcut
// is looked up it runs the enabling pass: every item starts as its AutoEnable
// says, then the focused control, its window and the application enable what
// they answer. A chosen item goes to the item's own Action, then to the
// focused control, the window and the application; the first that answers
// true ends the choice.
//
// On Linux the items that a platform with an application menu would move
// there keep to the menus: Quit ends File, Preferences ends Edit, and About
// and Check for Updates end Help (with About last).
class Menu final : public MenuItem, public MenuEnabling
{
    Q_OBJECT

public:
    // Names of the menus' title items.
    static inline const QString kFileMenuName = QStringLiteral("UntitledMenu8");
    static inline const QString kEditMenuName = QStringLiteral("UntitledMenu3");
    static inline const QString kViewMenuName = QStringLiteral("MenuView");
    static inline const QString kHistoryMenuName = QStringLiteral("MenuHistory");
    static inline const QString kWindowMenuName = QStringLiteral("MenuWindow");
    static inline const QString kHelpMenuName = QStringLiteral("MenuHelp");

    // The shared bar, built at the first call. When building fails nothing is
    // kept, and the next call builds again from the start.
    static Menu* Shared();

    // Builds the whole bar (File, Edit with Find, View, History, Window, Help).
    Menu();
    ~Menu() override;

    // Each appends one menu to the bar and fills it.
    void Untitled0();
    void Untitled1();
    void Untitled3();
    void Untitled4();
    void Untitled5();
    void Untitled6();

    // A menu bar over the shared menus, for a window that shows the bar. The
    // bar is drawn inside the window, also on desktops with a global menu.
    QMenuBar* CreateMenuBar(QWidget* parent);
    void SetMenuBarOf(QMainWindow* window);
    // For a window that shows no bar (the small windows): the bar's keyboard
    // shortcuts work while it is in front as in any window with the bar, also
    // when no window with the bar is shown (the iconized mode).
    void AddShortcutsTo(QWidget* window);

    // Adds a further member to the family of the clone's name, in the menu
    // holding the family's first member (index 0), after its last member and
    // with the next free index. Takes ownership on success; false (and no
    // change) when no such family exists.
    bool InstallClone(MenuItem* clone);

    // The object that answers last. Without one the QApplication answers
    // when it is a MenuTarget.
    void SetApplicationTarget(MenuTarget* target) { applicationTarget_ = target; }
    MenuTarget* ApplicationTarget() const;

    // The control that takes the keys: the focus widget, or, while a menu bar
    // holds the focus for its keyboard navigation or an open menu holds it
    // (a submenu takes it from the menu it opens from), the control of that
    // window that had it last; null when there is none.
    QWidget* KeyReceiver() const;

    // Who answers now, in order: the control that takes the keys (the
    // nearest MenuTarget from it up to its window), the window, the
    // application.
    std::vector<MenuTarget*> AnsweringTargets() const;

    // The enabling pass.
    void UpdateEnabling();

    // A choice: the item's own Action, then the answering targets. True when
    // someone handled it. A menu bar that holds the focus gives it back
    // first: the command is the user's way back to the control.
    bool Dispatch(MenuItem* item);

    // MenuEnabling: every item of that name anywhere in the bar.
    using MenuItem::SetEnabled;
    void SetEnabled(const QString& itemName, bool enabled) override;
    bool IsEnabled(const QString& itemName) const override;

    // Where an item shows on this platform: the menu title item whose menu
    // lists it, and its row there (from 0); null and -1 when not shown.
    MenuItem* ShownInMenu(const MenuItem* item) const;
    int ShownAtRow(const MenuItem* item) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void DispatchChoice(MenuItem* item) override;
    void SubmenuAboutToShow(MenuItem* owner) override;
    void ChildrenChanged(MenuItem* changed) override;

private:
    void Relayout();
    // Every item below the menu titles as its AutoEnable says.
    void ResetToAutoEnable();
    void AddMenuWith(const QString& titleName, bool autoEnable, const QString& caption);
    void FocusChanged(QWidget* old, QWidget* now);
    // Escape typed in one of the bar's menus: true when it closed the menu
    // and gave the keys back.
    bool EscapeOutOfMenu(QObject* watched);
    // A click that reached a popup already closed: true when it went on to
    // the widget under the pointer instead.
    bool ClickPastClosedPopup(QObject* watched, QEvent* event);
    // A menu bar, a menu, or a widget inside a menu.
    static bool IsMenuWidget(const QWidget* widget);

    std::vector<QPointer<QMenuBar>> bars_;
    MenuTarget* applicationTarget_ = nullptr;
    // The control that had the focus last, before any menu bar or menu took
    // it.
    QPointer<QWidget> lastControl_;
    QMetaObject::Connection focusWatch_;
    const QEvent* lastShortcutEvent_ = nullptr;
    // Where ClickPastClosedPopup sent the last press: its release follows.
    QPointer<QWidget> clickedPast_;
    bool building_ = true;
};
