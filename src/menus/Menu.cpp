#include "menus/Menu.h"

#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/ClipboardOffer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A plain one-line field of Qt's (the toolbar's search field) answers the
// Edit items through Qt's own editing, as its own shortcuts do there; Copy
// All and Paste Over are enabled as in the program's own fields (the window
// answers them for its text).
class LineEditTarget final : public MenuTarget
{
public:
    QPointer<QLineEdit> field;

    void EnableMenuItems(MenuEnabling& menu) override
    {
        QLineEdit* f = field;
        if (!f)
            return;
        const bool editable = !f->isReadOnly();
        const bool selected = f->hasSelectedText() && f->echoMode() == QLineEdit::Normal;
        // Answered without waiting for the program that holds the clipboard.
        const bool clipboardText = ClipboardOffer::HoldsText();
        menu.SetEnabled(QStringLiteral("MenuEditSelectAll"), f->selectedText().size() != f->text().size());
        menu.SetEnabled(QStringLiteral("MenuEditCopy"), selected);
        menu.SetEnabled(QStringLiteral("MenuEditCut"), selected && editable);
        menu.SetEnabled(QStringLiteral("MenuEditClear"), f->hasSelectedText() && editable);
        menu.SetEnabled(QStringLiteral("MenuEditCopyAll"), !f->text().isEmpty());
        menu.SetEnabled(QStringLiteral("MenuEditPaste"), editable && clipboardText);
        menu.SetEnabled(QStringLiteral("MenuEditPasteOver"), clipboardText);
        menu.SetEnabled(QStringLiteral("MenuEditUndo"), editable && f->isUndoAvailable());
        menu.SetEnabled(QStringLiteral("MenuEditRedo"), editable && f->isRedoAvailable());
    }

    bool MenuHandler(const QString& itemName) override
    {
        QLineEdit* f = field;
        if (!f)
            return false;
        const std::pair<const char*, std::function<void()>> items[] = {
            {"MenuEditSelectAll", [f] { f->selectAll(); }}, {"MenuEditCopy", [f] { f->copy(); }},
            {"MenuEditCut", [f] { f->cut(); }},             {"MenuEditClear", [f] { f->del(); }},
            {"MenuEditPaste", [f] { f->paste(); }},         {"MenuEditUndo", [f] { f->undo(); }},
            {"MenuEditRedo", [f] { f->redo(); }}};
        for (const auto& [name, edit] : items)
            if (itemName == QLatin1String(name)) {
                edit();
                return true;
            }
        return false;
    }
};

LineEditTarget& LineEditAnswer()
{
    static LineEditTarget target;
    return target;
}

Menu* g_shared = nullptr;

void ReleaseShared()
{
    delete g_shared;
    g_shared = nullptr;
}

