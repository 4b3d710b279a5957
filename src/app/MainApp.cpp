#include "app/MainApp.h"

#include "app/MenuAccessors.h"
#include "app/MenuWindowSV.h"
#include "document/MainWindow.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"
#include "menus/Menu.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"
#include "panels/IconizeWD.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsSettings.h"
#include "presets/PresetsFolder.h"
#include "controls/AppearanceModule.h"
#include "splitter/SmartSplitter.h"
#include "controls/VirtualTabs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

MainApp* g_app = nullptr;

} // namespace

MainApp* App()
{
    return g_app;
}

MainApp::MainApp(int& argc, char** argv) : GuardedApplication(argc, argv)
{
    // The windows go through DoQuit; the last one closing quits from main.
    setQuitOnLastWindowClosed(false);
    Menu::Shared()->SetApplicationTarget(this);
    g_app = this;
}

MainApp::~MainApp()
{
    // What the object holds goes in this order.
    SVFolder.clear();
    IDPrefApp.clear();
    MenuWDChecked = nullptr;
    prefSV = nullptr;
    // A window that goes takes itself off the list: go through a copy.
    const std::vector<QPointer<MainWindow>> windows = std::move(vettoreFinestre);
    vettoreFinestre.clear();
    for (const QPointer<MainWindow>& window : windows) {
        if (window)
            delete window.data();
    }
    if (Menu* menu = Menu::Shared(); menu && menu->ApplicationTarget() == this)
        menu->SetApplicationTarget(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

void MainApp::_Startup()
{
    Guarded("MainApp.Startup", [this] {
        AppearanceModule::Start();
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        SVFolder = QString::fromStdString(PresetsFolder::Path().string());
        prefSV = &CFPreferencesMBS::Shared();
        IDPrefApp = CFPreferencesMBS::kCurrentApplication;
        _ApplicationAddMenuHandlers();
        BindSecondaryWindows();
    });
}

const std::vector<const char*>& MainApp::BoundItemNames()
{
    static const std::vector<const char*> names = {
        "AppleAboutSivlo", "MenuFileCheckUpdates", "MenuFileNewText", "MenuFileOpen", "MenuFileQuit",
        "MenuHelpLicense", "MenuHelpOnlineManual", "MenuHelpOnlineSupport", "MenuHelpVisitKorvia",
        "MenuHelpVisitKorviaStore", "MenuPreferences", "MenuWindowBringAllToFront", "MenuWindowSV",
        "MenuWindowFindWindow", "MenuWindowIconize", "MenuWindowMinimize", "MenuWindowStat", "MenuWindowZoom",
        "MenuHelpAcknowledgements"};
    return names;
}

void MainApp::_ApplicationAddMenuHandlers()
{
    // The update check, the web pages, the preferences, the find window and
    // the open dialog come with later versions: their items are answered and
    // do nothing. BindSecondaryWindows binds the statistics and drop windows,
    // the About box and the viewers over these.
    const auto later = [] { return true; };
    for (const char* name : BoundItemNames())
        handlers_.AddMenuHandler(QString::fromLatin1(name), later);
    handlers_.AddMenuHandler(QStringLiteral("MenuFileNewText"), [this] { return _MenuFileNewText_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuFileQuit"), [this] { return _MenuFileQuit_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowBringAllToFront"),
                             [this] { return _MenuWindowBringAllToFront_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowSV"), std::function<bool(int)>([this](int index) {
                                 return _MenuWindowSV_Action(index);
                             }));
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowMinimize"), [this] { return _MenuWindowMinimize_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowZoom"), [this] { return _MenuWindowZoom_Action(); });
}

bool MainApp::MenuHandler(const QString& itemName)
{
    return handlers_.Handle(itemName);
}

bool MainApp::MenuIndexHandler(const QString& itemName, int index)
{
    return handlers_.Handle(itemName, index);
}

