// The application's share of the secondary windows: the statistics window,
// the drop window of the iconized mode, the About box, the two document
// viewers and the preset list window. Each binding acts only on what is still
// there: a missing window or text area makes it do nothing.

#include "app/MainApp.h"

#include "about/AboutBox.h"
#include "about/AcknowledgementsWindow.h"
#include "about/LicenseWindow.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "document/WindowSearch.h"
#include "editors/EditPresetsWD.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "menus/WindowMenu.h"
#include "panels/FindWindow.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

void BindFindWindow()
{
    // Find & Replace acts on the front document window, never on one
    // that is hidden (the iconized mode, a session window not shown
    // yet): nobody would see what it changed.
    FindWindow::TargetProvider() = []() -> FindWindow::Target* {
        MainApp* app = App();
        MainWindow* front = app ? app->FrontDocumentWindow() : nullptr;
        return front && front->isVisible() ? &front->Searching() : nullptr;
    };
}

void BindStatisticsWindow()
{
    // A statistics window opened with no document window in front
    // measures the newest one.
    StatWD::NewestTextArea() = [] () -> SelectAllTextArea* {
        MainApp* app = App();
        MainWindow* window = app ? app->FrontDocumentWindow() : nullptr;
        return window ? window->MainFLD() : nullptr;
    };
}

// Acts on the document windows back to front, each one only while it is
// still there: hiding or showing one runs events that may close another.
// Returns the front one, null when it has gone meanwhile.
template <typename Act>
QPointer<MainWindow> BackToFront(MainApp& app, Act act)
{
    std::vector<QPointer<MainWindow>> order;
    for (MainWindow* window : app.StackingOrder())
        order.emplace_back(window);
    for (auto at = order.rbegin(); at != order.rend(); ++at) {
        if (*at)
            act(**at);
    }
    return order.empty() ? nullptr : order.front();
}

// The drop window of the iconized mode opens files and texts in new
// document windows, and hides and shows the document and statistics windows.
void BindDropWindow()
{
    IconizeWD::Hooks& hooks = IconizeWD::hooks();
    hooks.openFileInNewDocument = [](const QString& path) {
        // An opened file starts with an empty undo history.
        if (MainApp* app = App())
            app->OpenFileInNewDocument(std::filesystem::path(QFile::encodeName(path).toStdString()), false);
    };
    hooks.openTextInNewDocument = [](const std::string& text) {
        if (MainApp* app = App())
            app->OpenTextInNewDocument(text);
    };
    hooks.hideDocumentWindows = [] {
        MainApp* app = App();
        if (!app)
            return;
        // Back to front: the window with the keys goes last, so that the
        // window manager gives none of the others the keys on its way
        // (which would put it in front of the order they come back in).
        BackToFront(*app, [](MainWindow& window) { window.hide(); });
        // Find & Replace acts on a document: it goes with them, so that
        // nothing the user does changes a text nobody sees.
        if (FindWindow* find = FindWindow::Existing())
            find->hide();
    };
    hooks.showDocumentWindows = [] {
        MainApp* app = App();
        if (!app)
            return;
        // Back in the order the user left them, the front one in front
        // and active (a window that received text meanwhile is the front
        // one: the text goes to the front window).
        const QPointer<MainWindow> front =
            BackToFront(*app, [](MainWindow& window) { WindowShowing::ShowRaised(&window); });
        // Find & Replace, hidden with the documents, comes back with
        // them, behind the front one, which has the keys as before.
        if (FindWindow* find = FindWindow::Existing(); find && find->isHidden())
            WindowShowing::ShowRaised(find);
        if (front)
            WindowShowing::BringToFront(front);
    };
    hooks.hideStatisticsWindow = [] {
        if (StatWD* stats = StatWD::Existing())
            stats->hide();
    };
    hooks.showStatisticsWindow = [] {
        if (StatWD* stats = StatWD::Existing())
            WindowShowing::ShowRaised(stats);
    };
}

} // namespace

void MainApp::BindSecondaryWindows()
{
    Guarded("MainApp.BindSecondaryWindows", [this] {
        handlers_.AddMenuHandler(QStringLiteral("MenuWindowStat"), [this] { return _MenuWindowStat_Action(); });
        handlers_.AddMenuHandler(QStringLiteral("MenuWindowIconize"), [this] { return _MenuWindowIconize_Action(); });
        handlers_.AddMenuHandler(QStringLiteral("AppleAboutSivlo"), [this] { return _AppleAboutSivlo_Action(); });
        handlers_.AddMenuHandler(QStringLiteral("MenuHelpLicense"), [this] { return _MenuHelpLicense_Action(); });
        handlers_.AddMenuHandler(QStringLiteral("MenuHelpAcknowledgements"),
                                 [this] { return _MenuHelpAcknowledgements_Action(); });
        handlers_.AddMenuHandler(QStringLiteral("MenuWindowFindWindow"), [this] { return _MenuWindowFindWindow_Action(); });
        // Find & Replace is the front document window's: from a small window
        // (the statistics window, the About box, a viewer) it still opens the
        // panel over the document beside it. Not while the documents are
        // hidden (the iconized mode): the panel would search what nobody sees.
        handlers_.AddMenuHandler(QStringLiteral("MenuEditFindPanel"), [this] {
            MainWindow* front = FrontDocumentWindow();
            return front && front->isVisible() && front->MenuHandler(QStringLiteral("MenuEditFindPanel"));
        });

        BindFindWindow();
        BindStatisticsWindow();
        BindDropWindow();

        // The presets lists' "Edit…" opens the preset list window.
        EditPresetsWD::Install();

        // What the loaded settings ask of the statistics and drop windows at
        // start-up, and the statistics window's close at quit.
        ShowStatisticsWindow = [this] { OpenStatisticsWindow(); };
        IconizeAtStartup = [this] { IconizeAtStart(); };
        CloseStatisticsWindow = [] {
            if (StatWD* stats = StatWD::Existing())
                stats->close();
        };
    });
}