bool HasCommandModifier(const QKeyEvent* key)
{
    return key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

Menu* Menu::Shared()
{
    if (!g_shared) {
        auto built = std::make_unique<Menu>();
        g_shared = built.release();
        // Menus are widgets: they go while the application still exists.
        qAddPostRoutine(ReleaseShared);
    }
    return g_shared;
}

Menu::Menu()
{
    SetName(QStringLiteral("Menu"));
    Untitled0();
    Untitled1();
    Untitled3();
    Untitled4();
    Untitled5();
    Untitled6();
    building_ = false;
    Relayout();
    ResetToAutoEnable();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        focusWatch_ = connect(app, &QApplication::focusChanged, this, &Menu::FocusChanged);
}

Menu::~Menu()
{
    // The menus go with the items, after this object is no Menu any more: a
    // focus they give up on the way must not reach it.
    disconnect(focusWatch_);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (g_shared == this)
        g_shared = nullptr;
}

QMenuBar* Menu::CreateMenuBar(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    // Several windows share these menus; a desktop's global menu would take
    // one native copy per menu and could show only one of the windows' bars.
    bar->setNativeMenuBar(false);
    bar->addActions(ChildActions());
    // Qt's bar opens a menu with Alt and the title's letter; F10 opens the
    // first one, as in the desktop's other programs.
    new QShortcut(QKeySequence(Qt::Key_F10), bar, [bar] {
        GuardedHandler("Menu.F10", [bar] {
            if (!bar->actions().isEmpty())
                bar->setActiveAction(bar->actions().first());
        });
    });
    std::erase_if(bars_, [](const QPointer<QMenuBar>& b) { return b.isNull(); });
    bars_.emplace_back(bar);
    return bar;
}

void Menu::SetMenuBarOf(QMainWindow* window)
{
    if (window)
        window->setMenuBar(CreateMenuBar(window));
}

void Menu::AddShortcutsTo(QWidget* window)
{
    if (!window)
        return;
    // A shortcut of the application's context is live while one widget that
    // holds its action is shown and not blocked by a modal window: the
    // window holding the actions keeps them live wherever it is shown.
    QList<QAction*> withShortcuts;
    const std::function<void(const MenuItem*)> collect = [&](const MenuItem* menu) {
        for (int row = 0; row < menu->Count(); ++row) {
            const MenuItem* item = menu->Item(row);
            if (!item->KeyboardShortcut().isEmpty())
                withShortcuts.append(item->SharedAction());
            collect(item);
        }
    };
    collect(this);
    window->addActions(withShortcuts);
}

bool Menu::InstallClone(MenuItem* clone)
{
    if (!clone)
        return false;
    MenuItem* first = Lookup(clone->Name(), 0);
    MenuItem* menu = first ? first->ParentItem() : nullptr;
    if (!menu || first == clone)
        return false;
    int lastRow = menu->IndexOf(first);
    int lastIndex = 0;
    for (int row = 0; row < menu->Count(); ++row) {
        const MenuItem* member = menu->Item(row);
        if (member->Name() == clone->Name() && member->Index() != kNoIndex) {
            lastRow = std::max(lastRow, row);
            lastIndex = std::max(lastIndex, member->Index());
        }
    }
    clone->SetIndex(lastIndex + 1);
    return menu->Insert(lastRow + 1, clone);
}

MenuTarget* Menu::ApplicationTarget() const
{
    if (applicationTarget_)
        return applicationTarget_;
    return dynamic_cast<MenuTarget*>(QCoreApplication::instance());
}

void Menu::FocusChanged(QWidget* old, QWidget* now)
{
    (void)old;
    // A menu bar takes the focus for its keyboard navigation, and an open
    // menu takes it from the menu it was opened from; the control that had
    // it last is the one the keys and the commands are meant for meanwhile.
    if (now && !IsMenuWidget(now))
        lastControl_ = now;
}

bool Menu::IsMenuWidget(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget)
           || (widget && qobject_cast<const QMenu*>(widget->window()));
}

QWidget* Menu::KeyReceiver() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!IsMenuWidget(focus))
        return focus;
    // The bar's own window, or, for an open menu, the window it was opened
    // over (it stays the active one while its menus are open).
    QWidget* window = qobject_cast<QMenuBar*>(focus) ? focus->window() : QApplication::activeWindow();
    QWidget* back = lastControl_;
    return back && window && back->window() == window && back->isVisible() ? back : nullptr;
}

std::vector<MenuTarget*> Menu::AnsweringTargets() const
{
    std::vector<MenuTarget*> targets;
    const auto add = [&targets](MenuTarget* target) {
        if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    };
    QWidget* focus = KeyReceiver();
    QWidget* window = focus ? focus->window() : QApplication::activeWindow();
    bool answered = false;
    for (QWidget* w = focus; w && w != window; w = w->parentWidget()) {
        if (auto* target = dynamic_cast<MenuTarget*>(w)) {
            add(target);
            answered = true;
            break;
        }
    }
    if (auto* field = qobject_cast<QLineEdit*>(focus); field && !answered) {
        LineEditAnswer().field = field;
        add(&LineEditAnswer());
    }
    if (window)
        add(dynamic_cast<MenuTarget*>(window));
    add(ApplicationTarget());
    return targets;
}

void Menu::UpdateEnabling()
{
    ResetToAutoEnable();
    for (MenuTarget* target : AnsweringTargets())
        target->EnableMenuItems(*this);
}

void Menu::ResetToAutoEnable()
{
    const std::function<void(MenuItem*)> reset = [&reset](MenuItem* menu) {
        for (int row = 0; row < menu->Count(); ++row) {
            MenuItem* item = menu->Item(row);
            item->SetEnabled(item->AutoEnable());
            reset(item);
        }
    };
    for (int row = 0; row < Count(); ++row)
        reset(Item(row));
}

