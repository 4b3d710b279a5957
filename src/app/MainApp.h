#pragma once

#include "errors/GuardedApplication.h"
#include "menus/MenuHandlerTable.h"
#include "menus/MenuTarget.h"
#include "prefs/core/GlobalsPreferences.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CFPreferencesMBS;
class MainWindow;
class QMessageBox;
class WindowMenu;

// The running program: one object, reached through App(). It makes, numbers
// and lists the document windows, keeps the Window menu's check mark on the
// front one and answers the application's menu items.
class MainApp : public GuardedApplication, public MenuTarget
{
    Q_OBJECT

public:
    MainApp(int& argc, char** argv);
    ~MainApp() override;

    // The program's data folder (holds the preset files).
    QString SVFolder;
    // The preferences handle and the application id its calls pass.
    std::string IDPrefApp;
    CFPreferencesMBS* prefSV = nullptr;
    // The Window-menu entry with the check mark; its tag is the front
    // document window. Cleared by itself when the entry goes.
    QPointer<WindowMenu> MenuWDChecked;
    // The number of the document window made last.
    std::int32_t nrFinestra = 0;
    // Nothing sets it: Check for Updates stays enabled.
    bool UpdateCheckInProgress = false;
    // The open document windows in the order they were made. A closed window
    // leaves the list as it closes.
    std::vector<QPointer<MainWindow>> vettoreFinestre;

    // Registers the file types and binds the menu handlers (the start-up
    // chain's share before the first window).
    void _Startup();

    // The start-up, once, before the first user event: the program's folders,
    // the preferences handle, the first-run defaults (written and saved), the
    // filter registry, the settings with the last session's windows, the
    // Find item hidden, the update bridge, then the outside-events listener.
    // A failure is reported and the program quits when the report closes.
    void Event_Open();

    // The system version, from the injectable source (the old minimum when
    // none is set: Linux passes the gate); the gate refuses a version below
    // kMinimumOSVersion.
    static inline std::function<std::int32_t()> OSVersionSource;
    static constexpr std::int32_t kMinimumOSVersion = 0x1060;
    std::int32_t OSVersion();
    static bool VersionGateRefuses(std::int32_t version) { return version < kMinimumOSVersion; }
    // Set by the constructor when the gate refused: the program only quits.
    bool RefusedToStart() const { return refusedToStart_; }

    // The hooks other parts of the program fill; each does nothing until set.
    // Commits an open Preferences window before the quit saves.
    std::function<void()> CommitOpenPreferences;
    // Shows the statistics window and starts its counting (the settings say so).
    std::function<void()> ShowStatisticsWindow;
    // Closes the statistics window at quit, after the save.
    std::function<void()> CloseStatisticsWindow;
    // Enters the iconized mode through the first document window.
    std::function<void()> IconizeAtStartup;
    // Starts the listener of the outside entry points (last step of start-up).
    std::function<void()> StartEventsListener;
    // Asked when the save at quit failed and the user quit from the program:
    // true quits without saving, false stays. Null shows the question.
    std::function<bool(const QString& error)> AskQuitWithoutSaving;
    // The file the Open command loads, empty when cancelled. Null shows the
    // open dialog.
    std::function<QString()> ChooseFileToOpen;

    // Opens one new empty document window and shows it; the caller finds it
    // at the end of vettoreFinestre. None when the windows are at their
    // bound (RoomForWindows): the user is told so (TellWindowBound).
    void CreateNewDocument();
    // How many more document windows can open now: the most the program
    // has open at once (SavedSession::maxWindows, which is also the most a
    // session brings back) less those open and those a restore has still
    // to make. One request from outside opens at most this many of its
    // files.
    std::size_t RoomForWindows() const;
    // Tells the user that the windows are at their bound: `leftOut` files of
    // one request were not opened (0: the one window asked for was not
    // made). Said on standard error at once; the alert comes once the event
    // under way is over (a caller from outside has had its answer, and no
    // handler waits inside the box), one at a time.
    void TellWindowBound(std::size_t leftOut);
    // The steps every new or restored document window goes through: its side
    // panel laid out with the bar at `barPosition`; then its Window-menu
    // entry (entry 0 for the first window, a new entry otherwise), the check
    // mark (a later restored window leaves it to its activation), and its
    // place at the end of vettoreFinestre.
    void LayOutSidePanel(MainWindow* window, int barPosition);
    void Enlist(MainWindow* window, bool first, bool check = true);

