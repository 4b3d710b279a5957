#include "app/MainApp.h"

#include "app/HandledFileTypes.h"
#include "app/MenuAccessors.h"
#include "app/MenuWindowSV.h"
#include "app/core/SparkleModule.h"
#include "app/SessionWindows.h"
#include "controls/AutoSaveCloser.h"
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
#include "panels/IconizeWD.h"
#include "platform/Lifecycle.h"
#include "platform/OnScreen.h"
#include "platform/Resources.h"
#include "platform/WindowShowing.h"
#include "platform/X11Server.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/TestVariables.h"
#include "engine/strings/StringMethods.h"
#include "platform/core/XdgFolders.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/SavedSession.h"
#include "prefs/PreferencesWD.h"
#include "presets/PresetsFolder.h"
#include "controls/AppearanceModule.h"
#include "splitter/SmartSplitter.h"
#include "controls/VirtualTabs.h"
#include "texts/Locales.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

MainApp* g_app = nullptr;

// SIGTERM, SIGINT (Ctrl+C in the terminal that started the program) and
// SIGHUP (the terminal or the session gone) reach the event loop through this
// pair: the handler only writes the signal's number as one byte, the read
// end's notifier runs the quit on the GUI thread. The handler also raises the
// lifecycle's request to end, which long work on that thread looks at to
// give way. The pair is made as the process starts, so that a signal that
// comes while the start is slow or stuck waits there for the event loop.
int g_signalPipe[2] = {-1, -1};
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGTERM";
    }
}

void OnSigterm(int signal)
{
    // The code the signal interrupted may be about to read errno, which a
    // write that fails (the socket full of signals not answered yet) sets.
    const int interrupted = errno;
    Lifecycle::RequestEnd();
    const char byte = static_cast<char>(signal);
    if (g_signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    }
    errno = interrupted;
}

PreferencesEnvironment CurrentEnvironment()
{
    PreferencesEnvironment env;
    env.ThemeSystemFont = AppearanceModule::ThemeSystemFont;
    env.ThemeSystemFontSize = AppearanceModule::ThemeSystemFontSize;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        env.MainScreenAvailable = {r.x(), r.y(), r.width(), r.height()};
    }
    return env;
}