bool MainApp::_MenuWindowFindWindow_Action()
{
    return GuardedHandler("MainApp.MenuWindowFindWindow", [] {
        WindowShowing::BringToFront(FindWindow::Shared());
        return true;
    }, false);
}

MainWindow* MainApp::FrontDocumentWindow() const
{
    for (QWidget* w : WindowShowing::FrontOrder())
        if (auto* window = qobject_cast<MainWindow*>(w))
            return window;
    for (auto at = vettoreFinestre.rbegin(); at != vettoreFinestre.rend(); ++at) {
        if (*at)
            return *at;
    }
    return nullptr;
}

bool MainApp::_MenuWindowStat_Action()
{
    return GuardedHandler("MainApp.MenuWindowStat", [this] {
        MainWindow* front = FrontDocumentWindow();
        MainWindow::ToggleStatistics(front ? front->MainFLD() : nullptr);
        return true;
    }, false);
}

bool MainApp::_MenuWindowIconize_Action()
{
    return GuardedHandler("MainApp.MenuWindowIconize", [] {
        IconizeWD::ToggleIconize();
        return true;
    }, false);
}

bool MainApp::_AppleAboutSivlo_Action()
{
    return GuardedHandler("MainApp.AppleAboutSivlo", [] {
        // The box never keeps the program running once the last document
        // window has closed (the statistics window, a tool window, never does).
        AboutBox::Shared()->setAttribute(Qt::WA_QuitOnClose, false);
        AboutBox::showAboutBox();
        return true;
    }, false);
}

bool MainApp::_MenuHelpLicense_Action()
{
    return GuardedHandler("MainApp.MenuHelpLicense", [] {
        LicenseWindow::showLicenseWindow();
        return true;
    }, false);
}

bool MainApp::_MenuHelpAcknowledgements_Action()
{
    return GuardedHandler("MainApp.MenuHelpAcknowledgements", [] {
        AcknowledgementsWindow::showAcknowledgementsWindow();
        return true;
    }, false);
}

void MainApp::OpenStatisticsWindow()
{
    GuardedHandler("MainApp.OpenStatisticsWindow", [this] {
        if (StatWD::Existing() && Globals::isStatVisible)
            return;
        MainWindow* front = FrontDocumentWindow();
        MainWindow::ToggleStatistics(front ? front->MainFLD() : nullptr);
    });
}

void MainApp::IconizeAtStart()
{
    GuardedHandler("MainApp.IconizeAtStart", [this] {
        if (IconizeWD::IsOpen())
            return;
        if (MainWindow* front = FrontDocumentWindow())
            front->Iconize();
        else
            IconizeWD::Iconize();
    });
}

void MainApp::CloseSecondaryWindows()
{
    GuardedHandler("MainApp.CloseSecondaryWindows", [] {
        // Gone at once rather than later: the event loop is about to end,
        // and nothing of a statistics run may outlive the program's objects.
        if (QPointer<StatWD> stats = StatWD::Existing()) {
            stats->close();
            delete stats.data();
        }
        IconizeWD::deIconizeIfOpen();
    });
}

bool MainApp::OpenFileInNewDocument(const std::filesystem::path& file, bool undoable)
{
    return GuardedHandler("MainApp.OpenFileInNewDocument", [&] {
        // Not read at all when no window can open for it.
        if (RoomForWindows() == 0) {
            TellWindowBound(0);
            return false;
        }
        // Read first, over the window the user is in: a file declined at the
        // question about its size, or one that cannot be read (the alert
        // says so), leaves no empty window behind.
        std::optional<std::string> text = MainWindow::ReadTextFile(activeWindow(), file);
        if (!text)
            return false;
        const std::size_t before = vettoreFinestre.size();
        CreateNewDocument();
        if (vettoreFinestre.size() <= before || !vettoreFinestre.back())
            return false;  // the window could not be made; that was reported
        vettoreFinestre.back()->PutFileText(file, std::move(*text), undoable);
        return true;
    }, false);
}

void MainApp::OpenTextInNewDocument(const std::string& text)
{
    GuardedHandler("MainApp.OpenTextInNewDocument", [&] {
        if (!MainWindow::MemoryForText(activeWindow(), text, MainWindow::tr("No window was opened.")))
            return;
        const std::size_t before = vettoreFinestre.size();
        CreateNewDocument();
        if (vettoreFinestre.size() <= before || !vettoreFinestre.back())
            return;
        vettoreFinestre.back()->placeText(text, false);
    });
}
