#pragma once

#include "errors/GuardedApplication.h"
#include "menus/MenuHandlerTable.h"
#include "menus/MenuTarget.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CFPreferencesMBS;
class MainWindow;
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

    // Opens one new empty document window and shows it; the caller finds it
    // at the end of vettoreFinestre.
    void CreateNewDocument();
    // The steps every new or restored document window goes through: its side
    // panel laid out with the bar at `barPosition`; then its Window-menu
    // entry (entry 0 for the first window, a new entry otherwise), the check
    // mark, and its place at the end of vettoreFinestre.
    void LayOutSidePanel(MainWindow* window, int barPosition);
    void Enlist(MainWindow* window, bool first);

    // Quits once: closes the document windows as a quit, then leaves the
    // event loop.
    void DoQuit();
    bool IsQuitting() const { return isQuitting; }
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
    // For the start-up when the settings ask for them: the statistics window
    // shown over the front window's text, and the iconized mode.
    void OpenStatisticsWindow();
    void IconizeAtStart();
    // At quit, after the settings are saved: the statistics window closes
    // (its computations stop) and so does the drop window.
    void CloseSecondaryWindows();
    // The front document window: the one checked in the Window menu, else
    // the newest; null when none is open.
    MainWindow* FrontDocumentWindow() const;
    // What the drop window opens: a new document window with the file's text
    // (an empty undo history) or with the text (one undoable insertion). A
    // file that cannot be read is reported and opens nothing.
    void OpenFileInNewDocument(const QString& path);
    void OpenTextInNewDocument(const std::string& text);

    // The names bound to the application's handlers, in binding order.
    static const std::vector<const char*>& BoundItemNames();

protected:
    bool isQuitting = false;

private:
    void _ApplicationAddMenuHandlers();
    void Forget(MainWindow* window);

    MenuHandlerTable handlers_;
};

// The running application object; null before it is made and after it goes.
MainApp* App();

namespace Globals {
// Moves the Window menu's check mark to `entry` and records it in
// App()->MenuWDChecked. A missing entry is a failure.
void FinestraSelezionata(WindowMenu* entry);
} // namespace Globals