// File > Open's dialog. The keys typed once the file is chosen are its
// window's, also those typed while the dialog leaves the screen.
class OpenDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void done(int result) override
    {
        if (result == QDialog::Accepted) {
            // The tests' build can hold the program up here, as a busy
            // machine does: keys typed meanwhile still reach the dialog.
            if (const int pause = std::atoi(SIVLO_TEST_VARIABLE("OPEN_ANSWER_PAUSE").c_str()); pause > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            WindowShowing::StartHoldingKeys(this);
        }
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
    if (g_signalPipe[0] >= 0) {
        for (const int signal : kQuitSignals)
            std::signal(signal, SIG_DFL);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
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

void MainApp::Event_Open()
{
    PresetsAlertsOver::Hold();
    Guarded("MainApp.Open", [this] {
        // 1-3: "Korvia"/"Sivlo" in the user's data folder, outer one first,
        // the user's alone.
        std::string ignored;
        const std::filesystem::path folder = PresetsFolder::Path();
        XdgFolders::CreateOwnFolder(folder, ignored);
        SVFolder = QFile::decodeName(QByteArray::fromStdString(folder.string()));
        // 4-5: the one preferences handle and its application id.
        prefSV = &CFPreferencesMBS::Shared();
        IDPrefApp = CFPreferencesMBS::kCurrentApplication;
        // 6-7: the engine's line end and tab.
        Globals::cr = "\r";
        Globals::tb = "\t";
        // 8: the first run writes and saves the defaults. A damaged file was
        // kept aside by the first read and counts as a first run.
        const Globals::PreferencesFileState state = Globals::ExaminePreferencesFile(*prefSV);
        Globals::PreferencesHooks hooks;
        hooks.ShowStatistics = [this] {
            if (ShowStatisticsWindow)
                ShowStatisticsWindow();
        };
        hooks.Iconize = [this] {
            if (IconizeAtStartup)
                IconizeAtStartup();
        };
        // The windows come one per turn of the event loop; the rest of the
        // start (step 11 on) waits for the last of them.
        auto handedOver = std::make_shared<bool>(false);
        hooks.RestoreSession = [this, handedOver](const SavedSession& session, std::function<void()> restored) {
            *handedOver = true;
            // What the user is told about the session comes over its windows,
            // once they are there.
            SessionWindows::Restore(*this, session,
                                    [this, restored = std::move(restored), warning = Utf8ToQString(session.warning)] {
                                        restored();
                                        if (!warning.isEmpty())
                                            ShowStartWarning(warning);
                                        FinishOpen();
                                    });
        };
        if (state.firstRun) {
            AppearanceModule::SetThemeProperties("");
            Globals::SetDefaultPreferences(CurrentEnvironment(), hooks);
            const Globals::SaveResult saved = Globals::SavePreferences(*prefSV, SavedSession{});
            if (!saved)
                qWarning("Sivlo: the first settings could not be saved: %s", saved.error.c_str());
        }
        if (!state.warning.empty())
            ShowStartWarning(Utf8ToQString(state.warning));
        // Saves that a kill or a crash cut short, and where the old texts are.
        if (const QString interrupted = MainWindow::InterruptedSaves(); !interrupted.isEmpty())
            ShowStartWarning(interrupted);
        // 9: the filter registry, before any window.
        if (!Globals::TextFilterMap)
            Globals::InitTextFilterMap();
        // 10: the settings and the last session's windows.
        Globals::LoadPreferences(*prefSV, CurrentEnvironment(), hooks);
        // A load that ended before the session goes on here.
        if (!*handedOver)
            FinishOpen();
    });
}

void MainApp::FinishOpen()
{
    Guarded("MainApp.Open", [this] {
        // A restore cut short by a failure still leaves a window to work in.
        std::erase_if(vettoreFinestre, [](const QPointer<MainWindow>& w) { return w.isNull(); });
        if (vettoreFinestre.empty())
            CreateNewDocument();
        Lifecycle::Program().Started();
        ShowStartWarnings();
        // 11: the Find item shows only while the Find window is open.
        MenuItem* find = MenuAccessors::MenuWindowFindWindow();
        if (!find)
            throw NilObjectException("the menu bar has no Find item");
        find->SetVisible(false);
        // 12: the update bridge: no update backend on this platform; the
        // check reports that it could not run.
        Globals::InitializeSparkle({}, {}, QFile::encodeName(applicationDirPath()).toStdString());
        // 13: the outside entry points, last.
        if (StartEventsListener)
            StartEventsListener();
    });
}

void MainApp::ShowStartWarning(const QString& warning)
{
    qWarning("Sivlo: %s", qPrintable(warning));
    startWarnings_.push_back(warning);
    ShowStartWarnings();
}

void MainApp::ShowStartWarnings()
{
    // Once each, and without holding up the start, over the window in front
    // (the drop window in the iconized mode): a box that is its window's
    // stays in front of it, however late the window manager carries out the
    // restore's raising and activating of the windows.
    if (Starting())
        return;
    QWidget* front = Globals::isIconized && IconizeWD::IsOpen() ? static_cast<QWidget*>(IconizeWD::Shared())
                                                                 : FrontDocumentWindow();
    for (const QString& warning : std::exchange(startWarnings_, {})) {
        // Titled by its message's first line, as every alert; it takes the
        // keys at once (Return answers it), whatever window the restore
        // activated last.
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), warning, QMessageBox::Ok, ModalParent(front));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        WindowShowing::TakeKeys(box);
    }
    // What the first window found wrong with the presets files as it read
    // them.
    PresetsAlertsOver::ShowHeld(front);
}

void MainApp::InstallQuitPaths()
{
    lastCloseQuits_ = true;
    // The end of the desktop session saves and quits; nothing is asked there.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        GuardedHandler("MainApp.CommitData", [this] { DoQuit(QuitCause::Environment); });
    });
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        GuardedHandler("MainApp.AboutToQuit", [this] { DoQuit(QuitCause::Environment); });
        Lifecycle::Program().End();
    });
    // Whatever window closes last (the drop window among them).
    connect(this, &QGuiApplication::lastWindowClosed, this, [this] {
        GuardedHandler("MainApp.LastWindowClosed", [this] { DoQuit(QuitCause::User); });
    });
    // The X server going away (the desktop session ends, a remote display
    // drops) ends the process from inside Qt: the session is saved first.
    X11Server::WhenConnectionBreaks([this] { SaveAsTheDisplayGoes(); });
    CatchQuitSignals();
    if (g_signalPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { OnTerminationSignal(); });
    }
}

