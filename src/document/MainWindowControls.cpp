// The document window's making: its content area, and its controls in the
// order they are made, a group at a time (the tab order and the window's list
// of controls follow that order).

#include "document/MainWindow.h"

#include "controls/FilterSelector.h"
#include "controls/GlobalsGraphics.h"
#include "controls/HideSelectionWhenUnfocused.h"
#include "controls/PresetsManager.h"
#include "controls/SpellChecker.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/Caption.h"
#include "document/ContentArea.h"
#include "errors/GuardedHandler.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "menus/SearchFieldToolbarItem.h"
#include "platform/WindowControls.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

namespace {

// These sizes are the content area's, without the menu bar and toolbar, whose heights
// FitContentArea adds. The fixed bounds given to the controls below are drawn up for 960 × 780, so
// changing a size here means revisiting them.
constexpr int kWidth = 960;
constexpr int kHeight = 780;
// The height may shrink by 20 from its opening value. The width has no such room, since kWidth is
// also the minimum width set in Layout.
constexpr int kMinHeight = 760;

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
    // Called from within paintEvent with a painter that ends with that call, so the function must
    // not keep a reference to it. Left unset, the canvas draws nothing of its own.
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
    // The names must agree with the object names set while the controls are made, and their order
    // with the order of the Add calls. Those from ChangeGROUP to ReplaceTEXT stand at the point
    // where CreateSidePanel calls MakeChangeGroup. Moving a creation step means moving its names
    // here.
    static const std::vector<const char*> order = {
        "Recents", "Cleaner", "MainPresetsManager", "MainFLD", "text", "RightPANEL", "FakeTabPANEL",
        "CommandsFilterSelector", "ChangeGROUP", "ChangeFromFLD", "WithTEXT", "ChangeToFLD",
        "WholeWordsOnlyCHECK", "RegExpCHECK", "MatchCaseCHECK", "ChangeSEPARATOR", "ChangeApplyBTN",
        "ReplaceTEXT", "PresetsFilterSelector", "OptionsTAB", "Toolbar", "MainFieldSide", "theSplitter",
        "CommandsSCROLL", "PresetsSCROLL", "SearchTB", "ReadOnlyOffFieldTimer", "UpdateStatsTimer"};
    return order;
}

// Shared by the content area's background and RightPANEL's painting, so that the panel shows no
// edge against the window.
const QColor MainWindow::kWindowGrey(0xF2, 0xF2, 0xF2);

// Must run before _CreateControls0: it makes root_, the parent of most visible controls, and
// controls_, with which they are all registered.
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
    // A plain child widget does not fill itself with its palette's window colour unless this is
    // set.
    root_->setAutoFillBackground(true);
    root_->setMinimumSize(kWidth, kMinHeight);
    root_->setMaximumSize(32000, 32000);
    setCentralWidget(root_);
    root_->resize(kWidth, kHeight);
    controls_ = new WindowControls(root_);
    // Resizes that happen while the window is still being built are ignored, since the handlers
    // would work on controls not yet made or placed. Once opened_ is set, each resize runs
    // Event_Resizing and then Event_Resized.
    root->resized = [this] {
        GuardedHandler("MainWindow.Resizing", [this] {
            if (!opened_)
                return;
            Event_Resizing();
            Event_Resized();
        });
    };
}

// The order of the calls matters beyond the tab order: later groups use what earlier ones made,
// ConnectControls needs every sender to exist, and FitContentArea reads the toolbar's height.
void MainWindow::_CreateControls0()
{
    const QFont system = Globals::SystemFont(QStringLiteral("System"));

    CreateNonVisuals();
    CreateTextArea();
    CreateSidePanel();
    CreateToolbar();
    CreateBarAndScrollBars();
    CreateSearchAndTimers();
    ConnectControls();
    FitContentArea();
}

// Recents, Cleaner and MainPresetsManager.
void MainWindow::CreateNonVisuals()
{
    recents_ = new NonVisual("Recents", this);
    controls_->Add(recents_, ControlKind::NonVisual, kNone);

    cleanerControl_ = new NonVisual("Cleaner", this);
    controls_->Add(cleanerControl_, ControlKind::NonVisual, kNone);

    presetsManager_ = new PresetsManager(this);
    presetsManager_->setObjectName(QStringLiteral("MainPresetsManager"));
    controls_->Add(presetsManager_, ControlKind::NonVisual, kNone);
}