void MainApp::EnableMenuItems(MenuEnabling& menu)
{
    GuardedHandler("MainApp.EnableMenuItems", [&] {
        menu.SetEnabled(QStringLiteral("MenuFileCheckUpdates"), !UpdateCheckInProgress);
        QWidget* front = activeWindow();
        if (!front) {
            for (const QPointer<MainWindow>& window : vettoreFinestre) {
                if (window && window->isVisible())
                    front = window;
            }
        }
        if (front) {
            menu.SetEnabled(QStringLiteral("MenuWindowZoom"),
                            front->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
            menu.SetEnabled(QStringLiteral("MenuWindowIconize"), true);
        }
        menu.SetEnabled(QStringLiteral("MenuFileOpen"), true);
    });
}

void MainApp::CreateNewDocument()
{
    Guarded("MainApp.CreateNewDocument", [this] {
        std::erase_if(vettoreFinestre, [](const QPointer<MainWindow>& w) { return w.isNull(); });
        const bool first = vettoreFinestre.empty();
        nrFinestra = first ? 0 : nrFinestra + 1;
        // A window that fails on its way is not left behind, hidden.
        auto made = std::make_unique<MainWindow>();
        MainWindow* window = made.get();
        window->numeroFinestra = nrFinestra;
        if (first) {
            // The platform's default place.
        } else {
            window->setWindowTitle(window->windowTitle() + QLatin1Char(' ') + QString::number(window->numeroFinestra));
            // Over the front window.
            QWidget* front = activeWindow();
            if (!front && vettoreFinestre.back())
                front = vettoreFinestre.back();
            if (front) {
                const QRect over = front->frameGeometry();
                QRect mine = window->frameGeometry();
                mine.moveCenter(over.center());
                window->move(mine.topLeft());
            }
        }
        LayOutSidePanel(window, 706);
        Enlist(window, first);
        made.release();
        window->show();
    });
}

void MainApp::LayOutSidePanel(MainWindow* window, int barPosition)
{
    SmartSplitter* bar = window->theSplitter();
    bar->MaxLimitOffset = window->OptionsTAB()->tabWidth() + 50;
    bar->setPosition(barPosition);
    bar->setMaxLimit(window->centralWidget()->width() - 25);
    bar->behave();
    window->manageDragPasteTextMessage();
    window->theSplitterMouseUp(true);
    window->RightPANEL()->update();
}

void MainApp::Enlist(MainWindow* window, bool first)
{
    WindowMenu* entry = nullptr;
    if (first) {
        entry = MenuAccessors::MenuWindowSV(0);
        if (!entry)
            throw NilObjectException("the Window menu has no first document entry");
        entry->SetVisible(true);
        entry->SetText(window->windowTitle());
        entry->SetTag(window);
        entry->SetChecked(true);
        window->myMenu = entry;
        MenuWDChecked = entry;
    } else {
        entry = new MenuWindowSV;
        entry->SetText(window->windowTitle());
        entry->SetTag(window);
        window->myMenu = entry;
        Globals::FinestraSelezionata(entry);
    }
    QPointer<WindowMenu> mine(entry);
    connect(window, &MainWindow::Activated, this, [mine](MainWindow*) {
        GuardedHandler("MainWindow.Activate", [&] {
            if (mine)
                Globals::FinestraSelezionata(mine);
        });
    });
    connect(window, &MainWindow::Closed, this, [this](MainWindow* w) { Forget(w); });
    vettoreFinestre.emplace_back(window);
}

void MainApp::Forget(MainWindow* window)
{
    const auto at = std::find_if(vettoreFinestre.begin(), vettoreFinestre.end(),
                                 [window](const QPointer<MainWindow>& w) { return w.data() == window; });
    if (at != vettoreFinestre.end())
        vettoreFinestre.erase(at);
}

void MainApp::DoQuit()
{
    Guarded("MainApp.DoQuit", [this] {
        if (isQuitting)
            return;
        isQuitting = true;
        // Saving the settings and the session belongs to the settings store.
        MainWindow::appQuitting = true;
        const std::vector<QPointer<MainWindow>> windows = vettoreFinestre;
        for (const QPointer<MainWindow>& window : windows) {
            if (window)
                window->close();
        }
        CloseSecondaryWindows();
        GuardedApplication::QuitApplication(0);
    });
}

void MainApp::showMessageBox(const QString& message, const QString& explanation, int icon, const QString& caption)
{
    Guarded("MainApp.showMessageBox", [&] {
        QMessageBox box(icon == 1 ? QMessageBox::Warning : QMessageBox::Information, applicationDisplayName(),
                        message, QMessageBox::Ok, activeWindow());
        box.setInformativeText(explanation);
        if (!caption.isEmpty())
            box.button(QMessageBox::Ok)->setText(caption);
        box.exec();
    });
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
        auto* window = entry ? qobject_cast<MainWindow*>(entry->Tag()) : nullptr;
        if (!window)
            throw NilObjectException("the Window-menu entry holds no document window");
        window->show();
        window->raise();
        window->activateWindow();
        Globals::FinestraSelezionata(entry);
        return true;
    }, false);
}

bool MainApp::_MenuFileNewText_Action()
{
    return GuardedHandler("MainApp.MenuFileNewText", [this] {
        CreateNewDocument();
        return true;
    }, false);
}

bool MainApp::_MenuFileQuit_Action()
{
    return GuardedHandler("MainApp.MenuFileQuit", [this] {
        DoQuit();
        return true;
    }, false);
}

bool MainApp::_MenuWindowMinimize_Action()
{
    return GuardedHandler("MainApp.MenuWindowMinimize", [this] {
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
        for (const QPointer<MainWindow>& window : vettoreFinestre) {
            if (window && window->isVisible())
                window->raise();
        }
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
        if (app && app->MenuWDChecked)
            app->MenuWDChecked->SetChecked(false);
        entry->SetChecked(true);
        if (app)
            app->MenuWDChecked = entry;
    });
}

} // namespace Globals
