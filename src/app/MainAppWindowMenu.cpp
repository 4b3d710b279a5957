// The Window menu: the document windows' entries, the check mark on the
// front one (WindowShowing's record), Minimize, Zoom and Bring All to Front.

#include "app/MainApp.h"

#include "app/MenuAccessors.h"
#include "document/MainWindow.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"
#include "menus/WindowMenu.h"
#include "panels/IconizeWD.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"

#include <unordered_set>

// Front to back: first the document windows in WindowShowing's record, then those it does not
// list, in vettoreFinestre's order. With a record of B, a panel, A and the documents A, B, C, the
// result is B, A, C.
std::vector<MainWindow*> MainApp::StackingOrder() const
{
    std::vector<MainWindow*> order;
    std::unordered_set<const MainWindow*> listed;
    for (QWidget* w : WindowShowing::FrontOrder()) {
        auto* window = qobject_cast<MainWindow*>(w);
        // The cast is null for windows of other kinds, and insert reports false for a window
        // already taken, so each document is listed once.
        if (window && listed.insert(window).second)
            order.push_back(window);
    }
    for (const QPointer<MainWindow>& w : vettoreFinestre)
        if (w && listed.insert(w.data()).second)
            order.push_back(w);
    return order;
}

// A front window that is no document, or none at all, leaves the check mark on the last document.
void MainApp::FrontChanged(QWidget* front)
{
    auto* window = qobject_cast<MainWindow*>(front);
    if (window && window->myMenu && window->myMenu != MenuWDChecked)
        Globals::FinestraSelezionata(window->myMenu);
}

bool MainApp::_MenuWindowSV_Action(int index)
{
    return GuardedHandler("MainApp.MenuWindowSV", [&] {
        if (Globals::isIconized) {
            // Choosing a document ends the iconized mode, which shows them all.
            IconizeWD::deIconizeIfOpen();
            return true;
        }
        WindowMenu* entry = MenuAccessors::MenuWindowSV(index);
        // A missing entry and a tag that is no document window both come out null here and raise
        // the same exception.
        auto* window = entry ? qobject_cast<MainWindow*>(entry->Tag()) : nullptr;
        if (!window)
            throw NilObjectException("the Window-menu entry holds no document window");
        WindowShowing::BringToFront(window);
        return true;
    }, false);
}

bool MainApp::_MenuWindowMinimize_Action()
{
    return GuardedHandler("MainApp.MenuWindowMinimize", [this] {
        // Applies to every document window, not just the front one; pointers to deleted windows
        // are null and skipped.
        for (const QPointer<MainWindow>& window : vettoreFinestre) {
            if (window)
                window->showMinimized();
        }
        return true;
    }, false);
}

bool MainApp::_MenuWindowZoom_Action()
{
    return GuardedHandler("MainApp.MenuWindowZoom", [this] {
        if (QWidget* front = activeWindow())
            front->isMaximized() ? front->showNormal() : front->showMaximized();
        return true;
    }, false);
}

bool MainApp::_MenuWindowBringAllToFront_Action()
{
    return GuardedHandler("MainApp.MenuWindowBringAllToFront", [this] {
        // Every document window on the screen again (minimized ones too; not
        // those the iconized mode hides), in the order they stood, the front
        // one active.
        std::vector<MainWindow*> order = StackingOrder();
        // Qt counts a minimized window as visible, so this drops just the hidden ones.
        std::erase_if(order, [](const MainWindow* window) { return !window->isVisible(); });
        // From the back, so that each window lands above the one before: A, B, C is raised as C,
        // B, A.
        for (auto at = order.rbegin(); at != order.rend(); ++at)
            WindowShowing::ShowRaised(*at);
        if (!order.empty())
            WindowShowing::BringToFront(order.front());
        return true;
    }, false);
}

namespace Globals {

void FinestraSelezionata(WindowMenu* entry)
{
    Guarded("Globals.FinestraSelezionata", [&] {
        if (!entry)
            throw NilObjectException("no Window-menu entry to check");
        MainApp* app = App();
        // The old mark goes before the new one is set: the other way round, an entry already
        // checked would end up unchecked.
        if (app && app->MenuWDChecked)
            app->MenuWDChecked->SetChecked(false);
        entry->SetChecked(true);
        if (app)
            app->MenuWDChecked = entry;
    });
}

} // namespace Globals