// MainFLD and the hint over it (text).
void MainWindow::CreateTextArea()
{
    mainField_ = new UndoableTextArea(root_);
    mainField_->setObjectName(QStringLiteral("MainFLD"));
    // A starting font only; updatedPrefs replaces both family and size when it runs.
    mainField_->setFont(Globals::SystemFont(QStringLiteral("Geneva"), 12));
    mainField_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the text's width constant, so lines do not wrap anew when
    // the text grows past the visible height.
    mainField_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mainField_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The Tab key types a tab into the text instead of moving to the next control.
    mainField_->setTabChangesFocus(false);
    {
        // The colours are fixed, whatever the system's theme, and the white matches the
        // MainFieldSide strip, so that strip and text look like one sheet.
        QPalette p = mainField_->palette();
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Text, Qt::black);
        mainField_->setPalette(p);
    }
    controls_->Add(mainField_, ControlKind::TextArea, kLTRB, {true, true, false});
    controls_->SetBounds(mainField_, QRect(6, 0, 530, 780));
    new SpellChecker(mainField_);
    new HideSelectionWhenUnfocused(mainField_, HideSelectionWhenUnfocused::InactiveWindow::Shows);

    // As a child of the field the hint moves with it and is drawn above its text.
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
}

// RightPANEL, its pages (FakeTabPANEL), the two lists on them, the first
// quick-replace group and the tabs (OptionsTAB).
void MainWindow::CreateSidePanel()
{
    auto* panel = new Canvas(root_);
    panel->setObjectName(QStringLiteral("RightPANEL"));
    // The function is stored in the panel itself, so the captured pointer stays valid for as long
    // as it can be called.
    panel->paint = [panel](QPainter& g) {
        GuardedHandler("MainWindow.RightPANEL.Paint", [&] { g.fillRect(panel->rect(), kWindowGrey); });
    };
    rightPanel_ = panel;
    controls_->Add(rightPanel_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(rightPanel_, QRect(543, 0, 412, 780));

    pages_ = new QStackedWidget(rightPanel_);
    pages_->setObjectName(QStringLiteral("FakeTabPANEL"));
    controls_->Add(pages_, ControlKind::PagePanel, kTRB);
    // Bounds are given in the content area's coordinates, even for a control inside another one:
    // 543 is RightPANEL's own left edge, not an offset within it. The top of 34 is where the tabs
    // end, 6 + 28.
    controls_->SetBounds(pages_, QRect(543, 34, 410, 746));
    // The page index is a fixed meaning: 0 holds the commands list, 1 the quick-replace groups, 2
    // the presets list. TabNames below lists its tabs in the same order, so the two must be
    // changed together.
    for (int i = 0; i < 3; ++i) {
        QWidget* page = i == 1 ? QuickReplacePanel::MakePage() : new QWidget;
        page->setObjectName(QStringLiteral("FakeTabPANEL.page%1").arg(i));
        pages_->addWidget(page);
        // A stack sizes just the page it shows, so hidden pages are given their size by hand
        // before controls are placed on them. This needs the stack's own bounds to be set already.
        page->setGeometry(QRect(QPoint(0, 0), pages_->size()));
    }
    // Comes before ConnectControls, so choosing the first page does not run FakeTabPANEL_Change
    // while later controls are still missing.
    pages_->setCurrentIndex(0);

    commandsList_ = new FilterSelector(pages_->widget(0));
    commandsList_->setObjectName(QStringLiteral("CommandsFilterSelector"));
    controls_->Add(commandsList_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(commandsList_, QRect(546, 34, 396, 654));

    // Relies on page 1 having come from MakePage in the loop above.
    firstGroup_ = QuickReplacePanel::MakeChangeGroup(*controls_, *pages_, 0, true);

    presetsList_ = new FilterSelector(pages_->widget(2));
    presetsList_->setObjectName(QStringLiteral("PresetsFilterSelector"));
    controls_->Add(presetsList_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(presetsList_, QRect(547, 34, 394, 654));

    tabs_ = new VirtualTabs(rightPanel_);
    tabs_->setObjectName(QStringLiteral("OptionsTAB"));
    // One string carries all the tabs, with a carriage return between names, so a translated name
    // must not contain one.
    tabs_->TabNames = Caption(Locales::kMainWDActionsTAB()) + QLatin1Char('\r') + Caption(Locales::kMainWDReplaceTAB()) +
                      QLatin1Char('\r') + Caption(Locales::kMainWDPresetsTAB());
    tabs_->backgroundColor = QColor(0, 0, 0);
    controls_->Add(tabs_, ControlKind::Canvas, kLR);
    controls_->SetBounds(tabs_, QRect(543, 6, 410, 28));
}

void MainWindow::CreateToolbar()
{
    // Belongs to the main window rather than root_, since it stands outside the content area; that
    // is why FitContentArea adds its height separately.
    toolbar_ = new MainToolbar(this);
    toolbar_->setObjectName(QStringLiteral("Toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // The request stops at the toolbar. Otherwise it would reach the main window, whose standard
    // menu lets the user hide toolbars.
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    controls_->Add(toolbar_, ControlKind::NonVisual, kNone);
}

// The white strip left of the text (MainFieldSide), the bar between the text
// and the side panel (theSplitter) and the lists' scroll bars.
void MainWindow::CreateBarAndScrollBars()
{
    auto* side = new Canvas(root_);
    side->setObjectName(QStringLiteral("MainFieldSide"));
    side->paint = [side](QPainter& g) { g.fillRect(side->rect(), Qt::white); };
    fieldSide_ = side;
    controls_->Add(fieldSide_, ControlKind::Rectangle, kLTB);
    // Fills exactly the 6 points left free by the text field, which starts at 6.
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
    // Reaches from 534 to 544, over the field's last 2 points (it ends at 536) and the panel's
    // first one (it starts at 543). Being made after both, the bar lies above them and gets the
    // mouse there.
    controls_->SetBounds(splitter_, QRect(534, 0, 10, 780));

    // Both bars share one place, ending at the content area's right edge (945 + 15 = 960), and
    // both start hidden. The explicit hide() matters: without it they would appear along with the
    // window.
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
    // With a maximum of 0 this bar cannot move until its range is set. It reports values while the
    // slider is dragged, whereas the presets bar, made with live off, reports a drag's value on
    // release.
    commandsScroll_ = scrollBar("CommandsSCROLL", 0, true);
    // The presets bar stands directly on the window, over the commands bar,
    // so that each is shown and hidden by itself.
    presetsScroll_ = scrollBar("PresetsSCROLL", 100, false);
}

// The toolbar's search field (SearchTB) and the window's two timers.
void MainWindow::CreateSearchAndTimers()
{
    // Made and registered here, but it joins the toolbar only when Toolbar_Open appends it.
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

    // Neither timer is started here; making them only sets the period and the single run.
    readOnlyTimer_ = new QTimer(this);
    readOnlyTimer_->setObjectName(QStringLiteral("ReadOnlyOffFieldTimer"));
    readOnlyTimer_->setInterval(1000);
    readOnlyTimer_->setSingleShot(true);
    controls_->Add(readOnlyTimer_, ControlKind::NonVisual, kNone);

    statsTimer_ = new QTimer(this);
    statsTimer_->setObjectName(QStringLiteral("UpdateStatsTimer"));
    // For example, resets at 0, 100 and 300 ms give a single run at about 700 ms, so quick typing
    // does not recount the text at each key.
    statsTimer_->setInterval(400);
    // A reset runs it once, one period after the last reset.
    statsTimer_->setSingleShot(true);
    controls_->Add(statsTimer_, ControlKind::NonVisual, kNone);
}

// Runs after all the controls are made, so that values set during their making, such as the scroll
// bars' ranges, do not call handlers that use members still unset.
void MainWindow::ConnectControls()
{
    // The events the window answers.
    connect(mainField_, &SelectAllTextArea::TextChange, this, &MainWindow::MainFLD_TextChange);
    connect(mainField_, &SelectAllTextArea::SelChange, this, &MainWindow::MainFLD_SelChange);
    connect(tabs_, &VirtualTabs::Change, this, &MainWindow::OptionsTAB_Change);
    connect(pages_, &QStackedWidget::currentChanged, this, &MainWindow::FakeTabPANEL_Change);
    connect(splitter_, &SmartSplitter::Open, this, &MainWindow::theSplitter_Open);
    connect(splitter_, &SmartSplitter::Moved, this, &MainWindow::theSplitter_Moved);
    // The signal carries two numbers that the handler does not take, hence the lambda.
    connect(splitter_, &SmartSplitter::MouseUp, this, [this](int, int) { theSplitter_MouseUp(); });
    connect(splitter_, &SmartSplitter::Paint, this, &MainWindow::theSplitter_Paint);
    connect(commandsScroll_, &QScrollBar::valueChanged, this, &MainWindow::CommandsSCROLL_ValueChanged);
    connect(presetsScroll_, &QScrollBar::valueChanged, this, &MainWindow::PresetsSCROLL_ValueChanged);
    connect(statsTimer_, &QTimer::timeout, this, &MainWindow::UpdateStatsTimer_Action);
    // Only leaves a mark that the field now has another document; nothing is worked out at this
    // point.
    connect(&mainField_->ExactText(), &ExactTextDocument::DocumentSwitched, this, [this] { wholeTextNew_ = true; });
}

// Works in two passes: first a size guessed from the bars' size hints, then a correction by what
// the content area really got. If root_ comes out at 960 × 774, the difference is 0 × 6 and the
// window grows by 6.
void MainWindow::FitContentArea()
{
    // The window's size: its content area at 960 × 780.
    resize(kWidth, kHeight + menuBar()->sizeHint().height() + toolbar_->sizeHint().height());
    // Layouts are normally carried out later, from the event loop. Forcing it now makes
    // root_->size() below the real size and not the one from before the resize.
    if (layout())
        layout()->activate();
    const QSize off = QSize(kWidth, kHeight) - root_->size();
    // isNull() holds only when both differences are 0, so a difference in one direction alone is
    // still corrected, and a negative one makes the window smaller.
    if (!off.isNull()) {
        resize(size() + off);
        if (layout())
            layout()->activate();
    }
}