bool Menu::Dispatch(MenuItem* item)
{
    if (!item)
        return false;
    // A shortcut typed while a menu bar holds the focus ends its keyboard
    // navigation: the keys go back to the control the command acts on.
    if (QWidget* receiver = KeyReceiver(); receiver && receiver != QApplication::focusWidget())
        receiver->setFocus(Qt::MenuBarFocusReason);
    const QString name = item->Name();
    const int index = item->Index();
    if (item->Action())
        return true;
    for (MenuTarget* target : AnsweringTargets()) {
        const bool handled = index == kNoIndex ? target->MenuHandler(name)
                                               : target->MenuIndexHandler(name, index);
        if (handled)
            return true;
    }
    return false;
}

void Menu::SetEnabled(const QString& itemName, bool enabled)
{
    const std::function<void(MenuItem*)> visit = [&](MenuItem* menu) {
        for (int row = 0; row < menu->Count(); ++row) {
            MenuItem* item = menu->Item(row);
            if (item->Name() == itemName)
                item->SetEnabled(enabled);
            visit(item);
        }
    };
    visit(this);
}

bool Menu::IsEnabled(const QString& itemName) const
{
    const MenuItem* item = Lookup(itemName);
    return item && item->Enabled();
}

MenuItem* Menu::ShownInMenu(const MenuItem* item) const
{
    if (!item)
        return nullptr;
    for (int row = 0; row < Count(); ++row) {
        MenuItem* top = Item(row);
        if (top->Submenu() && top->Submenu()->actions().contains(item->SharedAction()))
            return top;
    }
    MenuItem* parent = item->ParentItem();
    if (parent && parent->Submenu() && parent->Submenu()->actions().contains(item->SharedAction()))
        return parent;
    return nullptr;
}

int Menu::ShownAtRow(const MenuItem* item) const
{
    const MenuItem* menu = ShownInMenu(item);
    return menu ? static_cast<int>(menu->Submenu()->actions().indexOf(item->SharedAction())) : -1;
}

bool Menu::eventFilter(QObject* watched, QEvent* event)
{
    // A key with a command modifier may be a shortcut: bring the items up to
    // date before Qt looks for an enabled action that answers it. The event
    // climbs from the focus widget to its window, passing here each time;
    // the pass runs once per key, which ends with its press or release.
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (event != lastShortcutEvent_ && HasCommandModifier(static_cast<const QKeyEvent*>(event))) {
            lastShortcutEvent_ = event;
            GuardedHandler("Menu.EnableMenuItems", [this] { UpdateEnabling(); });
        }
        break;
    case QEvent::KeyPress:
        lastShortcutEvent_ = nullptr;
        if (static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape && EscapeOutOfMenu(watched))
            return true;
        break;
    case QEvent::KeyRelease:
        lastShortcutEvent_ = nullptr;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (ClickPastClosedPopup(watched, event))
            return true;
        break;
    default:
        break;
    }
    return MenuItem::eventFilter(watched, event);
}

namespace {

// A popup window of the program that has been closed: what the X server
// sent it while it held the pointer and the keys arrives after it went.
QWidget* ClosedPopup(QObject* watched)
{
    auto* popup = qobject_cast<QWidget*>(watched);
    if (!popup || popup->windowType() != Qt::Popup || popup->isVisible() || QApplication::activePopupWidget())
        return nullptr;
    return popup;
}

} // namespace

