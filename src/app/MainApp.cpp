#include "app/MainApp.h"

#include "app/HandledFileTypes.h"
#include "app/MenuAccessors.h"
#include "app/MenuWindowSV.h"
#include "app/core/SparkleModule.h"
#include "app/SessionWindows.h"
#include "controls/PlainMessage.h"
#include "controls/ModalWindows.h"
#include "controls/PresetsAlertsOver.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/core/RuntimeException.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"
#include "menus/SparkleCheckForUpdatesMenuItem.h"
#include "platform/Lifecycle.h"
#include "platform/OnScreen.h"
#include "platform/Resources.h"
#include "platform/WindowShowing.h"
#include "platform/X11Server.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/TestVariables.h"
#include "engine/strings/StringMethods.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/SavedSession.h"
#include "prefs/PreferencesWD.h"
#include "presets/PresetsFolder.h"
#include "controls/AppearanceModule.h"
#include "splitter/SmartSplitter.h"
#include "controls/VirtualTabs.h"
#include "texts/Locales.h"

#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QScopedValueRollback>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

MainApp* g_app = nullptr;

// File > Open's dialog. The tests' build can hold the program up as the
// dialog answers, as a busy machine does: keys typed meanwhile still reach
// the dialog.
class OpenDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void done(int result) override
    {
        if (result == QDialog::Accepted)
            if (const int pause = std::atoi(SIVLO_TEST_VARIABLE("OPEN_ANSWER_PAUSE").c_str()); pause > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        QFileDialog::done(result);
    }
};

const char* const kVersionMessage = "Sorry, this application require at least Mac OS X 10.6";

} // namespace

MainApp* App()
{
    return g_app;
}

MainApp::MainApp(int& argc, char** argv) : GuardedApplication(argc, argv)
{
    // The windows go through DoQuit; the last one closing quits from main.
    setQuitOnLastWindowClosed(false);
    // Every window of the program carries its icon (the window manager's
    // title bar, the task list, Alt+Tab): set once, before any window.
    setWindowIcon(Resources::ApplicationIcon());
    Menu::Shared()->SetApplicationTarget(this);
    g_app = this;
    WindowShowing::WatchFront(this, [this](QWidget* front) {
        GuardedHandler("MainApp.FrontChanged", [&] { FrontChanged(front); });
    });
    // The quit after an error report is the program's one quit too: the
    // session is saved, and every part hears it from the lifecycle.
    previousQuitHandler_ = ExceptionHandler::SetQuitHandler([](int exitCode) {
        if (MainApp* app = App())
            app->DoQuit(QuitCause::Environment);
        else
            GuardedApplication::QuitApplication(exitCode);
    });
    if (VersionGateRefuses(OSVersion())) {
        refusedToStart_ = true;
        QMessageBox::critical(nullptr, QString(), QString::fromLatin1(kVersionMessage));
        GuardedApplication::QuitApplication(0);
    }
}

std::int32_t MainApp::OSVersion()
{
    // Linux has no such number: without an injected source the program
    // counts as new enough, so the gate never fires here.
    return Guarded("MainApp.OSVersion", [] {
        return OSVersionSource ? OSVersionSource() : kMinimumOSVersion;
    }, std::int32_t{0});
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
    ExceptionHandler::SetQuitHandler(std::move(previousQuitHandler_));
    X11Server::WhenConnectionBreaks({});
    ForgetQuitSignals();
    if (Menu* menu = Menu::Shared(); menu && menu->ApplicationTarget() == this)
        menu->SetApplicationTarget(nullptr);
    if (g_app == this)
        g_app = nullptr;
}

void MainApp::_Startup()
{
    Guarded("MainApp.Startup", [this] {
        HandledFileTypes::_Initialize();
        MainWindow::SaveDialogFilters() = HandledFileTypes::SaveDialogFilters();
        AppearanceModule::Start();
        // Alerts and preset windows stay where the user can answer them; the
        // presets' messages show in boxes over the window in front.
        ModalWindows::Watch(*this);
        PresetsAlertsOver::Install();
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        SVFolder = QFile::decodeName(QByteArray::fromStdString(PresetsFolder::Path().string()));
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
    // Every item is answered; the ones bound to nothing of their own below do
    // nothing. BindSecondaryWindows binds the statistics, drop and Find &
    // Replace windows, the About box and the viewers over these.
    const auto later = [] { return true; };
    for (const char* name : BoundItemNames())
        handlers_.AddMenuHandler(QString::fromLatin1(name), later);
    handlers_.AddMenuHandler(QStringLiteral("MenuFileNewText"), [this] { return _MenuFileNewText_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuFileQuit"), [this] { return _MenuFileQuit_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuFileCheckUpdates"), [this] { return _MenuFileCheckUpdates_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuFileOpen"), [this] { return _MenuFileOpen_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowBringAllToFront"),
                             [this] { return _MenuWindowBringAllToFront_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowSV"), std::function<bool(int)>([this](int index) {
                                 return _MenuWindowSV_Action(index);
                             }));
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowMinimize"), [this] { return _MenuWindowMinimize_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuWindowZoom"), [this] { return _MenuWindowZoom_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuPreferences"), [this] { return _MenuPreferences_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuHelpOnlineManual"), [this] { return _MenuHelpOnlineManual_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuHelpOnlineSupport"),
                             [this] { return _MenuHelpOnlineSupport_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuHelpVisitKorvia"), [this] { return _MenuHelpVisitKorvia_Action(); });
    handlers_.AddMenuHandler(QStringLiteral("MenuHelpVisitKorviaStore"),
                             [this] { return _MenuHelpVisitKorviaStore_Action(); });
    // Quitting commits an open Preferences window first; closing it saves the
    // settings together with the open windows, as a quit would.
    CommitOpenPreferences = [] { PreferencesWD::CommitIfOpen(); };
    PreferencesWD::hooks().savePreferences = [this] {
        CFPreferencesMBS& prefs = prefSV ? *prefSV : CFPreferencesMBS::Shared();
        return Globals::SavePreferences(prefs, SessionWindows::Collect(*this));
    };
    // The new text font and size, for every open document window in the
    // order they were made; a window that goes meanwhile is passed over.
    PreferencesWD::hooks().updateDocumentWindows = [this] {
        const std::vector<QPointer<MainWindow>> windows = vettoreFinestre;
        for (const QPointer<MainWindow>& window : windows) {
            if (window)
                window->updatedPrefs();
        }
    };
    // Check Now asks the update bridge, as Check for Updates does.
    PreferencesWD::hooks().checkForUpdates = [] { return SparkleModule::Sparkle::CheckForUpdates(true); };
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
        if (RoomForWindows() == 0) {
            TellWindowBound(0);
            return;
        }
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
            PlaceOverFrontDocument(window);
        }
        LayOutSidePanel(window, 706);
        Enlist(window, first);
        made.release();
        // In front and asked to be active; the front window from now on,
        // so that text and commands that come before the window manager has
        // activated it go to it.
        WindowShowing::BringToFront(window);
    });
}

