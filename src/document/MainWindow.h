#pragma once

#include "controls/core/UndoItem.h"
#include "document/core/DocumentSearch.h"
#include "document/core/RecentsManager.h"
#include "engine/TextCleaner.h"
#include "menus/MenuHandlerTable.h"
#include "menus/MenuTarget.h"
#include "panels/FindWindow.h"

#include <QMainWindow>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AutoSaveEditField;
class AutoSavePropertyCheckBox;
class FilterSelector;
class FilterSelectorElement;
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
class TextActionListener;
class ToolItem;
class UndoableTextArea;
class VirtualTabs;
class WindowControls;
class WindowMenu;

// The document window: one text on the left, a bar, and on the right a side
// panel of three tabs (the filter list, three quick-replace groups, the preset
// list). Its content area is 960 × 780 when made; the menu bar and the toolbar
// lie outside it. Every control keeps its place and edge locks through the
// window's control registry, so tests and the program see the same layout.
//
// The window is made hidden; MainApp.CreateNewDocument numbers it, lays out
// its side panel, gives it its Window-menu entry and shows it.
class MainWindow : public QMainWindow, public MenuTarget, public FindWindow::Target
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Set by the application while it quits: a window closed then is no
    // closing of the user's.
    static inline bool appQuitting = false;

    // The window's number and its Window-menu entry, set by its creator.
    std::int32_t numeroFinestra = 0;
    QPointer<WindowMenu> myMenu;
    // The title the window had when the last session was saved.
    QString titoloPrecedenteFinestra;

    // The controls, in the order they are made. A family member out of range
    // gives null.
    QObject* Recents() const { return recents_; }
    TextCleaner* Cleaner() const { return cleaner_.get(); }
    PresetsManager* MainPresetsManager() const { return presetsManager_; }
    UndoableTextArea* MainFLD() const { return mainField_; }
    QLabel* text(int index) const { return index == 0 ? hint_ : nullptr; }
    QWidget* RightPANEL() const { return rightPanel_; }
    QStackedWidget* FakeTabPANEL() const { return pages_; }
    FilterSelector* CommandsFilterSelector() const { return commandsList_; }
    QWidget* ChangeGROUP(int index) const;
    AutoSaveEditField* ChangeFromFLD(int index) const;
    QLabel* WithTEXT(int index) const;
    AutoSaveEditField* ChangeToFLD(int index) const;
    AutoSavePropertyCheckBox* WholeWordsOnlyCHECK(int index) const;
    AutoSavePropertyCheckBox* RegExpCHECK(int index) const;
    AutoSavePropertyCheckBox* MatchCaseCHECK(int index) const;
    QFrame* ChangeSEPARATOR(int index) const;
    QPushButton* ChangeApplyBTN(int index) const;
    QLabel* ReplaceTEXT(int index) const;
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
    void resizeChangeGroup(int index);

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

    // The caption the case box shows for `room` pixels between its left edge
    // and the Apply button: the whole caption when it fits, else the longest
    // start of it that with "..." stays narrower than the room ("..." alone
    // when none does). `width` measures a text.
    static QString FitCaption(const QString& caption, int room, const std::function<int(const QString&)>& width);

    // ---- Filters, presets, quick replace, find and the text history ----

    // How the window speaks to the user; tests replace them.
    struct Hooks
    {
        std::function<void()> beep;
        std::function<void(QWidget* parent, const std::string& message, const std::string& explanation)> alert;
        // Asked before a file above TextFile::kAskAboveBytes is read; null asks
        // with a message box.
        std::function<bool(QWidget* parent, const QString& path)> confirmLargeFile;
        // The file Save As writes, empty when cancelled; null shows the save dialog.
        std::function<QString(QWidget* parent)> chooseSaveFile;
        // The page set-up and print dialogs on `printer`: true when the user
        // confirmed. Null shows Qt's dialogs.
        std::function<bool(QWidget* parent, QPrinter& printer)> pageSetupDialog;
        std::function<bool(QWidget* parent, QPrinter& printer)> printDialog;
    };
    static Hooks& hooks();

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
    // Puts a text from outside into the window as one undoable change: in
    // place of the whole text, or, `append`ing, after the text and two of its
    // own line ends. False when it failed.
    bool placeText(const std::string& text, bool append);
    // Writes the window's text to `path` (UTF-8 with its mark, atomically);
    // a failure gets the alert and leaves the previous file untouched.
    bool SaveTextIn(const QString& path);
    bool _MenuFileSaveAs_Action();
    // What the Save dialog offers, the first chosen at first; the application
    // sets it once its file types are known (none: every file).
    static QStringList& SaveDialogFilters();
    // The folder the Save dialog opens in: that of the window's file (the
    // one it opened or saved last), else the last one any window used,
    // else the user's documents folder.
    QString SaveFolder() const;
    bool _MenuFilePageSetup_Action();
    bool _MenuFilePrint_Action();
    bool _MenuEditCopyAll_Action();
    bool _MenuEditPasteOver_Action();

    // Prints the whole text on `printer` as the text area shows it (its font),
    // from the top left of each page's printable area, with no header, footer
    // or page number. False, after the alert, when the printer fails.
    bool PrintText(QPrinter& printer);

    // The cleaner's two events: the text to clean (the selection, or the
    // whole text) and putting the cleaned text back as one undo record that
    // carries the list element that made it.
    std::string Cleaner_BeforeCleaning();
    void Cleaner_CleaningDone(const std::string& text, FilterSelectorElement* element);

    // How many changes of `element` are applied to the text now.
    std::int32_t increaseFilterUsageCount(FilterSelectorElement* element);
    std::int32_t decreaseFilterUsageCount(FilterSelectorElement* element);
    void resetFilterUsageCount();
    std::int32_t FilterUsageCount(const FilterSelectorElement* element) const;

    // Quick replace: every match of group `index` in the whole text replaced
    // as one undo record; an unusable pattern shows the alert instead.
    void ChangeApplyBTN_Action(int index);

    // The window's search and the Find submenu.
    const DocumentSearch& Search() const { return search_; }
    void initSearch(const std::string& find, const std::string& replace, bool matchCase, bool isRegEx,
                    bool wholeWordsOnly);
    void findNext(bool forward) override;
    void replaceOne() override;
    void EnsureVisibilityOfSelection();
    void PutInsertionPointAtTheBeginOfText();
    void openFindWindow(const std::string& text);

    // FindWindow::Target.
    std::optional<FindFields> CurrentSearch() const override;
    void checkInitedSearch(const FindFields& fields) override;
    bool ReplaceAll(bool selectionOnly) override;

    // The quick-search field of the toolbar.
    void SearchTB_TextChanged();
    void SearchTB_Cancel();
    void SearchTB_TextAccepted();
    void SearchTB_GotFocus();
    void SearchTB_LostFocus();
    void ReadOnlyOffFieldTimer_Action();

    // The text history.
    RecentsManager* History() const { return history_.get(); }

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
    void resizeEvent(QResizeEvent* event) override;