    // Who asked for the quit: the user (File > Quit, closing the last
    // window) may be asked what to do when the save fails; the desktop (the
    // session ending, SIGTERM, SIGINT, SIGHUP) is not, and the failure is
    // logged; nor is the user who closed an error report with Quit, whose
    // quit is the desktop's kind.
    enum class QuitCause { User, Environment };
    // The one owner of every quit: quits once, whoever asks, and moves the
    // program's lifecycle (platform/Lifecycle.h) along. Saves the settings
    // and the session while every window is still open (the one write of
    // the settings file: nothing that closes after it writes again), closes
    // the statistics window, closes the document windows as a quit, then
    // leaves the event loop. A save that fails, for whatever reason (memory
    // running out among them), is a failed save: the user's quit asks
    // whether to quit without saving. False when the quit did not go ahead:
    // the user chose to stay after a failed save, or the user's quit failed
    // on its way; the program is then as it was before the quit. The
    // desktop's quit always ends the program: when it comes while the user
    // is asked about a failed save, the question closes and that quit goes
    // on (saving once more what it can); a failure on its way is logged and
    // the program ends all the same.
    void DoQuit() { DoQuit(QuitCause::User); }
    bool DoQuit(QuitCause cause);
    // A quit has begun (it may still ask the user), or has gone ahead.
    bool IsQuitting() const;
    bool QuitGoesAhead() const;
    // How many times a quit saved (tests and the log look at it).
    int QuitSaves() const { return quitSaves_; }

    // Every quit path of the running program runs DoQuit once: closing the
    // last visible document window, the desktop session ending, the end of
    // the event loop, SIGTERM, SIGINT and SIGHUP. (The error report's Quit
    // runs it from the start: the application object sets it up.) The X
    // server going away, which Qt answers by ending the process, saves as
    // DoQuit does (SaveAsTheDisplayGoes) as the process ends.
    void InstallQuitPaths();
    // Catches SIGTERM, SIGINT and SIGHUP from the first moment of the
    // process: each is kept until the event loop runs its quit (the
    // lifecycle's request to end is raised at once). Called first thing by
    // main, and by InstallQuitPaths.
    static void CatchQuitSignals();
    // A start that only hands its request over to the running program ends
    // on those signals as any process does; one that came already ends it
    // now.
    static void ReleaseQuitSignals();
    // The signals end the process again, and their pair is closed (the
    // application object goes).
    static void ForgetQuitSignals();

    // From the Open event until the session's windows are all there and the
    // start-up's last step runs: the calls from outside wait till then.
    bool Starting() const;

    // The document windows front first, for the Window menu, the saved
    // session and the text that comes from outside: the order of
    // WindowShowing's record (the window the program put in front last,
    // before the window manager has carried that out, or one the window
    // system activated after it), then the windows never in front in
    // creation order.
    std::vector<MainWindow*> StackingOrder() const;
    // A modal alert (icon 1: caution); an empty caption keeps the default
    // button's.
    void showMessageBox(const QString& message, const QString& explanation, int icon, const QString& caption);

    // MenuTarget.
    void EnableMenuItems(MenuEnabling& menu) override;
    bool MenuHandler(const QString& itemName) override;
    bool MenuIndexHandler(const QString& itemName, int index) override;

    // The Window menu's document entries.
    bool _MenuWindowSV_Action(int index);
    bool _MenuFileNewText_Action();
    bool _MenuFileQuit_Action();
    // Opens the Preferences window, or brings the open one to the front.
    bool _MenuPreferences_Action();
    // Asks the update bridge for a check; where none can run (the system's
    // package manager updates the program) says so, and records no check.
    bool _MenuFileCheckUpdates_Action();
    // The update alert; null shows it as a message box.
    std::function<void(const QString& message, const QString& explanation)> ShowUpdatesAlert;
    // The Help menu's web pages (MainAppHelp.cpp): the online manual and
    // support under the maker's site address, the site and its store.
    bool _MenuHelpOnlineManual_Action();
    bool _MenuHelpOnlineSupport_Action();
    bool _MenuHelpVisitKorvia_Action();
    bool _MenuHelpVisitKorviaStore_Action();
    // Opens `address` in the user's web browser. When none can be started,
    // an alert says so and shows the address where it can be selected and
    // copied.
    void OpenWebAddress(const QString& address);
    // Hands an address to the browser: true when one was started. Null asks
    // the desktop (QDesktopServices::openUrl).
    std::function<bool(const QUrl& address)> OpenUrl;
    bool _MenuWindowMinimize_Action();
    bool _MenuWindowZoom_Action();
    bool _MenuWindowBringAllToFront_Action();

