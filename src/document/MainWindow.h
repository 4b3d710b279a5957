#pragma once

#include "controls/core/UndoItem.h"
#include "document/DocumentHistory.h"
#include "document/FilterLists.h"
#include "document/QuickReplacePanel.h"
#include "document/WindowHooks.h"
#include "document/WindowSearch.h"
#include "menus/MenuHandlerTable.h"
#include "menus/MenuTarget.h"

#include <QMainWindow>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AutoSaveEditField;
class AutoSavePropertyCheckBox;
class FilterSelector;
class FilterSelectorElement;
class KeptSessionText;
class MainToolbar;
class MenuItem;
class PresetsManager;
class QFrame;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTimer;
class SearchFieldToolbarItem;
class SmartSplitter;
class ToolItem;
class UndoableTextArea;
class VirtualTabs;
class WindowControls;
class WindowMenu;
struct SessionWindow;

// The document window: one text on the left, a bar, and on the right a side
// panel of three tabs (the filter list, three quick-replace groups, the preset
// list). Its content area is 960 × 780 when made; the menu bar and the toolbar
// lie outside it. Every control keeps its place and edge locks through the
// window's control registry, so tests and the program see the same layout.
//
// The window is the shell: its controls, events, menus, toolbar, bar, text
// size and life. Its features are parts of their own, each handed the
// controls it works with: the lists and what a press on them does
// (FilterLists), the quick-replace groups (QuickReplacePanel), find and quick
// search (WindowSearch) and the text history (DocumentHistory).
//
// The window is made hidden; MainApp.CreateNewDocument numbers it, lays out
// its side panel, gives it its Window-menu entry and shows it.
class MainWindow : public QMainWindow, public MenuTarget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's number and its Window-menu entry, set by its creator.
    std::int32_t numeroFinestra = 0;
    QPointer<WindowMenu> myMenu;
    // The title the window had when the last session was saved.
    QString titoloPrecedenteFinestra;

    // The controls, in the order they are made. A family member out of range
    // gives null.
    QObject* Recents() const { return recents_; }
    QObject* Cleaner() const { return cleanerControl_; }
    PresetsManager* MainPresetsManager() const { return presetsManager_; }
    UndoableTextArea* MainFLD() const { return mainField_; }
    QLabel* text(int index) const { return index == 0 ? hint_ : nullptr; }
    QWidget* RightPANEL() const { return rightPanel_; }
    QStackedWidget* FakeTabPANEL() const { return pages_; }
    FilterSelector* CommandsFilterSelector() const { return commandsList_; }
    FilterSelector* PresetsFilterSelector() const { return presetsList_; }
    VirtualTabs* OptionsTAB() const { return tabs_; }
    MainToolbar* Toolbar() const { return toolbar_; }
    QWidget* MainFieldSide() const { return fieldSide_; }
    SmartSplitter* theSplitter() const { return splitter_; }
    QScrollBar* CommandsSCROLL() const { return commandsScroll_; }
    QScrollBar* PresetsSCROLL() const { return presetsScroll_; }
    SearchFieldToolbarItem* SearchTB() const { return searchField_; }
    QTimer* ReadOnlyOffFieldTimer() const { return readOnlyTimer_; }
    QTimer* UpdateStatsTimer() const { return statsTimer_; }

    // The registry of the content area's controls (places, locks, pages).
    WindowControls* Controls() const { return controls_; }
    // The 28 controls' names in the order they were made ("text" for the
    // hint label, family members without their index).
    static const std::vector<const char*>& ControlOrder();

    // The window's parts.
    FilterLists& Lists() const { return *lists_; }
    QuickReplacePanel& QuickReplace() const { return *quickReplace_; }
    WindowSearch& Searching() const { return *search_; }
    RecentsManager* History() const { return history_ ? &history_->Recents() : nullptr; }

    // Operations that the application and the other windows call.
    void manageDragPasteTextMessage();
    void theSplitterMouseUp(bool force);
    void updatedPrefs();
    void ShowHideStatWD();
    void Iconize();
    // Closes the statistics window when it is shown; otherwise shows it
    // measuring `field` (zeros without one). The Statistics command of the
    // toolbar and of the Window menu.
    static void ToggleStatistics(UndoableTextArea* field);

    // The font size the View menu asked for last; the shown size is never
    // below 1 point.
    double RequestedTextSize() const { return textSize_; }

    // MenuTarget.
    void EnableMenuItems(MenuEnabling& menu) override;
    bool MenuHandler(const QString& itemName) override;

    // The events of the window's life, run by Qt's events; public so that
    // tests and the application drive them as the platform does.
    void Event_Activate();
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    void Event_Deactivate();
    void Event_Open();
    void Event_Resized();
    void Event_Resizing();

    bool _MenuFileClose_Action();
    bool _MenuViewBigger_Action();
    bool _MenuViewSmaller_Action();
    bool _MenuViewDefault_Action();

    // How the window speaks to the user; tests replace them.
    using Hooks = WindowHooks;
    static Hooks& hooks() { return WindowHooks::Current(); }

    // ---- The window's file ----

    // Puts the text of the file at `path` in place of the whole text (decoded
    // from its guessed encoding): one undoable change, or, not `undoable`,
    // a text with nothing to undo. A file that cannot be read gets the alert
    // and leaves the text as it was; a very large one is read only after the
    // user agreed.
    bool OpenTextIn(const QString& path, bool undoable = true);
    // The same for a file named by its bytes: a name that is not valid UTF-8
    // (an old file's Latin 1 name) does not survive a QString.
    bool OpenTextIn(const std::filesystem::path& file, bool undoable = true);
    // Reads a text file as every way of opening one does: a very large one
    // only once the user agreed, asked over `near`; one that cannot be read
    // reported over `near`, and so is one whose reading, in whatever
    // encoding, ran out of memory ("Out of memory") and one whose text a
    // window could not take (MemoryForText). Nothing when there is nothing
    // to open, so that a caller about to make a window for the file makes
    // none.
    static std::optional<std::string> ReadTextFile(QWidget* near, const std::filesystem::path& file);
    // Whether a window made for `text` could take it: false when the memory
    // to put it in cannot be had now (SelectAllTextArea::
    // ChangeMemoryAvailable). Then the "Out of memory" alert, its
    // explanation ending with `outcome`, comes over `near`'s window once the
    // event under way is over (a caller from outside has had its answer
    // by then), and standard error says so. Asked before the window is
    // made, so that a refusal leaves none behind.
    static bool MemoryForText(QWidget* near, std::string_view text, const QString& outcome);
    // Puts the text that ReadTextFile gave for `file` in place of the whole
    // text, as OpenTextIn does once it has read it.
    void PutFileText(const std::filesystem::path& file, std::string&& text, bool undoable);
    // Puts a text from outside into the window as one undoable change: in
    // place of the whole text, or, `append`ing, after the text and two of its
    // own line ends. False when it failed. Callers ask TakesTextFromOutside
    // first.
    bool placeText(const std::string& text, bool append);

    // ---- The session's text for the window ----

    // Puts the session's text for the window in place of its text, with its
    // selection and scroll position. A text the window cannot show (a line
    // too long to show, with an alert that says why; a text that stays in
    // its own file) is kept instead, the window left empty: see
    // KeptSessionText for what becomes of it.
    void PutSessionText(const SessionWindow& state);
    // Keeps the session's text for a window not shown yet, which goes in
    // once the window shows: nothing of it is laid out before.
    void KeepSessionText(const SessionWindow& state);
    // The session's text the window keeps without showing it (the window's
    // text as the session saves it), with its selection and scroll
    // position; null when the window shows its whole text.
    const SessionWindow* KeptText() const;
    // Readies the window for a text from outside (the text event, the
    // Services, the tray): a kept text that can be shown goes in first, so
    // that the change is one undo step on it. False when the window keeps a
    // text it cannot show: no text from outside takes that one's place, and
    // it goes to a window of its own.
    bool TakesTextFromOutside();
    // Writes the window's text to `path` (UTF-8 with its mark, atomically);
    // a failure gets the alert and leaves the previous file untouched.
    bool SaveTextIn(const QString& path);
    // What the user is to be told at start about saves that were cut short
    // while they wrote a file in place (AtomicFile::LeftSafeCopies): each
    // file and where its previous text is kept; empty when there are none.
    static QString InterruptedSaves();
    bool _MenuFileSaveAs_Action();
    // What the Save dialog offers, the first chosen at first; the application
    // sets it once its file types are known (none: every file).
    static QStringList& SaveDialogFilters();
    // The folder the Save dialog opens in: that of the window's file (the
    // one it opened or saved last), else LastUsedFolder.
    QString SaveFolder() const;
    // The folder the Open dialog opens in: the last one any window opened a
    // file from or saved one to, else the user's documents folder, else the
    // home folder (never the program's working folder).
    static QString LastUsedFolder();
    bool _MenuFilePageSetup_Action();
    bool _MenuFilePrint_Action();
    bool _MenuEditCopyAll_Action();
    bool _MenuEditPasteOver_Action();

    // Prints the whole text on `printer` as the text area shows it (its font),
    // from the top left of each page's printable area, with no header, footer
    // or page number. False, after the alert, when the printer fails.
    bool PrintText(QPrinter& printer);

    // ---- What the parts do, reached through the window ----

    std::int32_t FilterUsageCount(const FilterSelectorElement* element) const
    {
        return lists_->FilterUsageCount(element);
    }
    const DocumentSearch& Search() const { return search_->Search(); }
    void EnsureVisibilityOfSelection() { search_->EnsureVisibilityOfSelection(); }
    void openFindWindow(const std::string& text) { search_->openFindWindow(text); }
    void ReadOnlyOffFieldTimer_Action() { search_->ReadOnlyOffFieldTimer_Action(); }

    // The document window that was in front last (the Find panel's target).
    static QPointer<MainWindow>& FrontWindow();

    // The toolbar's buttons and its Action menu.
    void Toolbar_Action(const QString& itemName);
    void Toolbar_DropDownMenuAction(const QString& entryText);