private:
    // One quick-replace group's controls.
    struct ChangeGroup
    {
        QWidget* group = nullptr;
        AutoSaveEditField* from = nullptr;
        QLabel* with = nullptr;
        AutoSaveEditField* to = nullptr;
        AutoSavePropertyCheckBox* wholeWords = nullptr;
        AutoSavePropertyCheckBox* regExp = nullptr;
        AutoSavePropertyCheckBox* matchCase = nullptr;
        QFrame* separator = nullptr;
        QPushButton* apply = nullptr;
        QLabel* replace = nullptr;
    };

    void Layout();
    void _CreateControls0();
    void OpenControls();
    ChangeGroup MakeChangeGroup(int index, bool withSeparator);
    void AddMenuHandlers();

    // Handlers of the controls' events.
    void Cleaner_Open();
    void Cleaner_InitFilters();
    void MainPresetsManager_Open();
    void MainFLD_TextChange();
    void MainFLD_SelChange();
    void text_Open();
    void MainFLD_Open();
    void MainFLD_DropObject(const QList<QUrl>& items);
    void menuPageSetup();
    void menuPrint();
    void FakeTabPANEL_Change();
    void CommandsFilterSelector_Open();
    void PresetsFilterSelector_Open();
    void FitListToPages(FilterSelector* list, QScrollBar* scroll);
    void OptionsTAB_Change();
    void OptionsTAB_Open();
    void Toolbar_Open();
    void Toolbar_Action(ToolItem* item);
    void theSplitter_MouseUp();
    void theSplitter_Moved(int distance);
    void theSplitter_Open();
    void theSplitter_Paint(QPainter& g);
    void CommandsSCROLL_ValueChanged();
    void PresetsSCROLL_ValueChanged();
    void ChangeFromFLD_TextChange(int index);
    void RegExpCHECK_Action(int index);
    void UpdateStatsTimer_Action();

    void populateChangeTab();
    void CheckApplyChangeEnabled(int index);
    void ApplyTextSize();
    void FollowPageScrollBars();

    WindowControls* controls_ = nullptr;
    QWidget* root_ = nullptr;

    QObject* recents_ = nullptr;
    std::unique_ptr<TextCleaner> cleaner_;
    QObject* cleanerControl_ = nullptr;
    PresetsManager* presetsManager_ = nullptr;
    UndoableTextArea* mainField_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* rightPanel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    FilterSelector* commandsList_ = nullptr;
    template <class T>
    T* groupMember(int index, T* ChangeGroup::*member) const;
    std::vector<ChangeGroup> groups_;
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

    // Uses of each filter-list element now applied to the text.
    struct FilterUse
    {
        std::weak_ptr<FilterSelectorElement> element;
        std::int32_t count = 0;
    };
    std::map<const FilterSelectorElement*, FilterUse> filtersUsedTimes;
    std::shared_ptr<TextActionListener> FixAllListener;

    // The glue of the text history to this window.
    class RecentsGlue;
    void OpenTextFeatures();
    void MainFLD_Undone(const UndoAttachmentRef& attachment);
    void MainFLD_Redone(const UndoAttachmentRef& attachment);
    void MainFLD_ResetFilters();
    void MainFLD_AddToRecents();
    void InsertText(const std::string& text);
    std::shared_ptr<FilterSelectorElement> LiveElement(const FilterSelectorElement* element) const;

    DocumentSearch search_;
    std::unique_ptr<RecentsGlue> recentsGlue_;
    std::unique_ptr<RecentsManager> history_;
    // Set while the window itself changes the selection for a search, so that
    // the remembered match is not forgotten by its own selecting.
    bool keepMatch_ = false;

    // The Save dialog; the file chosen, empty when cancelled.
    QString ChooseSaveFile();
    // The window's text now comes from, or went to, the file at `path`.
    void NoteFile(const QString& path);

    QString fileFolder_;
    MenuHandlerTable handlers_;
    double textSize_ = 0;
    bool closed_ = false;
    bool opened_ = false;
};