void MainApp::CatchQuitSignals()
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = OnSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
}

void MainApp::ReleaseQuitSignals()
{
    if (g_signalPipe[0] < 0)
        return;
    for (const int signal : kQuitSignals)
        std::signal(signal, SIG_DFL);
    // A signal that came meanwhile ends the process as it would have.
    ::fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    const bool came = ::read(g_signalPipe[0], &byte, 1) == 1;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
    Lifecycle::EndRequestTaken();
    if (came)
        ::raise(byte);
}

void MainApp::OnTerminationSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
    // Answered now: the work that gave way may run in full again.
    Lifecycle::EndRequestTaken();
    GuardedHandler("MainApp.Terminate", [this, byte] {
        qWarning("Sivlo: %s received, saving and quitting", SignalName(byte));
        DoQuit(QuitCause::Environment);
    });
}

bool MainApp::IsLastVisibleWindow(const QWidget* closing) const
{
    for (QWidget* w : topLevelWidgets()) {
        if (w == closing || !w->isVisible())
            continue;
        // The document windows and the drop window keep the program running.
        if (qobject_cast<MainWindow*>(w) || w->inherits("IconizeWD"))
            return false;
    }
    return true;
}

bool MainApp::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the last visible window quits in order: the session is saved
    // while the window is still there, so it comes back at the next start.
    if (event->type() == QEvent::Close && lastCloseQuits_ && !IsQuitting()) {
        auto* window = qobject_cast<MainWindow*>(watched);
        if (window && window->isVisible() && IsLastVisibleWindow(window)) {
            const bool quitting = GuardedHandler("MainApp.LastWindowClose",
                                                 [this] { return DoQuit(QuitCause::User); }, false);
            if (!quitting) {
                event->ignore();
                return true;
            }
        }
    }
    return GuardedApplication::eventFilter(watched, event);
}

std::vector<MainWindow*> MainApp::StackingOrder() const
{
    std::vector<MainWindow*> order;
    std::unordered_set<const MainWindow*> listed;
    for (const QPointer<MainWindow>& w : frontOrder_)
        if (w && listed.insert(w.data()).second)
            order.push_back(w);
    for (const QPointer<MainWindow>& w : vettoreFinestre)
        if (w && listed.insert(w.data()).second)
            order.push_back(w);
    return order;
}

void MainApp::NoteFront(MainWindow* window)
{
    if (!window)
        return;
    awaitedFront_ = window;
    if (!watchingPresses_) {
        watchingPresses_ = true;
        WindowShowing::WatchUserPresses(this, [this](QWidget* widget) {
            GuardedHandler("MainApp.UserPressed", [&] { UserPressed(widget); });
        });
    }
    RecordFront(window);
}

void MainApp::RecordFront(MainWindow* window)
{
    std::erase_if(frontOrder_, [window](const QPointer<MainWindow>& w) { return w.isNull() || w == window; });
    frontOrder_.insert(frontOrder_.begin(), QPointer<MainWindow>(window));
    if (window->myMenu)
        Globals::FinestraSelezionata(window->myMenu);
}