signals:
    // The window became the front window (after its own activation steps).
    void Activated(MainWindow* window);
    // The window is closing; its Window-menu entry has been dealt with.
    void Closed(MainWindow* window);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The grey of the window's background, its side panel and its bar.
    static const QColor kWindowGrey;

    void Layout();
    // Makes the controls in the order of ControlOrder, a group at a time:
    // the tab order and the window's list of controls follow it.
    void _CreateControls0();
    void CreateNonVisuals();
    void CreateTextArea();
    void CreateSidePanel();
    void CreateToolbar();
    void CreateBarAndScrollBars();
    void CreateSearchAndTimers();
    void ConnectControls();
    // The window sized so that its content area is 960 × 780.
    void FitContentArea();
    void OpenControls();
    void OpenTextFeatures();
    void AddMenuHandlers();

    // Handlers of the controls' events.
    void MainFLD_TextChange();
    void MainFLD_SelChange();
    void text_Open();
    void MainFLD_Open();
    void MainFLD_DropObject(const QList<QUrl>& items);
    void MainFLD_LineTooLong(qint64 units);
    void MainFLD_LineNeedsMemory(qint64 units);
    void MainFLD_TextNeedsMemory(qint64 bytes);
    void menuPageSetup();
    void menuPrint();
    void FakeTabPANEL_Change();
    void CommandsFilterSelector_Open();
    void PresetsFilterSelector_Open();
    void FitListToPages(FilterSelector* list, QScrollBar* scroll);
    void FitListToItsWidth(FilterSelector* list);
    void OptionsTAB_Change();
    void OptionsTAB_Open();
    void Toolbar_Open();
    void theSplitter_MouseUp();
    void theSplitter_Moved(int distance);
    void theSplitter_Open();
    void theSplitter_Paint(QPainter& g);
    void CommandsSCROLL_ValueChanged();
    void PresetsSCROLL_ValueChanged();
    void UpdateStatsTimer_Action();

    void ApplyTextSize();
    // A kept text that can be shown goes in now.
    void PutKeptTextIn();
    void FollowPageScrollBars();
    void InsertText(const std::string& text);
    // The Save dialog; the file chosen, empty when cancelled.
    QString ChooseSaveFile();
    // The window's text now comes from, or went to, the file at `path`.
    void NoteFile(const QString& path);

    WindowControls* controls_ = nullptr;
    QWidget* root_ = nullptr;

    QObject* recents_ = nullptr;
    QObject* cleanerControl_ = nullptr;
    PresetsManager* presetsManager_ = nullptr;
    UndoableTextArea* mainField_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    FilterSelector* commandsList_ = nullptr;
    // Group 0 of the quick replace, made with the controls, until the panel
    // takes it over.
    QuickReplacePanel::ChangeGroup firstGroup_;
    FilterSelector* presetsList_ = nullptr;
    VirtualTabs* tabs_ = nullptr;
    MainToolbar* toolbar_ = nullptr;
    QWidget* fieldSide_ = nullptr;
    SmartSplitter* splitter_ = nullptr;
    QScrollBar* commandsScroll_ = nullptr;
    QScrollBar* presetsScroll_ = nullptr;
    SearchFieldToolbarItem* searchField_ = nullptr;
    QTimer* readOnlyTimer_ = nullptr;
    QTimer* statsTimer_ = nullptr;

    ToolItem* actionButton_ = nullptr;
    std::unique_ptr<MenuItem> actionMenu_;

    std::unique_ptr<FilterLists> lists_;
    std::unique_ptr<QuickReplacePanel> quickReplace_;
    std::unique_ptr<WindowSearch> search_;
    std::unique_ptr<DocumentHistory> history_;

    QString fileFolder_;
    std::unique_ptr<KeptSessionText> kept_;
    MenuHandlerTable handlers_;
    double textSize_ = 0;
    // The alert about a refused line or text is up: the refusals meanwhile
    // (a key held down) add none.
    bool tellingLineTooLong_ = false;
    // The text area was given a whole new document since its last change.
    bool wholeTextNew_ = false;
    bool closed_ = false;
    bool opened_ = false;
};