bool Menu::ClickPastClosedPopup(QObject* watched, QEvent* event)
{
    // An open menu holds the pointer: the X server sends it every click,
    // wherever it lands. A click made just after Escape, before a busy
    // program has closed the menu and let go of the pointer, still reaches
    // the menu, now hidden, and Qt drops it there. The user clicked what is
    // under the pointer (another menu title, the text): it goes there, as it
    // would have a moment later.
    auto* mouse = static_cast<QMouseEvent*>(event);
    QPointer<QWidget> target;
    if (event->type() == QEvent::MouseButtonRelease) {
        // Only the release of a press sent on follows it (the press may
        // have opened another menu meanwhile); any other stays where it was.
        auto* popup = qobject_cast<QWidget*>(watched);
        if (!popup || popup->windowType() != Qt::Popup || popup->isVisible())
            return false;
        target = std::exchange(clickedPast_, nullptr);
    } else {
        clickedPast_ = nullptr;
        if (!ClosedPopup(watched))
            return false;
        target = QApplication::widgetAt(mouse->globalPosition().toPoint());
        // Another popup (or this one) under the pointer is not what was
        // clicked past.
        if (target && target->window()->windowType() == Qt::Popup)
            target = nullptr;
        // A click gives the focus as it would have: to the first control
        // from the one clicked outwards that takes it by a click.
        for (QWidget* taker = target; taker; taker = taker->isWindow() ? nullptr : taker->parentWidget()) {
            if (taker->isEnabled() && (taker->focusPolicy() & Qt::ClickFocus)) {
                taker->setFocus(Qt::MouseFocusReason);
                break;
            }
        }
    }
    if (!target)
        return false;
    const QPointF global = mouse->globalPosition();
    QMouseEvent sent(event->type(), target->mapFromGlobal(global), target->window()->mapFromGlobal(global), global,
                     mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
    QCoreApplication::sendEvent(target, &sent);
    // Set once the press has gone through this filter on its way to the
    // target, which forgets any earlier one.
    if (event->type() != QEvent::MouseButtonRelease)
        clickedPast_ = target;
    return true;
}

bool Menu::EscapeOutOfMenu(QObject* watched)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || menu != QApplication::activePopupWidget())
        return false;
    bool ofTheBar = false;
    for (int row = 0; row < Count() && !ofTheBar; ++row)
        ofTheBar = Item(row)->Submenu() == menu;
    if (!ofTheBar)
        return false;
    // Escape out of a menu of the bar ends the menus: the keys typed next go
    // to the control that had them before (the bar keeps no keyboard
    // navigation that would swallow them, a blank reopening the menu). A
    // submenu's Escape only goes back to the menu it was opened from.
    QPointer<QWidget> receiver = KeyReceiver();
    menu->hide();
    if (receiver && receiver != QApplication::focusWidget())
        receiver->setFocus(Qt::PopupFocusReason);
    return true;
}

void Menu::DispatchChoice(MenuItem* item)
{
    Dispatch(item);
}

void Menu::SubmenuAboutToShow(MenuItem* owner)
{
    (void)owner;
    UpdateEnabling();
}

void Menu::ChildrenChanged(MenuItem* changed)
{
    if (building_)
        return;
    if (changed == this || changed->ParentItem() == this)
        Relayout();
    else
        MenuItem::ChildrenChanged(changed);
}

void Menu::Relayout()
{
    MenuItem* edit = Child(kEditMenuName);
    MenuItem* help = Child(kHelpMenuName);
    std::vector<QAction*> applicationGroup;
    QList<QAction*> preferences;
    std::map<MenuItem*, QList<QAction*>> shown;
    std::map<MenuItem*, QList<QAction*>> last;
    for (int row = 0; row < Count(); ++row) {
        MenuItem* top = Item(row);
        for (int i = 0; i < top->Count(); ++i) {
            MenuItem* item = top->Item(i);
            if (dynamic_cast<AppleMenuItem*>(item) && help && top != help)
                applicationGroup.push_back(item->SharedAction());
            else if (dynamic_cast<PrefsMenuItem*>(item) && edit && top != edit)
                preferences.append(item->SharedAction());
            else if (dynamic_cast<QuitMenuItem*>(item))
                last[top].append(item->SharedAction());
            else
                shown[top].append(item->SharedAction());
        }
    }
    // Linux programs end Help with About: the application group is shown
    // bottom-up after the Help items, so About comes last and each of the
    // group's separators still stands between two items.
    if (help)
        shown[help].append(QList<QAction*>(applicationGroup.rbegin(), applicationGroup.rend()));
    if (edit)
        shown[edit].append(preferences);

    const std::function<void(MenuItem*)> showNested = [&showNested](MenuItem* menu) {
        for (int i = 0; i < menu->Count(); ++i) {
            MenuItem* item = menu->Item(i);
            if (item->Count() > 0) {
                item->ShowInSubmenu(item->ChildActions());
                showNested(item);
            }
        }
    };
    for (int row = 0; row < Count(); ++row) {
        MenuItem* top = Item(row);
        QList<QAction*> actions = shown[top];
        actions.append(last[top]);
        top->ShowInSubmenu(actions);
        showNested(top);
    }
    const QList<QAction*> titles = ChildActions();
    for (const QPointer<QMenuBar>& bar : bars_) {
        if (bar && bar->actions() != titles) {
            bar->clear();
            bar->addActions(titles);
        }
    }
}
