#include "document/MainWindow.h"

#include "controls/AppearanceModule.h"
#include "controls/EditMenuSupport.h"
#include "controls/FilterSelector.h"
#include "controls/GlobalsGraphics.h"
#include "controls/HideSelectionWhenUnfocused.h"
#include "controls/PresetsManager.h"
#include "controls/SpellChecker.h"
#include "controls/TextActionListener.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/Caption.h"
#include "document/ContentArea.h"
#include "document/KeptSessionText.h"
#include "engine/Globals.h"
#include "engine/strings/StringMethods.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "menus/SearchFieldToolbarItem.h"
#include "menus/ToolItem.h"
#include "menus/WindowMenu.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "platform/Lifecycle.h"
#include "platform/Resources.h"
#include "platform/WindowControls.h"
#include "prefs/core/GlobalsSettings.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 780;
constexpr int kMinHeight = 760;
const QColor kWindowGrey(0xF2, 0xF2, 0xF2);
const QColor kHintGrey(0x99, 0x99, 0x99);

const ControlLocks kNone;
const ControlLocks kLR = ControlLock::Left | ControlLock::Right;
const ControlLocks kLTB = ControlLock::Left | ControlLock::Top | ControlLock::Bottom;
const ControlLocks kTRB = ControlLock::Top | ControlLock::Right | ControlLock::Bottom;
const ControlLocks kLTRB = ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom;

// A plain area painted by its owner.
class Canvas : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        if (paint)
            paint(g);
    }
};

// A non-visual control: a name in the window's list of controls.
class NonVisual : public QObject
{
public:
    NonVisual(const char* name, QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(name)); }
};

} // namespace

const std::vector<const char*>& MainWindow::ControlOrder()
{
    static const std::vector<const char*> order = {
        "Recents", "Cleaner", "MainPresetsManager", "MainFLD", "text", "RightPANEL", "FakeTabPANEL",
        "CommandsFilterSelector", "ChangeGROUP", "ChangeFromFLD", "WithTEXT", "ChangeToFLD",
        "WholeWordsOnlyCHECK", "RegExpCHECK", "MatchCaseCHECK", "ChangeSEPARATOR", "ChangeApplyBTN",
        "ReplaceTEXT", "PresetsFilterSelector", "OptionsTAB", "Toolbar", "MainFieldSide", "theSplitter",
        "CommandsSCROLL", "PresetsSCROLL", "SearchTB", "ReadOnlyOffFieldTimer", "UpdateStatsTimer"};
    return order;
}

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

// ---- Layout and controls ----------------------------------------------------

void MainWindow::Layout()
{
    setWindowTitle(Caption(Locales::kMainWDTITLE()));
    Menu::Shared()->SetMenuBarOf(this);
    auto* root = new ContentArea(this);
    root_ = root;
    root_->setObjectName(QStringLiteral("MainWindowContent"));
    QPalette palette = root_->palette();
    palette.setColor(QPalette::Window, kWindowGrey);
    root_->setPalette(palette);
    root_->setAutoFillBackground(true);
    root_->setMinimumSize(kWidth, kMinHeight);
    root_->setMaximumSize(32000, 32000);
    setCentralWidget(root_);
    root_->resize(kWidth, kHeight);
    controls_ = new WindowControls(root_);
    root->resized = [this] {
        GuardedHandler("MainWindow.Resizing", [this] {
            if (!opened_)
                return;
            Event_Resizing();
            Event_Resized();
        });
    };
}