std::size_t MainApp::RoomForWindows() const
{
    const std::size_t open =
        static_cast<std::size_t>(std::count_if(vettoreFinestre.begin(), vettoreFinestre.end(),
                                               [](const QPointer<MainWindow>& w) { return !w.isNull(); }))
        + SessionWindows::StillToMake(*this);
    return open < SavedSession::maxWindows ? SavedSession::maxWindows - open : 0;
}

void MainApp::TellWindowBound(std::size_t leftOut)
{
    const std::size_t bound = SavedSession::maxWindows;
    if (leftOut > 0)
        qWarning("Sivlo: %zu files were not opened: at most %zu document windows are open at once", leftOut, bound);
    else
        qWarning("Sivlo: no window was opened: at most %zu document windows are open at once", bound);
    QTimer::singleShot(0, this, [this, leftOut, bound] {
        GuardedHandler("MainApp.TellWindowBound", [&] {
            if (tellingWindowBound_ || QuitGoesAhead())
                return;
            const QScopedValueRollback<bool> telling(tellingWindowBound_, true);
            const QLocale locale;
            const QString most = locale.toString(qulonglong(bound));
            const QString explanation =
                leftOut > 0 ? Utf8ToQString(Locales::kMainWDTooManyWindowsEXPLANATION())
                                  .arg(most, locale.toString(qulonglong(leftOut)))
                            : Utf8ToQString(Locales::kMainWDNoMoreWindowsEXPLANATION()).arg(most);
            ShowModalAlert(activeWindow(), QMessageBox::Warning, Utf8ToQString(Locales::kMainWDTooManyWindowsMESSAGE()),
                           explanation);
        });
    });
}

void MainApp::PlaceOverFrontDocument(MainWindow* window)
{
    // A step down and to the right of the front document window, never of
    // whatever panel is active (the Find panel, the drop window), and whole
    // on a screen.
    MainWindow* front = FrontDocumentWindow();
    if (!front)
        return;
    const QRect over = front->frameGeometry();
    // The new window's frame is not known before it is shown: it is the
    // front window's, both being document windows.
    window->move(CascadedPlace(over, window->size() + (over.size() - front->size())));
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

void MainApp::Enlist(MainWindow* window, bool first, bool check)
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
        if (check)
            Globals::FinestraSelezionata(entry);
    }
    window->installEventFilter(this);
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

bool MainApp::Starting() const
{
    return Lifecycle::Program().IsStarting();
}

void MainApp::showMessageBox(const QString& message, const QString& explanation, int icon, const QString& caption)
{
    Guarded("MainApp.showMessageBox", [&] {
        ShowModalAlert(activeWindow(), icon == 1 ? QMessageBox::Warning : QMessageBox::Information, message,
                       explanation, caption);
    });
}

bool MainApp::_MenuFileNewText_Action()
{
    return GuardedHandler("MainApp.MenuFileNewText", [this] {
        CreateNewDocument();
        return true;
    }, false);
}

bool MainApp::_MenuFileOpen_Action()
{
    return GuardedHandler("MainApp.MenuFileOpen", [this] {
        QString path;
        if (ChooseFileToOpen) {
            path = ChooseFileToOpen();
        } else {
            auto* dialog = new OpenDialog(ModalParent(activeWindow()));
            dialog->setObjectName(QStringLiteral("OpenDialog"));
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setNameFilters(HandledFileTypes::OpenDialogFilters());
            // Where the user opened or saved a file last, as Save As does.
            dialog->setDirectory(MainWindow::LastUsedFolder());
            // The name as it was answered: keys typed right after Return
            // still reach the dialog's name field before its loop ends.
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&path](const QString& file) { path = file; });
            // The dialog may be gone once its loop ends (a quit closes the
            // windows meanwhile).
            QPointer<QFileDialog> open(dialog);
            if (dialog->exec() != QDialog::Accepted)
                path.clear();
            delete open.data();
        }
        if (path.isEmpty())
            return true;  // cancelled
        OpenFileInNewDocument(std::filesystem::path(QFile::encodeName(path).toStdString()), true);
        return true;
    }, false);
}

bool MainApp::_MenuPreferences_Action()
{
    return GuardedHandler("MainApp.MenuPreferences", [] {
        WindowShowing::BringToFront(PreferencesWD::Shared());
        return true;
    }, false);
}
