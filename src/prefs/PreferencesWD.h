#pragma once

#include "menus/MenuHandlerTable.h"
#include "menus/MenuTarget.h"
#include "prefs/core/GlobalsPreferences.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AccKeyActionStaticText;
class OnlyNum;
class ProgressWheel;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolBar;
class ToolItem;
class WindowControls;

// The Preferences window: a toolbar of four page buttons over a page panel
// (0 Updates, 1 Text, 2 Time and Date, 3 General) of 38 controls, on a
// fixed 562 x 350 content area. There is no Cancel: every way of closing it
// commits what it shows into the settings, saves them once and gives every
// document window the chosen text font and size. The sound and iconize boxes
// act at the moment they change.
//
// At most one window exists (Shared); the application binds Hooks once.
class PreferencesWD : public QMainWindow, public MenuTarget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Saves the settings and the session (the application's save with
        // its open windows); a failed result when the file could not be
        // written. Null: the window writes the settings alone, leaving the
        // saved session as it is.
        std::function<Globals::SaveResult()> savePreferences;
        // Gives every open document window the settings' text font and size
        // (the application, through its list of windows). Null: there are no
        // document windows to change.
        std::function<void()> updateDocumentWindows;
        // Runs an update check; true when one ran. Null: there is no update
        // service, and the status line says so.
        std::function<bool()> checkForUpdates;
    };
    static Hooks& hooks();

    // The one Preferences window: the open one, or a new one, built, loaded
    // from the settings and shown.
    static PreferencesWD* Shared();
    // The open window, or null.
    static PreferencesWD* Existing();

    // For the application's quit, once it has begun: commits the open
    // window's controls into the settings as its close would (without
    // saving). While the quit goes on (platform/Lifecycle.h), a close of the
    // window commits but writes nothing, since the quit saves once for
    // everyone; once a quit is abandoned, closes write again. False when no
    // window is open.
    static bool CommitIfOpen();

    // The content area's size, the panel's height and the ten size rows.
    static constexpr int kWidth = 562;
    static constexpr int kHeight = 350;
    static constexpr int kPanelHeight = 353;
    static const std::vector<const char*>& SizeRows();
    // The four toolbar buttons' names, in toolbar order, and their pages.
    static const std::vector<const char*>& PageButtonNames();
    static int PageOfButton(const QString& name);

    ~PreferencesWD() override;

    // The controls (null for an index out of range).
    QToolBar* PrefToolbar() const { return toolbar_; }
    QStackedWidget* Panel() const { return panel_; }
    QLabel* LastCheckTEXT() const { return lastCheck_; }
    ProgressWheel* ChasingArrows1() const { return wheel_; }
    QCheckBox* AllowCHK() const { return allow_; }
    QLabel* text(int index) const;
    AccKeyActionStaticText* AccKeyTEXT(int index) const;
    QComboBox* FontsPOPUP() const { return fonts_; }
    QComboBox* SizePOPUP() const { return sizes_; }
    QWidget* PreviewRECT(int index) const;
    QLabel* PreviewTEXT(int index) const;
    QWidget* JustToGroup(int index) const;
    QRadioButton* DateFormatRADIO(int index) const;
    QRadioButton* TimeFormatRADIO(int index) const;
    QRadioButton* NewSessionRADIO(int index) const;
    QLineEdit* UndoLevelsFLD() const { return undoLevels_; }
    OnlyNum* ShiftSpacesFLD() const { return shiftSpaces_; }
    OnlyNum* ReplaceTabSpacesFLD() const { return replaceTabSpaces_; }
    QPushButton* CheckBTN() const { return check_; }
    QCheckBox* SoundEffectsCHK() const { return sound_; }
    QCheckBox* IconizeAtStartupCHK() const { return iconizeAtStartup_; }
    ToolItem* PageButton(int toolbarIndex) const;
    WindowControls* Controls() const { return controls_; }

    // The choice held for each radio group until the close commits it.
    std::int32_t DateFormatRADIOvalue = 0;
    std::int32_t NewSessionOpenWindowWithRADIOvalue = 0;
    std::int32_t TimeFormatRADIOvalue = 0;

    // The window's events, run by Qt's; public so that tests drive them as
    // the platform does.
    void Event_Activate();
    bool Event_CancelClose(bool quitting);
    void Event_Close();
    void RefreshControls();
    void UpdateTextPreview();
    bool _MenuFileClose_Action();

    // The update status line for a last check at `seconds` (since 1904, 0:
    // never), in the user's short time and date forms, the forms of the
    // window's date and time previews.
    static QString StatusLine(double seconds);

    // What a failed save at close says: its message; the explanation holds
    // the system's reason.
    static QString SaveFailedMessage();

    // MenuTarget.
    bool MenuHandler(const QString& itemName) override;
    void EnableMenuItems(MenuEnabling& menu) override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window as its close button does (committing and
    // saving what it shows), as it closes the desktop's dialogs.
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Placer;

    PreferencesWD();
    void Layout();
    // The controls, in their order (PreferencesWDLayout.cpp): the toolbar,
    // the page panel and each page's controls up to the undo levels'
    // caption, then the rest; then each page's keyboard order.
    void CreateControls();
    void _CreateControls0(const Placer& placer);
    void CreateUpdatesPage(const Placer& placer);
    void CreateTextPage(const Placer& placer);
    void CreateTimePage(const Placer& placer);
    void CreateGeneralPageTop(const Placer& placer);
    void _CreateControls1(const Placer& placer);
    void AddMenuHandlers();
    void Event_Open();
    void PrefToolbar_Open();
    void PrefToolbar_Action(ToolItem* item);
    void Panel_Change();
    void DateFormatRADIO_Action(int index);
    void TimeFormatRADIO_Action(int index);
    void NewSessionRADIO_Action(int index);
    void CheckBTN_Action();
    void SoundEffectsCHK_Action();
    void IconizeAtStartupCHK_Action();
    // Commits every control into its setting (the close's steps 1 to 5).
    void CommitControls();
    Globals::SaveResult Save();
    // Tells the user that the close could not save the settings.
    void ReportFailedSave(const std::string& error);
    void SetTabOrder();

    WindowControls* controls_ = nullptr;
    QWidget* root_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QActionGroup* pageButtons_ = nullptr;
    std::vector<ToolItem*> buttons_;
    QStackedWidget* panel_ = nullptr;
    QLabel* lastCheck_ = nullptr;
    ProgressWheel* wheel_ = nullptr;
    QCheckBox* allow_ = nullptr;
    QLabel* texts_[7] = {};
    AccKeyActionStaticText* accKeys_[5] = {};
    QComboBox* fonts_ = nullptr;
    QComboBox* sizes_ = nullptr;
    QWidget* previewRects_[3] = {};
    QLabel* previewTexts_[3] = {};
    QWidget* groups_[2] = {};
    QRadioButton* dateFormats_[3] = {};
    QRadioButton* timeFormats_[2] = {};
    QRadioButton* newSessions_[3] = {};
    QLineEdit* undoLevels_ = nullptr;
    OnlyNum* shiftSpaces_ = nullptr;
    OnlyNum* replaceTabSpaces_ = nullptr;
    QPushButton* check_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QCheckBox* iconizeAtStartup_ = nullptr;

    MenuHandlerTable handlers_;
    bool closed_ = false;
    // The close's two saves become one: CancelClose asks for it, Close writes.
    bool savePending_ = false;
};