    // The secondary windows (WindowBindings.cpp): binds the statistics
    // window, the drop window, the About box, the licence and
    // acknowledgements viewers and the presets lists' "Edit…" entries to the
    // program. Run once by _Startup, after the menu handlers are bound.
    void BindSecondaryWindows();
    bool _MenuWindowStat_Action();
    bool _MenuWindowIconize_Action();
    bool _AppleAboutSivlo_Action();
    bool _MenuHelpLicense_Action();
    bool _MenuHelpAcknowledgements_Action();
    // Shows the Find & Replace panel (made on first use) in front.
    bool _MenuWindowFindWindow_Action();
    // For the start-up when the settings ask for them: the statistics window
    // shown over the front window's text, and the iconized mode.
    void OpenStatisticsWindow();
    void IconizeAtStart();
    // At quit, after the settings are saved: the statistics window closes
    // (its computations stop) and so does the drop window.
    void CloseSecondaryWindows();
    // The front document window: the first of WindowShowing's record, else
    // the newest; null when none is open.
    MainWindow* FrontDocumentWindow() const;
    // Opens a text file in a new document window: its text one undoable
    // change (File > Open, files handed in from outside) or, not `undoable`,
    // a text with nothing to undo (the drop window). The file is read first:
    // a very large one only once the user agreed, so that a file declined,
    // or one that cannot be read (reported), opens nothing new. False when
    // no window was opened.
    bool OpenFileInNewDocument(const std::filesystem::path& file, bool undoable);
    // What the drop window opens for a text: a new document window with the
    // text as one undoable insertion.
    void OpenTextInNewDocument(const std::string& text);

    // The names bound to the application's handlers, in binding order.
    static const std::vector<const char*>& BoundItemNames();

protected:
    // On each document window (Enlist): closing the last visible one quits
    // through DoQuit, and stays open when that quit does not go ahead.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _ApplicationAddMenuHandlers();
    // A later document window's place: a step down and to the right of the
    // front document window (CascadedPlace), whole on a screen.
    void PlaceOverFrontDocument(MainWindow* window);
    void Forget(MainWindow* window);
    bool _MenuFileOpen_Action();
    void ShowStartWarning(const QString& warning);
    // The start-up's steps after the session's windows are all there; the
    // warnings gathered on the way are shown then, over the window in front.
    void FinishOpen();
    void ShowStartWarnings();
    // What a quit saves while every window is still open: an open
    // Preferences window commits first, the quick-replace fields store their
    // values, then SaveAtQuit.
    Globals::SaveResult SaveForQuit();
    // The quit's one save of the settings and the session; a failure of any
    // kind is a failed save.
    Globals::SaveResult SaveAtQuit();
    // The X server has gone and Qt is ending the process: the session is
    // saved as a quit saves it, from the texts the windows hold; nothing is
    // shown, closed or asked.
    void SaveAsTheDisplayGoes();
    // The question after a failed save at the user's quit: true quits
    // without saving.
    bool AskUserToQuitWithoutSaving(const QString& error);
    bool IsLastVisibleWindow(const QWidget* closing) const;
    void OnTerminationSignal();

    // The window in front changed (WindowShowing's record): a document
    // window is checked in the Window menu.
    void FrontChanged(QWidget* front);

    MenuHandlerTable handlers_;
    bool refusedToStart_ = false;
    bool lastCloseQuits_ = false;
    // The alert of the windows' bound is up.
    bool tellingWindowBound_ = false;
    int quitSaves_ = 0;
    // SaveAtQuit is under way.
    bool savingAtQuit_ = false;
    // The question of the quit under way, while it is up (null under a hook).
    QPointer<QMessageBox> quitQuestion_;
    std::vector<QString> startWarnings_;
    // How the error guard quit before this object set its own way.
    std::function<void(int)> previousQuitHandler_;
};

// The running application object; null before it is made and after it goes.
MainApp* App();

namespace Globals {
// Moves the Window menu's check mark to `entry` and records it in
// App()->MenuWDChecked. A missing entry is a failure.
void FinestraSelezionata(WindowMenu* entry);
} // namespace Globals