void MainApp::DocumentActivated(MainWindow* window)
{
    // A window hidden by now (the iconized mode hides them all, and the
    // window manager activates each next one as the one before goes) is
    // not the user's front window.
    if (!window->isVisible() || Globals::isIconized)
        return;
    // The window system hands its events over in the order it made them:
    // an activation of another window that comes before the window the
    // program put in front is even on the screen was made before it (the
    // previous new window's, the one under a dialog that closed), and would
    // send text and commands to a window the user no longer sees in front.
    // Once the window is on the screen, another activation is the user's
    // (a click, Alt+Tab) or the window manager's choice, and counts.
    MainWindow* awaited = awaitedFront_;
    if (awaited && awaited != window && awaited->isVisible() && !awaited->isMinimized()
        && !(awaited->windowHandle() && awaited->windowHandle()->isExposed()))
        return;
    awaitedFront_ = nullptr;
    RecordFront(window);
}

void MainApp::UserPressed(QWidget* widget)
{
    MainWindow* awaited = awaitedFront_;
    if (!awaited || !widget || widget->window() == awaited)
        return;
    // The user works elsewhere (a window manager may refuse the program's
    // activation): the window system's active window is the front one again.
    awaitedFront_ = nullptr;
    if (auto* active = qobject_cast<MainWindow*>(activeWindow()))
        RecordFront(active);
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
        // In front and active, as the window manager shows it (one that
        // maps a window it does not focus stacks it under the focused one).
        WindowShowing::BringToFront(window);
        // The new window is the front one from now on: text and commands
        // that come before the window system has activated it go to it.
        NoteFront(window);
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
    connect(window, &MainWindow::Activated, this, [this](MainWindow* w) {
        GuardedHandler("MainWindow.Activate", [&] { DocumentActivated(w); });
    });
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

bool MainApp::IsQuitting() const
{
    return Lifecycle::Program().QuitBegun();
}

bool MainApp::QuitGoesAhead() const
{
    return Lifecycle::Program().QuitGoesAhead();
}

Globals::SaveResult MainApp::SaveForQuit()
{
    // An open Preferences window commits first, so that its values are the
    // ones saved; the save comes before any window closes, so the session
    // holds every open window.
    if (CommitOpenPreferences)
        CommitOpenPreferences();
    // One quit, one write of the settings file: the quick-replace fields
    // store their values now, in the order their windows close (the last
    // one's stay, as ever), and those closes write nothing while a quit has
    // begun.
    for (const QPointer<MainWindow>& window : vettoreFinestre) {
        if (window)
            AutoSaveCloser::Store(window);
    }
    return SaveAtQuit();
}

Globals::SaveResult MainApp::SaveAtQuit()
{
    ++quitSaves_;
    const QScopedValueRollback saving(savingAtQuit_, true);
    CFPreferencesMBS& prefs = prefSV ? *prefSV : CFPreferencesMBS::Shared();
    try {
        return Globals::SavePreferences(prefs, SessionWindows::Collect(*this));
    } catch (const std::exception& error) {
        // Memory running out on the save's way (the guard names it "Out of
        // memory"), or another failure: the save failed, and the user hears
        // of it as of any other failed save.
        return {false, error.what()};
    }
}

bool MainApp::DoQuit(QuitCause cause)
{
    Lifecycle& life = Lifecycle::Program();
    if (!life.BeginQuit()) {
        // The desktop ends the program while the user is asked what to do
        // about a save that failed: its word is final. The quit goes ahead,
        // the question closes, and the quit that asked it goes on to the end.
        if (cause == QuitCause::Environment && life.Now() == Lifecycle::State::Asking) {
            life.GoAhead();
            if (quitQuestion_)
                quitQuestion_->reject();
        }
        return true;
    }
    // Nobody is asked when the desktop ends the program.
    bool desktopEnds = cause == QuitCause::Environment;
    try {
        Globals::SaveResult saved = SaveForQuit();
        if (!saved && !desktopEnds) {
            const bool quitAnyway = AskUserToQuitWithoutSaving(Utf8ToQString(saved.error));
            if (life.QuitGoesAhead()) {
                // The session ended while the user was asked: whatever can
                // be saved now is (the disk may have room again).
                desktopEnds = true;
                saved = SaveAtQuit();
            } else if (!quitAnyway) {
                life.AbandonQuit();
                return false;
            }
        }
        if (!saved && desktopEnds) {
            // Nobody is there to ask: the desktop is ending the program.
            qWarning("Sivlo: the settings and the session could not be saved at quit: %s", saved.error.c_str());
        }
        // From here the quit goes ahead: every part hears it now (the calls
        // still waiting are refused, a restore stops), before any window
        // closes.
        life.GoAhead();
        if (Globals::isStatVisible && CloseStatisticsWindow)
            CloseStatisticsWindow();
        const std::vector<QPointer<MainWindow>> windows = vettoreFinestre;
        for (const QPointer<MainWindow>& window : windows) {
            if (window)
                window->close();
        }
        CloseSecondaryWindows();
        GuardedApplication::QuitApplication(0);
        return true;
    } catch (...) {
        if (desktopEnds || life.QuitGoesAhead()) {
            // The desktop is ending the program: it ends, whatever failed.
            qWarning("Sivlo: the quit failed on its way; the program ends all the same");
            life.GoAhead();
            GuardedApplication::QuitApplication(0);
            return true;
        }
        // A quit that failed on its way leaves the program running; the next
        // quit starts again from the beginning.
        life.AbandonQuit();
        qWarning("Sivlo: the quit failed on its way and was abandoned");
        return false;
    }
}

bool MainApp::AskUserToQuitWithoutSaving(const QString& error)
{
    if (AskQuitWithoutSaving)
        return AskQuitWithoutSaving(error);
    QMessageBox box(QMessageBox::Warning, applicationDisplayName(),
                    tr("Your settings and open windows could not be saved."), QMessageBox::NoButton,
                    ModalParent(activeWindow()));
    box.setInformativeText(error);
    QPushButton* quit = box.addButton(tr("Quit Without Saving"), QMessageBox::DestructiveRole);
    box.addButton(tr("Don't Quit"), QMessageBox::RejectRole);
    quitQuestion_ = &box;
    box.exec();
    return box.clickedButton() == quit;
}

void MainApp::showMessageBox(const QString& message, const QString& explanation, int icon, const QString& caption)
{
    Guarded("MainApp.showMessageBox", [&] {
        ShowModalAlert(activeWindow(), icon == 1 ? QMessageBox::Warning : QMessageBox::Information, message,
                       explanation, caption);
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
        WindowShowing::BringToFront(window);
        NoteFront(window);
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
            QPointer<QFileDialog> open(dialog);
            // The keys typed once the file is chosen are its window's, also
            // those that still reach the dialog (with its answer, before its
            // loop ends: they would change the name chosen) or the window
            // under it; the dialog goes once they are handed over.
            if (dialog->exec() == QDialog::Accepted && open && !dialog->selectedFiles().isEmpty())
                path = dialog->selectedFiles().constFirst();
            WindowShowing::HoldKeys(path.isEmpty() ? nullptr : open.data());
            if (path.isEmpty())
                delete open.data();
        }
        if (path.isEmpty())
            return true;  // cancelled
        OpenFileInNewDocument(std::filesystem::path(QFile::encodeName(path).toStdString()), true);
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

bool MainApp::_MenuPreferences_Action()
{
    return GuardedHandler("MainApp.MenuPreferences", [] {
        PreferencesWD* window = PreferencesWD::Shared();
        window->show();
        window->raise();
        window->activateWindow();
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
        // Every document window on the screen again (minimized ones too; not
        // those the iconized mode hides), in the order they stood, the front
        // one active.
        std::vector<MainWindow*> order = StackingOrder();
        std::erase_if(order, [](const MainWindow* window) { return !window->isVisible(); });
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
        if (app && app->MenuWDChecked)
            app->MenuWDChecked->SetChecked(false);
        entry->SetChecked(true);
        if (app)
            app->MenuWDChecked = entry;
    });
}

} // namespace Globals