void MainWindow::_CreateControls0()
{
    const QFont system = Globals::SystemFont(QStringLiteral("System"));

    recents_ = new NonVisual("Recents", this);
    controls_->Add(recents_, ControlKind::NonVisual, kNone);

    cleanerControl_ = new NonVisual("Cleaner", this);
    controls_->Add(cleanerControl_, ControlKind::NonVisual, kNone);

    presetsManager_ = new PresetsManager(this);
    presetsManager_->setObjectName(QStringLiteral("MainPresetsManager"));
    controls_->Add(presetsManager_, ControlKind::NonVisual, kNone);

    mainField_ = new UndoableTextArea(root_);
    mainField_->setObjectName(QStringLiteral("MainFLD"));
    mainField_->setFont(Globals::SystemFont(QStringLiteral("Geneva"), 12));
    mainField_->setFrameShape(QFrame::NoFrame);
    mainField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mainField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mainField_->setTabChangesFocus(false);
    {
        QPalette p = mainField_->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        mainField_->setPalette(p);
    }
    controls_->Add(mainField_, ControlKind::TextArea, kLTRB, {true, true, false});
    controls_->SetBounds(mainField_, QRect(6, 0, 530, 780));
    new SpellChecker(mainField_);
    new HideSelectionWhenUnfocused(mainField_);

    hint_ = new QLabel(Caption(Locales::kMainWDDragPasteTextModifyTEXT()), mainField_);
    hint_->setObjectName(QStringLiteral("text"));
    {
        QFont f = Globals::SystemFont(QStringLiteral("System"), 12);
        f.setBold(true);
        hint_->setFont(f);
    }
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setAutoFillBackground(false);
    // Clicks go through to the text under it.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    controls_->Add(hint_, ControlKind::Label, kNone);
    controls_->SetBounds(hint_, QRect(18, 161, 309, 20));

    auto* panel = new Canvas(root_);
    panel->setObjectName(QStringLiteral("RightPANEL"));
    panel->paint = [panel](QPainter& g) {
        GuardedHandler("MainWindow.RightPANEL.Paint", [&] { g.fillRect(panel->rect(), kWindowGrey); });
    };
    rightPanel_ = panel;
    controls_->Add(rightPanel_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(rightPanel_, QRect(543, 0, 412, 780));

    pages_ = new QStackedWidget(rightPanel_);
    pages_->setObjectName(QStringLiteral("FakeTabPANEL"));
    controls_->Add(pages_, ControlKind::PagePanel, kTRB);
    controls_->SetBounds(pages_, QRect(543, 34, 410, 746));
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("FakeTabPANEL.page%1").arg(i));
        pages_->addWidget(page);
        page->setGeometry(QRect(QPoint(0, 0), pages_->size()));
    }
    pages_->setCurrentIndex(0);

    commandsList_ = new FilterSelector(pages_->widget(0));
    commandsList_->setObjectName(QStringLiteral("CommandsFilterSelector"));
    controls_->Add(commandsList_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(commandsList_, QRect(546, 34, 396, 654));

    firstGroup_ = QuickReplacePanel::MakeChangeGroup(*controls_, *pages_, 0, true);

    presetsList_ = new FilterSelector(pages_->widget(2));
    presetsList_->setObjectName(QStringLiteral("PresetsFilterSelector"));
    controls_->Add(presetsList_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(presetsList_, QRect(547, 34, 394, 654));

    tabs_ = new VirtualTabs(rightPanel_);
    tabs_->setObjectName(QStringLiteral("OptionsTAB"));
    tabs_->TabNames = Caption(Locales::kMainWDActionsTAB()) + QLatin1Char('\r') + Caption(Locales::kMainWDReplaceTAB()) +
                      QLatin1Char('\r') + Caption(Locales::kMainWDPresetsTAB());
    tabs_->backgroundColor = QColor(0, 0, 0);
    controls_->Add(tabs_, ControlKind::Canvas, kLR);
    controls_->SetBounds(tabs_, QRect(543, 6, 410, 28));

    toolbar_ = new MainToolbar(this);
    toolbar_->setObjectName(QStringLiteral("Toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    controls_->Add(toolbar_, ControlKind::NonVisual, kNone);

    auto* side = new Canvas(root_);
    side->setObjectName(QStringLiteral("MainFieldSide"));
    side->paint = [side](QPainter& g) { g.fillRect(side->rect(), Qt::white); };
    fieldSide_ = side;
    controls_->Add(fieldSide_, ControlKind::Rectangle, kLTB);
    controls_->SetBounds(fieldSide_, QRect(0, 0, 6, 780));

    splitter_ = new SmartSplitter(root_);
    splitter_->setObjectName(QStringLiteral("theSplitter"));
    splitter_->MinLimitOffset = 337;
    splitter_->MinLimit = 0;
    splitter_->MaxLimitOffset = 0;
    splitter_->MaxLimit = 975;
    splitter_->StopAtMinOffset = true;
    splitter_->StopAtMaxOffset = false;
    splitter_->StayProportional = false;
    splitter_->showWarningsDialogs = false;
    splitter_->handleLarge = false;
    splitter_->handleDimple = false;
    splitter_->doNotAttachEmbeddedControls = false;
    splitter_->DisableLiveDrag = false;
    controls_->Add(splitter_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(splitter_, QRect(534, 0, 10, 780));

    auto scrollBar = [&](const char* name, int maximum, bool live) {
        auto* bar = new QScrollBar(Qt::Vertical, root_);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setRange(0, maximum);
        bar->setValue(0);
        bar->setSingleStep(1);
        bar->setPageStep(20);
        bar->setTracking(live);
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->hide();
        controls_->Add(bar, ControlKind::ScrollBar, kTRB);
        controls_->SetBounds(bar, QRect(945, 34, 15, 731));
        return bar;
    };
    commandsScroll_ = scrollBar("CommandsSCROLL", 0, true);
    // The presets bar stands directly on the window, over the commands bar,
    // so that each is shown and hidden by itself.
    presetsScroll_ = scrollBar("PresetsSCROLL", 100, false);

    searchField_ = new SearchFieldToolbarItem(this);
    searchField_->setObjectName(QStringLiteral("SearchTB"));
    searchField_->Constructor();
    searchField_->SetCaption(Caption(Locales::kMainWDQuickSearchTBBTN()));
    searchField_->SetText(QString());
    searchField_->SetDescriptiveText(QString());
    searchField_->SetSearchIcon(false);
    searchField_->SetCancelButton(false);
    searchField_->SetOverflowMenuItemEnabled(false);
    searchField_->SetEnabled(true);
    searchField_->SetHelpTag(QString());
    searchField_->SetMinWidth(100);
    searchField_->SetMaxWidth(200);
    controls_->Add(searchField_, ControlKind::NonVisual, kNone);

    readOnlyTimer_ = new QTimer(this);
    readOnlyTimer_->setObjectName(QStringLiteral("ReadOnlyOffFieldTimer"));
    readOnlyTimer_->setInterval(1000);
    readOnlyTimer_->setSingleShot(true);
    controls_->Add(readOnlyTimer_, ControlKind::NonVisual, kNone);

    statsTimer_ = new QTimer(this);
    statsTimer_->setObjectName(QStringLiteral("UpdateStatsTimer"));
    statsTimer_->setInterval(400);
    // A reset runs it once, one period after the last reset.
    statsTimer_->setSingleShot(true);
    controls_->Add(statsTimer_, ControlKind::NonVisual, kNone);

    // The events the window answers.
    connect(mainField_, &SelectAllTextArea::TextChange, this, &MainWindow::MainFLD_TextChange);
    connect(mainField_, &SelectAllTextArea::SelChange, this, &MainWindow::MainFLD_SelChange);
    connect(tabs_, &VirtualTabs::Change, this, &MainWindow::OptionsTAB_Change);
    connect(pages_, &QStackedWidget::currentChanged, this, &MainWindow::FakeTabPANEL_Change);
    connect(splitter_, &SmartSplitter::Open, this, &MainWindow::theSplitter_Open);
    connect(splitter_, &SmartSplitter::Moved, this, &MainWindow::theSplitter_Moved);
    connect(splitter_, &SmartSplitter::MouseUp, this, [this](int, int) { theSplitter_MouseUp(); });
    connect(splitter_, &SmartSplitter::Paint, this, &MainWindow::theSplitter_Paint);
    connect(commandsScroll_, &QScrollBar::valueChanged, this, &MainWindow::CommandsSCROLL_ValueChanged);
    connect(presetsScroll_, &QScrollBar::valueChanged, this, &MainWindow::PresetsSCROLL_ValueChanged);
    connect(statsTimer_, &QTimer::timeout, this, &MainWindow::UpdateStatsTimer_Action);
    connect(&mainField_->ExactText(), &ExactTextDocument::DocumentSwitched, this, [this] { wholeTextNew_ = true; });

    // The window's size: its content area at 960 × 780.
    resize(kWidth, kHeight + menuBar()->sizeHint().height() + toolbar_->sizeHint().height());
    if (layout())
        layout()->activate();
    const QSize off = QSize(kWidth, kHeight) - root_->size();
    if (!off.isNull()) {
        resize(size() + off);
        if (layout())
            layout()->activate();
    }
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

void MainWindow::EnableMenuItems(MenuEnabling& menu)
{
    GuardedHandler("MainWindow.EnableMenuItems", [&] {
        const bool selection = mainField_->SelLength() != 0;
        menu.SetEnabled(QStringLiteral("MenuEditFind"), true);
        menu.SetEnabled(QStringLiteral("MenuEditFindNext"), Search().HasSearch());
        menu.SetEnabled(QStringLiteral("MenuEditFindPrevious"), Search().HasSearch());
        menu.SetEnabled(QStringLiteral("MenuEditFindUseSelection"), selection);
        menu.SetEnabled(QStringLiteral("MenuEditFindScrollToSelection"), selection);
        ToolItem* back = toolbar_->Item(0);
        ToolItem* forward = toolbar_->Item(1);
        menu.SetEnabled(QStringLiteral("MenuHistoryBack"), back && back->Enabled());
        menu.SetEnabled(QStringLiteral("MenuHistoryForward"), forward && forward->Enabled());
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

// ---- Menus ------------------------------------------------------------------

void MainWindow::AddMenuHandlers()
{
    const struct {
        const char* name;
        std::function<bool()> handler;
    } rows[] = {
        {"MenuEditCopyAll", [this] { return _MenuEditCopyAll_Action(); }},
        {"MenuEditFindNext", [this] { return GuardedHandler("MainWindow.MenuEditFindNext", [this] { search_->findNext(true); return true; }, true); }},
        {"MenuEditFindPanel", [this] { return GuardedHandler("MainWindow.MenuEditFindPanel", [this] { openFindWindow({}); return true; }, true); }},
        {"MenuEditFindPrevious", [this] { return GuardedHandler("MainWindow.MenuEditFindPrevious", [this] { search_->findNext(false); return true; }, true); }},
        {"MenuEditFindScrollToSelection", [this] { return GuardedHandler("MainWindow.MenuEditFindScrollToSelection", [this] { EnsureVisibilityOfSelection(); return true; }, true); }},
        {"MenuEditFindUseSelection", [this] { return GuardedHandler("MainWindow.MenuEditFindUseSelection", [this] { openFindWindow(mainField_->SelText()); return true; }, true); }},
        {"MenuEditPasteOver", [this] { return _MenuEditPasteOver_Action(); }},
        {"MenuFileClose", [this] { return _MenuFileClose_Action(); }},
        {"MenuFilePageSetup", [this] { return _MenuFilePageSetup_Action(); }},
        {"MenuFilePrint", [this] { return _MenuFilePrint_Action(); }},
        {"MenuFileSaveAs", [this] { return _MenuFileSaveAs_Action(); }},
        {"MenuHistoryBack", [this] { return GuardedHandler("MainWindow.MenuHistoryBack", [this] { history_->Recents().goBack(); return true; }, true); }},
        {"MenuHistoryForward", [this] { return GuardedHandler("MainWindow.MenuHistoryForward", [this] { history_->Recents().goFwd(); return true; }, true); }},
        {"MENUEditFindQuick", [this] { return GuardedHandler("MainWindow.MENUEditFindQuick", [this] { searchField_->SetFocus(); return true; }, true); }},
        {"MenuViewBigger", [this] { return _MenuViewBigger_Action(); }},
        {"MenuViewSmaller", [this] { return _MenuViewSmaller_Action(); }},
        {"MenuViewDefault", [this] { return _MenuViewDefault_Action(); }},
    };
    for (const auto& row : rows)
        handlers_.AddMenuHandler(QString::fromLatin1(row.name), row.handler);
}

bool MainWindow::MenuHandler(const QString& itemName)
{
    return handlers_.Handle(itemName);
}

bool MainWindow::_MenuFileClose_Action()
{
    return GuardedHandler("MainWindow.MenuFileClose", [this] {
        Globals::IsHidden = true;
        close();
        return true;
    }, false);
}

bool MainWindow::_MenuViewBigger_Action()
{
    return GuardedHandler("MainWindow.MenuViewBigger", [this] {
        textSize_ += 1;
        ApplyTextSize();
        return true;
    }, false);
}

bool MainWindow::_MenuViewSmaller_Action()
{
    return GuardedHandler("MainWindow.MenuViewSmaller", [this] {
        textSize_ -= 1;
        ApplyTextSize();
        return true;
    }, false);
}

bool MainWindow::_MenuViewDefault_Action()
{
    return GuardedHandler("MainWindow.MenuViewDefault", [this] {
        textSize_ = Globals::MainWDTextSize > 0 ? Globals::MainWDTextSize
                                                : AppearanceModule::TBGetThemeSize(AppearanceModule::kThemeSystemFont, 12);
        ApplyTextSize();
        return true;
    }, false);
}

// The size goes on as asked (Bigger after Smaller comes back to the same
// size); the font shown never goes below 1 point, which Qt cannot draw.
void MainWindow::ApplyTextSize()
{
    QFont font = mainField_->font();
    font.setPointSizeF(std::max(1.0, textSize_));
    mainField_->setFont(font);
}

void MainWindow::updatedPrefs()
{
    GuardedHandler("MainWindow.updatedPrefs", [this] {
        // Before the settings are read the font and size are unset: the
        // theme's system font and size are their first-run values.
        const std::string family = !Globals::MainWDTextFont.empty()
                                       ? Globals::MainWDTextFont
                                       : AppearanceModule::TBGetThemeFont(AppearanceModule::kThemeSystemFont, "System");
        QFont font = Globals::SystemFont(Utf8ToQString(family));
        mainField_->setFont(font);
        textSize_ = Globals::MainWDTextSize > 0 ? Globals::MainWDTextSize
                                                : AppearanceModule::TBGetThemeSize(AppearanceModule::kThemeSystemFont, 12);
        ApplyTextSize();
    });
}

// ---- Statistics and iconizing -----------------------------------------------

void MainWindow::MainFLD_TextChange()
{
    GuardedHandler("MainWindow.MainFLD.TextChange", [this] {
        // A text of the window's own may take the place of a kept one.
        if (kept_)
            kept_->TextChanged();
        manageDragPasteTextMessage();
        const bool wholeTextNew = std::exchange(wholeTextNew_, false);
        if (!Globals::isStatVisible)
            return;
        // The 400 ms wait is for typing, which goes on: a whole new text (a
        // filter's result, its undo) is one command, and its count starts at
        // once, on the count's threads while the text is drawn, rather than
        // keeping the program busy 400 ms after the text showed. A text
        // counted before (an undo of a whole-text change) has its figures
        // there already.
        if (wholeTextNew || StatWD::HasFiguresOf(mainField_)) {
            statsTimer_->stop();
            UpdateStatsTimer_Action();
            return;
        }
        statsTimer_->start();
    });
}

void MainWindow::MainFLD_SelChange()
{
    GuardedHandler("MainWindow.MainFLD.SelChange", [this] {
        // A selection the user or the window changes forgets the match that
        // Find selected last, and restarts the caret's reading time.
        search_->forgetMatch();
        StatWD::SelectionChangedIn(mainField_);
        // Undo back to before the change that took the place of a kept
        // text: the window keeps it again, and one that can be shown goes in
        // once the Undo is over.
        if (kept_ && kept_->SelectionChanged() && isVisible())
            QTimer::singleShot(0, this, [this] {
                GuardedHandler("MainWindow.MainFLD.SelChange", [this] { PutKeptTextIn(); });
            });
    });
}

void MainWindow::UpdateStatsTimer_Action()
{
    GuardedHandler("MainWindow.UpdateStatsTimer.Action", [this] {
        // Only an open window is brought up to date: a timer never makes one.
        StatWD* stats = StatWD::Existing();
        if (!Globals::isStatVisible || !stats)
            return;
        if (!stats->theMainField())
            stats->SetMainField(mainField_);
        stats->UpdateStatsThreaded();
    });
}

void MainWindow::ShowHideStatWD()
{
    GuardedHandler("MainWindow.ShowHideStatWD", [this] { ToggleStatistics(mainField_); });
}

void MainWindow::Iconize()
{
    GuardedHandler("MainWindow.Iconize", [] { IconizeWD::Iconize(); });
}

void MainWindow::ToggleStatistics(UndoableTextArea* field)
{
    if (StatWD* open = StatWD::Existing(); open && Globals::isStatVisible) {
        // Its own closing clears Globals::isStatVisible.
        open->close();
        return;
    }
    StatWD* stats = StatWD::Shared();
    Globals::isStatVisible = true;
    stats->SetMainField(field);
    if (field)
        stats->UpdateStatsThreaded();
    else
        stats->ClearStats();
    stats->show();
    stats->raise();
}

// ---- The filter and preset lists --------------------------------------------

void MainWindow::CommandsFilterSelector_Open()
{
    GuardedHandler("MainWindow.CommandsFilterSelector.Open", [this] { FitListToPages(commandsList_, commandsScroll_); });
}

void MainWindow::PresetsFilterSelector_Open()
{
    GuardedHandler("MainWindow.PresetsFilterSelector.Open", [this] { FitListToPages(presetsList_, presetsScroll_); });
}

void MainWindow::FitListToPages(FilterSelector* list, QScrollBar* scroll)
{
    // A list is as tall as the side panel's pages, and scrolls by its bar.
    QRect r = controls_->Bounds(list);
    r.setHeight(controls_->Bounds(pages_).height());
    controls_->SetBounds(list, r);
    list->theScroll(scroll);
}

void MainWindow::CommandsSCROLL_ValueChanged()
{
    GuardedHandler("MainWindow.CommandsSCROLL.ValueChanged", [this] { commandsList_->scrolled(); });
}

void MainWindow::PresetsSCROLL_ValueChanged()
{
    GuardedHandler("MainWindow.PresetsSCROLL.ValueChanged", [this] { presetsList_->scrolled(); });
}

// ---- Tabs and pages ---------------------------------------------------------

void MainWindow::OptionsTAB_Open()
{
    GuardedHandler("MainWindow.OptionsTAB.Open", [this] {
        tabs_->TabNames = Caption(Locales::kMainWDActionsTAB()) + Utf8ToQString(Globals::cr) +
                          Caption(Locales::kMainWDReplaceTAB()) + Utf8ToQString(Globals::cr) +
                          Caption(Locales::kMainWDPresetsTAB());
        if (const QPixmap* picture = Resources::tabs())
            tabs_->pieces = picture->toImage();
        tabs_->backgroundColor = kWindowGrey;
    });
}

void MainWindow::OptionsTAB_Change()
{
    GuardedHandler("MainWindow.OptionsTAB.Change", [this] {
        // A page that goes while one of its fields has the focus would hand
        // it to whatever control comes next, a hidden one among them: the
        // keys go to the text instead.
        const QWidget* shown = pages_->currentWidget();
        const QWidget* focus = QApplication::focusWidget();
        if (tabs_->Value() != pages_->currentIndex() && shown && focus && shown->isAncestorOf(focus))
            mainField_->setFocus(Qt::OtherFocusReason);
        pages_->setCurrentIndex(tabs_->Value());
    });
}

void MainWindow::FakeTabPANEL_Change()
{
    GuardedHandler("MainWindow.FakeTabPANEL.Change", [this] {
        switch (pages_->currentIndex()) {
        case 0:
            splitter_->behave();
            if (commandsScroll_->maximum() != 0)
                commandsScroll_->show();
            presetsScroll_->hide();
            break;
        case 1:
            commandsScroll_->hide();
            presetsScroll_->hide();
            break;
        case 2:
            splitter_->behave();
            commandsScroll_->hide();
            if (presetsScroll_->maximum() != 0)
                presetsScroll_->show();
            break;
        default:
            break;
        }
    });
}

// ---- The splitter -----------------------------------------------------------

void MainWindow::theSplitter_Open()
{
    GuardedHandler("MainWindow.theSplitter.Open", [this] {
        splitter_->setHandleType(2);
        splitter_->doNotAttachEmbeddedControls = true;
        splitter_->attach(mainField_);
        splitter_->attach(rightPanel_);
        splitter_->attach(tabs_);
        for (QWidget* control : {static_cast<QWidget*>(pages_), static_cast<QWidget*>(commandsList_),
                                 static_cast<QWidget*>(presetsList_)}) {
            splitter_->attach(control);
            splitter_->setAttachedControlShouldResize(control, true);
            splitter_->setAttachedControlShouldMove(control, true);
        }
        for (int i = 0; i < 3; ++i) {
            if (QWidget* group = quickReplace_->ChangeGROUP(i))
                splitter_->attach(group);
        }
    });
}

void MainWindow::theSplitter_Paint(QPainter& g)
{
    GuardedHandler("MainWindow.theSplitter.Paint", [&] {
        g.setPen(kWindowGrey);
        g.drawLine(1, 0, 1, splitter_->height());
    });
}

void MainWindow::theSplitter_Moved(int distance)
{
    (void)distance;
    GuardedHandler("MainWindow.theSplitter.Moved", [&] {
        // The bar has resized the shown list already, and a list lays its
        // picture out for its new width itself: the list is fitted to the
        // width it has. Taking the move off the picture's width once more
        // would count it twice and leave names cut at the wrong edge.
        switch (pages_->currentIndex()) {
        case 0:
            FitListToItsWidth(commandsList_);
            break;
        case 1:
            for (int i = 0; i < 3; ++i)
                quickReplace_->resizeChangeGroup(i);
            break;
        case 2:
            FitListToItsWidth(presetsList_);
            break;
        default:
            break;
        }
        manageDragPasteTextMessage();
    });
}

void MainWindow::FitListToItsWidth(FilterSelector* list)
{
    list->resizeTo(controls_->Bounds(list).width(), list->height());
}

void MainWindow::theSplitter_MouseUp()
{
    GuardedHandler("MainWindow.theSplitter.MouseUp", [this] {
        theSplitterMouseUp(false);
        manageDragPasteTextMessage();
    });
}

void MainWindow::theSplitterMouseUp(bool force)
{
    GuardedHandler("MainWindow.theSplitterMouseUp", [&] {
        if (pages_->currentIndex() != 0 || force)
            FitListToItsWidth(commandsList_);
        for (int i = 0; i < 3; ++i)
            quickReplace_->resizeChangeGroup(i);
        if (pages_->currentIndex() != 2 || force)
            FitListToItsWidth(presetsList_);
    });
}

// ---- The hint over an empty text --------------------------------------------

void MainWindow::text_Open()
{
    GuardedHandler("MainWindow.text().Open", [this] {
        QPalette p = hint_->palette();
        p.setColor(QPalette::WindowText, kHintGrey);
        hint_->setPalette(p);
    });
}

void MainWindow::manageDragPasteTextMessage()
{
    GuardedHandler("MainWindow.manageDragPasteTextMessage", [this] {
        if (mainField_->TextLength() != 0) {
            if (!hint_->isHidden())
                hint_->hide();
            return;
        }
        // Measured in the label's own font, so that the whole hint shows.
        const int measured = hint_->fontMetrics().horizontalAdvance(hint_->text()) + 2;
        if (hint_->isHidden()) {
            hint_->show();
            lists_->ForgetMarks();
        }
        const QRect field = controls_->Bounds(mainField_);
        QRect label = controls_->Bounds(hint_);
        if (measured != label.width())
            label.setWidth(std::min(field.width() - 20, measured));
        label.moveLeft((field.width() - 16 - label.width()) / 2 + field.left());
        label.moveTop((field.height() - label.height()) / 2 + field.top() - 100);
        controls_->SetBounds(hint_, label);
    });
}

// ---- The toolbar -----------------------------------------------------------------

void MainWindow::Toolbar_Open()
{
    GuardedHandler("MainWindow.Toolbar.Open", [this] {
        searchField_->Append(toolbar_);
        actionMenu_ = std::make_unique<MenuItem>();
        actionMenu_->SetName(QStringLiteral("Action"));
        actionMenu_->SetText(Caption(Locales::kPrefWDActionGRP()));
        for (const std::string& text :
             {Locales::kMENUEditFixAll(), std::string("-"), Locales::kMENUSpecialInsertDate(),
              Locales::kMENUSpecialInsertTime(), Locales::kMENUSpecialInsertDateAndTime()}) {
            auto* entry = new MenuItem;
            entry->SetText(Utf8ToQString(text));
            entry->SetAutoEnable(true);
            entry->SetEnabled(true);
            actionMenu_->Append(entry);
        }
        actionButton_ = new ToolItem(toolbar_);
        actionButton_->SetStyle(ToolItem::MenuButton);
        actionButton_->SetCaption(Utf8ToQString(Locales::kPrefWDActionGRP()));
        if (const QPixmap* icon = Resources::ActionsPict())
            actionButton_->SetIcon(*icon);
        actionButton_->SetName(QStringLiteral("Action"));
        actionButton_->SetDropDownMenu(actionMenu_.get());
        toolbar_->Insert(9, actionButton_);
    });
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

// ---- The toolbar's buttons and its Action menu --------------------------------------

void MainWindow::Toolbar_Action(const QString& itemName)
{
    GuardedHandler("MainWindow.Toolbar.Action", [&] {
        const auto is = [&](const char* name) {
            return itemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("Back")) {
            history_->Recents().goBack();
        } else if (is("Forward")) {
            history_->Recents().goFwd();
        } else if (is("Paste")) {
            mainField_->doPaste();
            mainField_->viewport()->update();
        } else if (is("PasteOver")) {
            mainField_->selectAll();
            mainField_->doPaste(true);
            mainField_->viewport()->update();
        } else if (is("CopyAll")) {
            const std::string text = mainField_->Text();
            if (text.empty()) {
                if (hooks().beep)
                    hooks().beep();
                return;
            }
            EditMenuSupport::CopyToClipboard(Utf8ToQString(text));
            mainField_->doAddRecents();
        } else if (is("Find")) {
            openFindWindow({});
        } else if (is("NewWindow")) {
            if (MenuTarget* app = Menu::Shared()->ApplicationTarget())
                app->MenuHandler(QStringLiteral("MenuFileNewText"));
        } else if (is("Stats")) {
            ShowHideStatWD();
        } else if (is("Iconize")) {
            Iconize();
        } else if (is("CleanClipboard")) {
            // The window's own text is not touched; no text, no beep.
            IconizeWD::FixClipboardText(this);
        }
    });
}

void MainWindow::Toolbar_DropDownMenuAction(const QString& entryText)
{
    GuardedHandler("MainWindow.Toolbar.DropDownMenuAction", [&] {
        const std::string entry = QStringToUtf8(entryText);
        if (entry == Locales::kMENUEditFixAll()) {
            if (TextActionListener* fixAll = lists_->FixAllListener())
                fixAll->Action();
            return;
        }
        const std::string date = entry == Locales::kMENUSpecialInsertDate() || entry == Locales::kMENUSpecialInsertDateAndTime()
                                     ? StringMethods::getDateWithNthFormat(Globals::DateFormat)
                                     : std::string();
        const std::string time = entry == Locales::kMENUSpecialInsertTime() || entry == Locales::kMENUSpecialInsertDateAndTime()
                                     ? StringMethods::getTimeWithNthFormat(Globals::TimeFormat)
                                     : std::string();
        if (date.empty() && time.empty())
            return;
        InsertText(!date.empty() && !time.empty() ? date + " " + time : date + time);
    });
}

// One undo step of its own: neither merged into the typing before it nor
// continued by the typing after it.
void MainWindow::InsertText(const std::string& text)
{
    mainField_->ReplaceAsOneStep(mainField_->SelStart(), mainField_->SelLength(), text);
}
