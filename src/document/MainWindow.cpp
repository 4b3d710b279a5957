// The document window's life: its making, part by part, and the events of
// the window itself (activation, resizing, closing).

#include "document/MainWindow.h"

#include "controls/FilterSelector.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/KeptSessionText.h"
#include "errors/GuardedHandler.h"
#include "menus/MainToolbar.h"
#include "menus/MenuItem.h"
#include "menus/ToolItem.h"
#include "menus/WindowMenu.h"
#include "panels/StatWD.h"
#include "platform/Lifecycle.h"
#include "platform/WindowControls.h"
#include "prefs/core/GlobalsSettings.h"
#include "splitter/SmartSplitter.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// The document windows made and not yet deleted (closed ones included).
std::size_t g_documentWindows = 0;

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    _CreateControls0();
    kept_ = std::make_unique<KeptSessionText>(*mainField_);
    lists_ = std::make_unique<FilterLists>(*mainField_, *commandsList_, *presetsList_, *presetsManager_);
    quickReplace_ = std::make_unique<QuickReplacePanel>(
        QuickReplacePanel::Surroundings{*controls_, *root_, *pages_, *splitter_, *commandsScroll_, *presetsScroll_,
                                        *mainField_, *this},
        firstGroup_);
    search_ = std::make_unique<WindowSearch>(*mainField_, *searchField_, *readOnlyTimer_);
    AddMenuHandlers();
    OpenControls();
    OpenTextFeatures();
    Event_Open();
    ++g_documentWindows;
}

MainWindow::~MainWindow()
{
    --g_documentWindows;
    if (!closed_)
        Event_Close();
}

// Each control opens in the order it was made, as the window is built.
void MainWindow::OpenControls()
{
    lists_->Open();
    MainFLD_Open();
    text_Open();
    CommandsFilterSelector_Open();
    PresetsFilterSelector_Open();
    OptionsTAB_Open();
    tabs_->Open();
    Toolbar_Open();
}

// ---- Window events ----------------------------------------------------------

void MainWindow::Event_Open()
{
    GuardedHandler("MainWindow.Open", [this] {
        quickReplace_->populateChangeTab();
        updatedPrefs();
        lists_->resetFilterUsageCount();
        opened_ = true;
    });
}

void MainWindow::Event_Activate()
{
    GuardedHandler("MainWindow.Activate", [this] {
        Globals::IsHidden = false;
        tabs_->Enable(true);
        if (tabs_->Value() == 0) {
            commandsList_->setEnabled(true);
            commandsList_->updateList();
        } else if (tabs_->Value() == 2) {
            presetsList_->setEnabled(true);
            presetsList_->updateList();
        }
        // The statistics window, when shown, measures the front window's text.
        StatWD::ActivatedWith(mainField_);
        emit Activated(this);
    });
}

void MainWindow::Event_Deactivate()
{
    GuardedHandler("MainWindow.Deactivate", [this] {
        tabs_->Enable(false);
        if (tabs_->Value() == 0) {
            commandsList_->setEnabled(false);
            commandsList_->updateList();
        } else if (tabs_->Value() == 2) {
            presetsList_->setEnabled(false);
            presetsList_->updateList();
        }
    });
}


void MainWindow::Event_Resizing()
{
    GuardedHandler("MainWindow.Resizing", [this] {
        splitter_->setMaxLimit(root_->width() - 25);
        splitter_->behave();
        manageDragPasteTextMessage();
        QRect field = controls_->Bounds(mainField_);
        field.setHeight(root_->height() - field.top());
        controls_->SetBounds(mainField_, field);
        if (!(controls_->Locks(mainField_) & ControlLock::Right))
            controls_->SetLocks(mainField_, controls_->Locks(mainField_) | ControlLock::Right);
        FollowPageScrollBars();
    });
}

void MainWindow::Event_Resized()
{
    GuardedHandler("MainWindow.Resized", [this] {
        splitter_->setMaxLimit(root_->width() - 25);
        splitter_->behave();
        manageDragPasteTextMessage();
        FollowPageScrollBars();
    });
}

// A list's bar whose range is 0 goes; otherwise it shows on its list's page.
void MainWindow::FollowPageScrollBars()
{
    const struct {
        QScrollBar* bar;
        int page;
    } rows[] = {{commandsScroll_, 0}, {presetsScroll_, 2}};
    for (const auto& row : rows) {
        if (row.bar->maximum() == 0)
            row.bar->hide();
        else if (pages_->currentIndex() == row.page)
            row.bar->show();
    }
}

bool MainWindow::Event_CancelClose(bool quitting)
{
    return GuardedHandler("MainWindow.CancelClose", [&] {
        if (!quitting)
            Globals::IsHidden = true;
        // Closing never asks: a window the user closes loses its text.
        return false;
    }, false);
}

void MainWindow::Event_Close()
{
    if (closed_)
        return;
    closed_ = true;
    GuardedHandler("MainWindow.Close", [this] {
        if (WindowMenu* entry = myMenu) {
            if (numeroFinestra == 0 && entry->Visible()) {
                // Entry 0 stays in the menu for the next first window.
                entry->SetVisible(false);
            } else if (numeroFinestra != 0) {
                if (MenuItem* menu = entry->ParentItem())
                    menu->Remove(entry);
            }
        }
        myMenu = nullptr;
        // The figures of a text that goes go with it.
        StatWD::DocumentClosing(mainField_);
        emit Closed(this);
    });
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        Event_Activate();
        break;
    case QEvent::WindowDeactivate:
        Event_Deactivate();
        break;
    case QEvent::Show:
        // The session's text for a window not shown before goes in now, so
        // that nobody sees the window without it.
        if (kept_ && kept_->KindKept() == KeptSessionText::Kind::Waiting)
            GuardedHandler("Globals.RestoreSession", [this] { PutKeptTextIn(); });
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A window that the quit closes is no closing of the user's.
    if (Event_CancelClose(Lifecycle::Program().QuitGoesAhead())) {
        event->ignore();
        return;
    }
    Event_Close();
    QMainWindow::closeEvent(event);
}

// Wires the text area, the toolbar and the Find panel to the window's parts;
// run once the controls have opened.
void MainWindow::OpenTextFeatures()
{
    GuardedHandler("MainWindow.OpenTextFeatures", [this] {
        connect(mainField_, &UndoableTextArea::Undone, this,
                [this](const UndoAttachmentRef& attachment) { lists_->MainFLD_Undone(attachment); });
        connect(mainField_, &UndoableTextArea::Redone, this,
                [this](const UndoAttachmentRef& attachment) { lists_->MainFLD_Redone(attachment); });
        connect(mainField_, &UndoableTextArea::ResetFilters, this, [this] { lists_->MainFLD_ResetFilters(); });
        connect(mainField_, &UndoableTextArea::AddToRecents, this, [this] { history_->MainFLD_AddToRecents(); });
        // Told once the refused edit's own event is over: a drop from
        // another program is not kept waiting by the alert, nor is a key
        // handler left inside a box.
        connect(mainField_, &SelectAllTextArea::LineTooLong, this, &MainWindow::MainFLD_LineTooLong,
                Qt::QueuedConnection);
        connect(mainField_, &SelectAllTextArea::LineNeedsMemory, this, &MainWindow::MainFLD_LineNeedsMemory,
                Qt::QueuedConnection);
        connect(mainField_, &SelectAllTextArea::TextNeedsMemory, this, &MainWindow::MainFLD_TextNeedsMemory,
                Qt::QueuedConnection);
        connect(toolbar_, &MainToolbar::Action, this,
                [this](MainToolbar*, ToolItem* item) { Toolbar_Action(item ? item->Name() : QString()); });
        connect(toolbar_, &MainToolbar::DropDownMenuAction, this, [this](MainToolbar*, ToolItem* item, MenuItem* chosen) {
            if (item && chosen && item->Name().compare(QStringLiteral("Action"), Qt::CaseInsensitive) == 0)
                Toolbar_DropDownMenuAction(chosen->Text());
        });

        // The Find & Replace panel acts on the document window that was in
        // front last, unless the application chose its target itself; never
        // on one that is hidden (the iconized mode, a session window not
        // shown yet): nobody would see what it changed.
        FrontWindow() = this;
        if (!FindWindow::TargetProvider())
            FindWindow::TargetProvider() = []() -> FindWindow::Target* {
                return FrontWindow() && FrontWindow()->isVisible() ? &FrontWindow()->Searching() : nullptr;
            };
        connect(this, &MainWindow::Activated, this, [this] { FrontWindow() = this; });

        history_ = std::make_unique<DocumentHistory>(*mainField_, *commandsList_, *toolbar_);
        // Counted, not looked for among every widget of the program: the
        // thousandth window opens as fast as the first.
        history_->Open(g_documentWindows > 0);
    });
}

QPointer<MainWindow>& MainWindow::FrontWindow()
{
    static QPointer<MainWindow> front;
    return front;
}
