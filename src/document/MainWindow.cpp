#include "document/MainWindow.h"

#include "platform/Resources.h"
#include "controls/AutoSaveEditField.h"
#include "controls/AutoSavePropertyCheckBox.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/GlobalsGraphics.h"
#include "controls/PlainMessage.h"
#include "controls/SpellChecker.h"
#include "controls/TextActionListener.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "engine/Globals.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/GuardedHandler.h"
#include "errors/core/RuntimeException.h"
#include "menus/MainToolbar.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "menus/SearchFieldToolbarItem.h"
#include "menus/ToolItem.h"
#include "menus/WindowMenu.h"
#include "platform/WindowControls.h"
#include "prefs/core/GlobalsSettings.h"
#include "controls/PresetsManager.h"
#include "splitter/SmartSplitter.h"
#include "texts/Locales.h"
#include "controls/AppearanceModule.h"
#include "controls/EditMenuSupport.h"
#include "document/core/QuickReplace.h"
#include "document/core/TextPositions.h"
#include "engine/strings/StringMethods.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextLayout>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 780;
constexpr int kMinHeight = 760;
constexpr int kGroupGap = 5;
constexpr int kApplyFromRight = 31;
constexpr int kFieldsBeyondApply = 2;
const QColor kWindowGrey(0xF2, 0xF2, 0xF2);
const QColor kHintGrey(0x99, 0x99, 0x99);

const ControlLocks kNone;
const ControlLocks kL = ControlLock::Left;
const ControlLocks kR = ControlLock::Right;
const ControlLocks kLR = ControlLock::Left | ControlLock::Right;
const ControlLocks kLTB = ControlLock::Left | ControlLock::Top | ControlLock::Bottom;
const ControlLocks kTRB = ControlLock::Top | ControlLock::Right | ControlLock::Bottom;
const ControlLocks kLTRB = ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom;

// A localised text as a widget shows it: "&&" stands for one "&".
QString Q(const std::string& text)
{
    return QString::fromStdString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The window's content area. Its owner answers each change of its size after
// the registry has moved the controls.
class ContentArea : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }
};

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

// The text controls show their selection only while they have the focus.
class HideSelectionWhenUnfocused : public QObject
{
public:
    explicit HideSelectionWhenUnfocused(QWidget* control) : QObject(control), shown_(control->palette())
    {
        control->installEventFilter(this);
        Hide(control);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && event->type() == QEvent::FocusIn)
            Show(control);
        else if (control && event->type() == QEvent::FocusOut)
            Hide(control);
        return QObject::eventFilter(watched, event);
    }

private:
    void Show(QWidget* control)
    {
        QPalette p = control->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Highlight, shown_.color(group, QPalette::Highlight));
            p.setColor(group, QPalette::HighlightedText, shown_.color(group, QPalette::HighlightedText));
        }
        control->setPalette(p);
    }
    void Hide(QWidget* control)
    {
        QPalette p = control->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Highlight, p.color(group, QPalette::Base));
            p.setColor(group, QPalette::HighlightedText, p.color(group, QPalette::Text));
        }
        control->setPalette(p);
    }

    QPalette shown_;
};

// A non-visual control: a name in the window's list of controls.
class NonVisual : public QObject
{
public:
    NonVisual(const char* name, QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(name)); }
};

struct FilterRow
{
    const char* id;  // null: the window's own "Fix all"
};

struct SectionRow
{
    std::string (*title)(std::string_view);
    std::vector<const char*> ids;
};

const std::vector<SectionRow>& FilterSections()
{
    static const std::vector<SectionRow> sections = {
        {&Locales::kMainWDQuickCleanSECTION, {nullptr}},
        {&Locales::kMainWDFixSECTION,
         {"TFFixParagraphs", "TFFixSpaces", "CTFReplaceTabsWithSpaces", "CTFReplaceSpacesWithTabs",
          "TFRemoveQuotingCharacters", "TFAddQuotingCharacters", "TFRemoveReturns", "TFRemoveMultiReturns"}},
        {&Locales::kMainWDTransformSECTION,
         {"TFConvertSmartQuotes", "TFConvertStraightQuotes", "CTFShiftTextRight", "CTFShiftTextLeft",
          "TFSortLinesAsc", "TFSortLinesDesc", "TFRemoveDuplicateLines"}},
        {&Locales::kMainWDTextCaseSECTION,
         {"TFCapitalizeSentences", "TFCapitalizeWords", "TFUppercase", "TFLowercase", "TFrAndOMCasE"}},
        {&Locales::kMainWDConvertSECTION,
         {"TFConvertLineBreaksCR", "TFConvertLineBreaksLF", "TFConvertLineBreaksCRLF", "TFRot13", "TFToEllipsis",
          "TFFromEllipsis", "TFEncodingMac2Win", "TFEncodingWin2Mac", "TFStripNonAscii"}},
        {&Locales::kMainWDReverseSECTION, {"TFReverseChar", "TFReverseEachWord", "TFReverseWords"}},
        {&Locales::kMainWDFunSECTION, {"TFupsideDown", "TFMirror"}},
    };
    return sections;
}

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

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    _CreateControls0();
    AddMenuHandlers();
    OpenControls();
    OpenTextFeatures();
    Event_Open();
}

MainWindow::~MainWindow()
{
    if (!closed_)
        Event_Close();
}

// ---- Layout and controls ----------------------------------------------------

void MainWindow::Layout()
{
    setWindowTitle(Q(Locales::kMainWDTITLE()));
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

MainWindow::ChangeGroup MainWindow::MakeChangeGroup(int index, bool withSeparator)
{
    ChangeGroup g;
    const QFont system = Globals::SystemFont(QStringLiteral("System"));
    const QFont system12 = Globals::SystemFont(QStringLiteral("System"), 12);
    QWidget* page = pages_->widget(1);
    auto* group = new QWidget(page);
    group->setObjectName(QStringLiteral("ChangeGROUP"));
    g.group = group;
    controls_->Add(group, ControlKind::Canvas, kLR);
    controls_->SetBounds(group, QRect(550, 39, 387, 189));

    auto field = [&](const char* name, QRect bounds, ControlLocks locks) {
        auto* f = new AutoSaveEditField(QString::fromLatin1(name), index, group);
        f->setFont(system12);
        f->setFrameShape(QFrame::StyledPanel);
        f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f->setTabChangesFocus(true);
        f->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        controls_->Add(f, ControlKind::TextArea, locks, {true, false, false});
        controls_->SetBounds(f, bounds);
        new SpellChecker(f);
        new HideSelectionWhenUnfocused(f);
        return f;
    };
    auto label = [&](const char* name, const std::string& caption, QRect bounds) {
        auto* l = new QLabel(Q(caption), group);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(system);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        controls_->Add(l, ControlKind::Label, kNone);
        controls_->SetBounds(l, bounds);
        return l;
    };
    auto check = [&](const char* name, const std::string& caption, QRect bounds) {
        auto* c = new AutoSavePropertyCheckBox(QString::fromLatin1(name), index, Q(caption), group);
        c->setFont(system);
        controls_->Add(c, ControlKind::CheckBox, kL);
        controls_->SetBounds(c, bounds);
        return c;
    };

    g.from = field("ChangeFromFLD", QRect(642, 46, 140, 34), kL);
    g.with = label("WithTEXT", Locales::kMainWDWithTEXT(), QRect(561, 91, 74, 21));
    g.to = field("ChangeToFLD", QRect(642, 91, 140, 34), kNone);
    g.wholeWords = check("WholeWordsOnlyCHECK", Locales::kMainWDWholeWordsOnlyCHECK(), QRect(561, 134, 184, 20));
    g.regExp = check("RegExpCHECK", Locales::kMainWDRegExpCHECK(), QRect(561, 173, 184, 20));
    g.matchCase = check("MatchCaseCHECK", Locales::kMainWDMatchCaseCHECK(), QRect(561, 154, 155, 20));
    if (withSeparator) {
        auto* line = new QFrame(group);
        line->setObjectName(QStringLiteral("ChangeSEPARATOR"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        controls_->Add(line, ControlKind::Separator, kLR);
        controls_->SetBounds(line, QRect(558, 223, 370, 4));
        g.separator = line;
    }
    auto* apply = new QPushButton(Q(Locales::kMainWDReplaceApplyBTN()), group);
    apply->setObjectName(QStringLiteral("ChangeApplyBTN"));
    apply->setFont(system);
    apply->setEnabled(false);
    apply->setAutoDefault(false);
    controls_->Add(apply, ControlKind::PushButton, kR);
    controls_->SetBounds(apply, QRect(849, 194, 72, 20));
    g.apply = apply;
    g.replace = label("ReplaceTEXT", Locales::kMainWDReplaceTEXT(), QRect(561, 46, 74, 21));

    // Within a group the focus goes from the fields through the boxes, in
    // the order they are shown, to Apply.
    QWidget::setTabOrder(g.from, g.to);
    QWidget::setTabOrder(g.to, g.wholeWords);
    QWidget::setTabOrder(g.wholeWords, g.matchCase);
    QWidget::setTabOrder(g.matchCase, g.regExp);
    QWidget::setTabOrder(g.regExp, g.apply);

    connect(g.from, &SelectAllTextArea::TextChange, this,
            [this, index] { ChangeFromFLD_TextChange(index); });
    connect(g.regExp, &QCheckBox::toggled, this, [this, index] { RegExpCHECK_Action(index); });
    // The pointer over a field shows the text cursor: the fields' own.
    g.from->viewport()->setCursor(Qt::IBeamCursor);
    g.to->viewport()->setCursor(Qt::IBeamCursor);
    return g;
}

void MainWindow::_CreateControls0()
{
    const QFont system = Globals::SystemFont(QStringLiteral("System"));

    recents_ = new NonVisual("Recents", this);
    controls_->Add(recents_, ControlKind::NonVisual, kNone);

    cleaner_ = std::make_unique<TextCleaner>();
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

    hint_ = new QLabel(Q(Locales::kMainWDDragPasteTextModifyTEXT()), mainField_);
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

    groups_.push_back(MakeChangeGroup(0, true));

    presetsList_ = new FilterSelector(pages_->widget(2));
    presetsList_->setObjectName(QStringLiteral("PresetsFilterSelector"));
    controls_->Add(presetsList_, ControlKind::Canvas, kTRB);
    controls_->SetBounds(presetsList_, QRect(547, 34, 394, 654));

    tabs_ = new VirtualTabs(rightPanel_);
    tabs_->setObjectName(QStringLiteral("OptionsTAB"));
    tabs_->TabNames = Q(Locales::kMainWDActionsTAB()) + QLatin1Char('\r') + Q(Locales::kMainWDReplaceTAB()) +
                      QLatin1Char('\r') + Q(Locales::kMainWDPresetsTAB());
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
    searchField_->SetCaption(Q(Locales::kMainWDQuickSearchTBBTN()));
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

    // The focus goes from the text to the side panel's fields.
    QWidget::setTabOrder(mainField_, groups_[0].from);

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
    GuardedHandler("MainWindow.Cleaner.Open", [this] {
        cleaner_->Open = [this] { Cleaner_Open(); };
        cleaner_->InitFilters = [this] { Cleaner_InitFilters(); };
        cleaner_->Event_Open();
    });
    GuardedHandler("MainWindow.MainPresetsManager.Open", [this] {
        MainPresetsManager_Open();
        presetsManager_->Open();
    });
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
        populateChangeTab();
        updatedPrefs();
        filtersUsedTimes.clear();
        // The cleaner leaves its window unset for document windows: the
        // window reaches it through its handlers.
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
        menu.SetEnabled(QStringLiteral("MenuEditFindNext"), search_.HasSearch());
        menu.SetEnabled(QStringLiteral("MenuEditFindPrevious"), search_.HasSearch());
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
    default:
        break;
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (Event_CancelClose(appQuitting)) {
        event->ignore();
        return;
    }
    Event_Close();
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}

// ---- Menus ------------------------------------------------------------------

void MainWindow::AddMenuHandlers()
{
    const struct {
        const char* name;
        std::function<bool()> handler;
    } rows[] = {
        {"MenuEditCopyAll", [this] { return _MenuEditCopyAll_Action(); }},
        {"MenuEditFindNext", [this] { return GuardedHandler("MainWindow.MenuEditFindNext", [this] { findNext(true); return true; }, true); }},
        {"MenuEditFindPanel", [this] { return GuardedHandler("MainWindow.MenuEditFindPanel", [this] { openFindWindow({}); return true; }, true); }},
        {"MenuEditFindPrevious", [this] { return GuardedHandler("MainWindow.MenuEditFindPrevious", [this] { findNext(false); return true; }, true); }},
        {"MenuEditFindScrollToSelection", [this] { return GuardedHandler("MainWindow.MenuEditFindScrollToSelection", [this] { EnsureVisibilityOfSelection(); return true; }, true); }},
        {"MenuEditFindUseSelection", [this] { return GuardedHandler("MainWindow.MenuEditFindUseSelection", [this] { openFindWindow(mainField_->SelText()); return true; }, true); }},
        {"MenuEditPasteOver", [this] { return _MenuEditPasteOver_Action(); }},
        {"MenuFileClose", [this] { return _MenuFileClose_Action(); }},
        {"MenuFilePageSetup", [this] { return _MenuFilePageSetup_Action(); }},
        {"MenuFilePrint", [this] { return _MenuFilePrint_Action(); }},
        {"MenuFileSaveAs", [this] { return _MenuFileSaveAs_Action(); }},
        {"MenuHistoryBack", [this] { return GuardedHandler("MainWindow.MenuHistoryBack", [this] { if (history_) history_->goBack(); return true; }, true); }},
        {"MenuHistoryForward", [this] { return GuardedHandler("MainWindow.MenuHistoryForward", [this] { if (history_) history_->goFwd(); return true; }, true); }},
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
        QFont font = Globals::SystemFont(QString::fromStdString(family));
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
        manageDragPasteTextMessage();
        if (Globals::isStatVisible)
            statsTimer_->start();
    });
}

void MainWindow::MainFLD_SelChange()
{
    GuardedHandler("MainWindow.MainFLD.SelChange", [this] {
        // A selection the user or the window changes forgets the match that
        // Find selected last, and restarts the caret's reading time.
        search_.forgetMatch();
        StatWD::SelectionChangedIn(mainField_);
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

void MainWindow::Cleaner_Open()
{
    GuardedHandler("MainWindow.Cleaner.Open", [this] { cleaner_->filterSel = commandsList_; });
}

void MainWindow::Cleaner_InitFilters()
{
    GuardedHandler("MainWindow.Cleaner.InitFilters", [this] {
        const auto& sections = FilterSections();
        for (std::size_t s = 0; s < sections.size(); ++s) {
            const SectionRow& row = sections[s];
            auto section = std::make_shared<FilterSelectorSection>(Q(row.title({})), s + 1 == sections.size());
            for (const char* id : row.ids) {
                if (!id) {
                    FixAllListener = TextActionListener::Create(std::make_shared<SpecialTFFixAll>(), *section,
                                                                cleaner_.get());
                    continue;
                }
                if (!Globals::TextFilterMap)
                    throw NilObjectException("the filter registry is not built");
                std::shared_ptr<TextFilter> filter = Globals::TextFilterMap->Value(id);
                if (!filter)
                    throw NilObjectException(std::string("no filter ") + id);
                TextActionListener::Create(std::move(filter), *section, cleaner_.get());
            }
            commandsList_->add(section);
        }
    });
}

void MainWindow::MainPresetsManager_Open()
{
    GuardedHandler("MainWindow.MainPresetsManager.Open", [this] {
        presetsManager_->filterSel = presetsList_;
        presetsManager_->cleaner = cleaner_.get();
    });
}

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
        tabs_->TabNames = Q(Locales::kMainWDActionsTAB()) + QString::fromStdString(Globals::cr) +
                          Q(Locales::kMainWDReplaceTAB()) + QString::fromStdString(Globals::cr) +
                          Q(Locales::kMainWDPresetsTAB());
        if (const QPixmap* picture = Resources::tabs())
            tabs_->pieces = picture->toImage();
        tabs_->backgroundColor = kWindowGrey;
    });
}

void MainWindow::OptionsTAB_Change()
{
    GuardedHandler("MainWindow.OptionsTAB.Change", [this] { pages_->setCurrentIndex(tabs_->Value()); });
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
            if (QWidget* group = ChangeGROUP(i))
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
    GuardedHandler("MainWindow.theSplitter.Moved", [&] {
        switch (pages_->currentIndex()) {
        case 0:
            commandsList_->resizeTo(commandsList_->getBuffWidth() - distance, commandsList_->height());
            break;
        case 1:
            for (int i = 0; i < 3; ++i)
                resizeChangeGroup(i);
            break;
        case 2:
            presetsList_->resizeTo(presetsList_->getBuffWidth() - distance, presetsList_->height());
            break;
        default:
            break;
        }
        manageDragPasteTextMessage();
    });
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
            commandsList_->resizeTo(controls_->Bounds(commandsList_).width(), commandsList_->height());
        for (int i = 0; i < 3; ++i)
            resizeChangeGroup(i);
        if (pages_->currentIndex() != 2 || force)
            presetsList_->resizeTo(controls_->Bounds(presetsList_).width(), presetsList_->height());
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
            for (auto it = filtersUsedTimes.rbegin(); it != filtersUsedTimes.rend(); ++it) {
                if (auto element = it->second.element.lock())
                    element->selected = false;
            }
            filtersUsedTimes.clear();
            commandsList_->updateList();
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

// ---- Quick replace groups -----------------------------------------------------

// One member of the quick-replace group `index`, or null past the groups.
template <class T>
T* MainWindow::groupMember(int index, T* ChangeGroup::*member) const
{
    return index >= 0 && index < int(groups_.size()) ? groups_[std::size_t(index)].*member : nullptr;
}

QWidget* MainWindow::ChangeGROUP(int index) const { return groupMember(index, &ChangeGroup::group); }
AutoSaveEditField* MainWindow::ChangeFromFLD(int index) const { return groupMember(index, &ChangeGroup::from); }
QLabel* MainWindow::WithTEXT(int index) const { return groupMember(index, &ChangeGroup::with); }
AutoSaveEditField* MainWindow::ChangeToFLD(int index) const { return groupMember(index, &ChangeGroup::to); }
AutoSavePropertyCheckBox* MainWindow::WholeWordsOnlyCHECK(int index) const { return groupMember(index, &ChangeGroup::wholeWords); }
AutoSavePropertyCheckBox* MainWindow::RegExpCHECK(int index) const { return groupMember(index, &ChangeGroup::regExp); }
AutoSavePropertyCheckBox* MainWindow::MatchCaseCHECK(int index) const { return groupMember(index, &ChangeGroup::matchCase); }
QFrame* MainWindow::ChangeSEPARATOR(int index) const { return groupMember(index, &ChangeGroup::separator); }
QPushButton* MainWindow::ChangeApplyBTN(int index) const { return groupMember(index, &ChangeGroup::apply); }
QLabel* MainWindow::ReplaceTEXT(int index) const { return groupMember(index, &ChangeGroup::replace); }

void MainWindow::populateChangeTab()
{
    GuardedHandler("MainWindow.populateChangeTab", [this] {
        for (int i = 0; i < 2; ++i) {
            resizeChangeGroup(i);
            groups_.push_back(MakeChangeGroup(i + 1, i == 0));
            CheckApplyChangeEnabled(i);
            const QRect above = controls_->Bounds(ChangeGROUP(i));
            QRect group = controls_->Bounds(ChangeGROUP(i + 1));
            group.moveTop(above.top() + above.height() + kGroupGap);
            controls_->SetBounds(ChangeGROUP(i + 1), group);
            QWidget::setTabOrder(ChangeApplyBTN(i), ChangeFromFLD(i + 1));
        }
        const QRect last = controls_->Bounds(ChangeGROUP(2));
        root_->setMinimumHeight(last.top() + last.height());
        resizeChangeGroup(2);
        CheckApplyChangeEnabled(2);
    });
}

void MainWindow::CheckApplyChangeEnabled(int index)
{
    try {
        if (QPushButton* apply = ChangeApplyBTN(index))
            apply->setEnabled(ChangeFromFLD(index)->TextLength() != 0);
    } catch (...) {
        // A group still being made has no button yet: nothing to do.
    }
}

void MainWindow::ChangeFromFLD_TextChange(int index)
{
    GuardedHandler("MainWindow.ChangeFromFLD().TextChange", [&] { CheckApplyChangeEnabled(index); });
}

void MainWindow::RegExpCHECK_Action(int index)
{
    GuardedHandler("MainWindow.RegExpCHECK().Action", [&] {
        if (WholeWordsOnlyCHECK(index) && RegExpCHECK(index))
            WholeWordsOnlyCHECK(index)->setEnabled(!RegExpCHECK(index)->isChecked());
    });
}

QString MainWindow::FitCaption(const QString& caption, int room, const std::function<int(const QString&)>& width)
{
    const QString dots = QStringLiteral("...");
    const int full = width(caption);
    if (!(room < full && room >= 0))
        return caption;
    const int dotsWidth = width(dots);
    int n = int(caption.size());
    if (dotsWidth != 0)
        n = int(caption.size()) - (full - room) / dotsWidth;
    n = std::clamp(n, 0, int(caption.size()));
    // Stops at no character at all: "..." alone is the shortest caption.
    while (n > 0 && width(caption.left(n)) + dotsWidth >= room)
        --n;
    while (n < int(caption.size()) && width(caption.left(n + 1)) + dotsWidth < room)
        ++n;
    return caption.left(n) + dots;
}

void MainWindow::resizeChangeGroup(int index)
{
    GuardedHandler("MainWindow.resizeChangeGroup", [&] {
        if (!ChangeGROUP(index))
            return;
        const int W = root_->width();
        const QRect bar = controls_->Bounds(splitter_);
        const int P = W - splitter_->position() - bar.width();
        QPushButton* apply = ChangeApplyBTN(index);
        const int B = controls_->Bounds(ChangeApplyBTN(0)).width();
        QRect applyBounds = controls_->Bounds(apply);
        if (P < B) {
            apply->hide();
            if (QFrame* line = ChangeSEPARATOR(index))
                line->hide();
            commandsScroll_->hide();
            presetsScroll_->hide();
        } else {
            if (pages_->currentIndex() == 0 && commandsScroll_->maximum() > 0)
                commandsScroll_->show();
            if (pages_->currentIndex() == 2 && presetsScroll_->maximum() > 0)
                presetsScroll_->show();
            applyBounds.moveLeft(W - B - kApplyFromRight);
            controls_->SetBounds(apply, applyBounds);
            apply->show();
            if (QFrame* line = ChangeSEPARATOR(index))
                line->show();
        }
        for (QWidget* field : {static_cast<QWidget*>(ChangeFromFLD(index)), static_cast<QWidget*>(ChangeToFLD(index))}) {
            QRect r = controls_->Bounds(field);
            r.setWidth(applyBounds.left() + applyBounds.width() + kFieldsBeyondApply - r.left());
            controls_->SetBounds(field, r);
        }
        AutoSavePropertyCheckBox* box = MatchCaseCHECK(index);
        if (index == 0) {
            const QString full = Q(Locales::kMainWDMatchCaseCHECK());
            const QString fontName = QStringLiteral("System");
            const int room = controls_->Bounds(apply).left() - controls_->Bounds(box).left();
            const QString caption = FitCaption(full, room, [&fontName](const QString& s) {
                return int(Globals::GetSystemStringWidth(s, fontName));
            });
            if (box->text() != caption)
                box->setText(caption);
        } else if (box->text() != MatchCaseCHECK(0)->text()) {
            box->setText(MatchCaseCHECK(0)->text());
        }
    });
}

// ---- The toolbar -----------------------------------------------------------------

void MainWindow::Toolbar_Open()
{
    GuardedHandler("MainWindow.Toolbar.Open", [this] {
        searchField_->Append(toolbar_);
        actionMenu_ = std::make_unique<MenuItem>();
        actionMenu_->SetName(QStringLiteral("Action"));
        actionMenu_->SetText(Q(Locales::kPrefWDActionGRP()));
        for (const std::string& text :
             {Locales::kMENUEditFixAll(), std::string("-"), Locales::kMENUSpecialInsertDate(),
              Locales::kMENUSpecialInsertTime(), Locales::kMENUSpecialInsertDateAndTime()}) {
            auto* entry = new MenuItem;
            entry->SetText(QString::fromStdString(text));
            entry->SetAutoEnable(true);
            entry->SetEnabled(true);
            actionMenu_->Append(entry);
        }
        actionButton_ = new ToolItem(toolbar_);
        actionButton_->SetStyle(ToolItem::MenuButton);
        actionButton_->SetCaption(QString::fromStdString(Locales::kPrefWDActionGRP()));
        if (const QPixmap* icon = Resources::ActionsPict())
            actionButton_->SetIcon(*icon);
        actionButton_->SetName(QStringLiteral("Action"));
        actionButton_->SetDropDownMenu(actionMenu_.get());
        toolbar_->Insert(9, actionButton_);
    });
}

void MainWindow::Toolbar_Action(ToolItem* item)
{
    Toolbar_Action(item ? item->Name() : QString());
}

// ---- Filters and presets applied to the text ------------------------------------

namespace {

// What a change made through a list carries in its undo record: the element
// that made it. Held weakly, so that a preset list rebuilt since then leaves
// the record harmless.
class ElementAttachment : public UndoAttachment
{
public:
    explicit ElementAttachment(std::weak_ptr<FilterSelectorElement> e) : element(std::move(e)) {}
    std::weak_ptr<FilterSelectorElement> element;
};

// The list element an undo record carries, while it still exists.
std::shared_ptr<FilterSelectorElement> CarriedElement(const UndoAttachmentRef& attachment)
{
    auto* carried = dynamic_cast<ElementAttachment*>(attachment.get());
    return carried ? carried->element.lock() : nullptr;
}

// The busy cursor while a filter, preset or quick replace runs; the old
// framework showed it by itself for anything longer than a moment.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

MainWindow::Hooks& MainWindow::hooks()
{
    static Hooks h{[] { QApplication::beep(); },
                   [](QWidget* parent, const std::string& message, const std::string& explanation) {
                       ShowModalAlert(parent, QMessageBox::Warning, QString::fromStdString(message),
                                      QString::fromStdString(explanation));
                   },
                   nullptr, nullptr, nullptr, nullptr};
    return h;
}

// The history reads and sets the window's text and enables Back and Forward.
class MainWindow::RecentsGlue : public RecentsManagerEvents
{
public:
    explicit RecentsGlue(MainWindow& w) : window(w) {}
    std::string getText() override { return window.mainField_->Text(); }
    void setText(const std::string& text) override
    {
        GuardedHandler("MainWindow.Recents.setText", [&] {
            window.mainField_->SetText(text);
            window.mainField_->resetUndoActions();
            window.commandsList_->deselectAllElements();
        });
    }
    void navigationChanged(bool back, bool forward) override
    {
        if (ToolItem* item = window.toolbar_->Item(0))
            item->SetEnabled(back);
        if (ToolItem* item = window.toolbar_->Item(1))
            item->SetEnabled(forward);
    }

private:
    MainWindow& window;
};

// Wires the cleaner, the text area, the quick-replace buttons, the search
// field and the toolbar to the window's text features; run once the controls
// have opened.
void MainWindow::OpenTextFeatures()
{
    GuardedHandler("MainWindow.OpenTextFeatures", [this] {
        cleaner_->BeforeCleaning = [this] { return Cleaner_BeforeCleaning(); };
        cleaner_->CleaningDone = [this](const std::string& text, const UndoAttachmentRef& attachment) {
            // The cleaner hands over the pressed list element as the undo
            // attachment; the record keeps only a weak hold on it.
            Cleaner_CleaningDone(text, dynamic_cast<FilterSelectorElement*>(attachment.get()));
        };
        connect(mainField_, &UndoableTextArea::Undone, this, &MainWindow::MainFLD_Undone);
        connect(mainField_, &UndoableTextArea::Redone, this, &MainWindow::MainFLD_Redone);
        connect(mainField_, &UndoableTextArea::ResetFilters, this, &MainWindow::MainFLD_ResetFilters);
        connect(mainField_, &UndoableTextArea::AddToRecents, this, &MainWindow::MainFLD_AddToRecents);
        for (int i = 0; i < int(groups_.size()); ++i)
            connect(groups_[std::size_t(i)].apply, &QPushButton::clicked, this, [this, i] { ChangeApplyBTN_Action(i); });
        connect(searchField_, &SearchFieldToolbarItem::TextAccepted, this, &MainWindow::SearchTB_TextAccepted);
        connect(searchField_, &SearchFieldToolbarItem::GotFocus, this, &MainWindow::SearchTB_GotFocus);
        connect(searchField_, &SearchFieldToolbarItem::LostFocus, this, &MainWindow::SearchTB_LostFocus);
        connect(readOnlyTimer_, &QTimer::timeout, this, &MainWindow::ReadOnlyOffFieldTimer_Action);
        connect(toolbar_, &MainToolbar::Action, this,
                [this](MainToolbar*, ToolItem* item) { Toolbar_Action(item ? item->Name() : QString()); });
        connect(toolbar_, &MainToolbar::DropDownMenuAction, this, [this](MainToolbar*, ToolItem* item, MenuItem* chosen) {
            if (item && chosen && item->Name().compare(QStringLiteral("Action"), Qt::CaseInsensitive) == 0)
                Toolbar_DropDownMenuAction(chosen->Text());
        });

        // The Find & Replace panel acts on the document window that was in
        // front last, unless the application chose its target itself.
        FrontWindow() = this;
        if (!FindWindow::TargetProvider())
            FindWindow::TargetProvider() = []() -> FindWindow::Target* { return FrontWindow().data(); };
        connect(this, &MainWindow::Activated, this, [this] { FrontWindow() = this; });

        recentsGlue_ = std::make_unique<RecentsGlue>(*this);
        history_ = std::make_unique<RecentsManager>(*recentsGlue_);
        bool others = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != this && qobject_cast<MainWindow*>(w))
                others = true;
        }
        history_->Open(others);
    });
}

QPointer<MainWindow>& MainWindow::FrontWindow()
{
    static QPointer<MainWindow> front;
    return front;
}

std::shared_ptr<FilterSelectorElement> MainWindow::LiveElement(const FilterSelectorElement* element) const
{
    if (!element)
        return nullptr;
    for (const FilterSelector* list : {commandsList_, presetsList_}) {
        for (const auto& section : list->getSections()) {
            for (const auto& each : section->getElements()) {
                if (each.get() == element)
                    return each;
            }
        }
    }
    return nullptr;
}

std::string MainWindow::Cleaner_BeforeCleaning()
{
    std::string text;
    GuardedHandler("MainWindow.Cleaner.BeforeCleaning", [&] {
        // The busy cursor lasts until the click that runs the filter has been
        // answered, also when the filter fails on its way.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, this, [] { QGuiApplication::restoreOverrideCursor(); });
        if (mainField_->SelLength() != 0) {
            cleaner_->SelStart = std::int32_t(mainField_->SelStart());
            cleaner_->SelLength = std::int32_t(mainField_->SelLength());
            text = mainField_->SelText();
        } else {
            cleaner_->SelStart = 0;
            text = mainField_->Text();
            cleaner_->SelLength = std::int32_t(TextPositions::Chars(text));
        }
    });
    return text;
}

void MainWindow::Cleaner_CleaningDone(const std::string& text, FilterSelectorElement* element)
{
    // The recorded range goes back to nothing also when a step fails; the
    // failure passes on to the cleaner's guard.
    struct ResetRange
    {
        TextCleaner& cleaner;
        ~ResetRange()
        {
            cleaner.SelStart = 0;
            cleaner.SelLength = 0;
        }
    } reset{*cleaner_};
    const std::int64_t start = cleaner_->SelStart;
    const std::int64_t length = cleaner_->SelLength;
    const std::int64_t newLength = TextPositions::Chars(text);
    increaseFilterUsageCount(element);
    UndoAttachmentRef attachment;
    if (element)
        attachment = std::make_shared<ElementAttachment>(LiveElement(element));
    mainField_->TextChanged(start, start, length, newLength, attachment);
    {
        const UndoableTextArea::WorkingUnderTheHood guard(*mainField_);
        const bool partial = !(start == 0 && length == mainField_->TextLength());
        mainField_->SetSelStart(start);
        mainField_->SetSelLength(length);
        mainField_->SetSelText(text);
        if (partial) {
            mainField_->SetSelStart(start);
            mainField_->SetSelLength(newLength);
        }
    }
    QScrollBar* bar = mainField_->verticalScrollBar();
    bar->setValue(bar->value());
}

std::int32_t MainWindow::increaseFilterUsageCount(FilterSelectorElement* element)
{
    return GuardedHandler("MainWindow.increaseFilterUsageCount", [&]() -> std::int32_t {
        if (!element)
            return 0;
        FilterUse& use = filtersUsedTimes[element];
        if (use.count == 0)
            use.element = LiveElement(element);
        return ++use.count;
    }, 0);
}

std::int32_t MainWindow::decreaseFilterUsageCount(FilterSelectorElement* element)
{
    return GuardedHandler("MainWindow.decreaseFilterUsageCount", [&]() -> std::int32_t {
        auto it = filtersUsedTimes.find(element);
        if (it == filtersUsedTimes.end())
            return 0;
        const std::int32_t count = it->second.count - 1;
        if (count > 0)
            it->second.count = count;
        else
            filtersUsedTimes.erase(it);
        return count;
    }, 0);
}

void MainWindow::resetFilterUsageCount()
{
    GuardedHandler("MainWindow.resetFilterUsageCount", [this] { filtersUsedTimes.clear(); });
}

std::int32_t MainWindow::FilterUsageCount(const FilterSelectorElement* element) const
{
    auto it = filtersUsedTimes.find(element);
    return it == filtersUsedTimes.end() ? 0 : it->second.count;
}

void MainWindow::MainFLD_Undone(const UndoAttachmentRef& attachment)
{
    GuardedHandler("MainWindow.MainFLD.Undone", [&] {
        const std::shared_ptr<FilterSelectorElement> element = CarriedElement(attachment);
        if (!element)
            return;
        if (decreaseFilterUsageCount(element.get()) <= 0) {
            element->selected = false;
            commandsList_->updateList();
            presetsList_->updateList();
        }
    });
}

void MainWindow::MainFLD_Redone(const UndoAttachmentRef& attachment)
{
    GuardedHandler("MainWindow.MainFLD.Redone", [&] {
        const std::shared_ptr<FilterSelectorElement> element = CarriedElement(attachment);
        if (!element)
            return;
        increaseFilterUsageCount(element.get());
        element->selected = true;
        commandsList_->updateList();
        presetsList_->updateList();
    });
}

void MainWindow::MainFLD_ResetFilters()
{
    GuardedHandler("MainWindow.MainFLD.ResetFilters", [this] {
        commandsList_->deselectAllElements();
        resetFilterUsageCount();
    });
}

void MainWindow::MainFLD_AddToRecents()
{
    GuardedHandler("MainWindow.MainFLD.AddToRecents", [this] {
        if (history_)
            history_->addText(*mainField_->SharedText());
    });
}

// ---- Quick replace --------------------------------------------------------------

void MainWindow::ChangeApplyBTN_Action(int index)
{
    GuardedHandler("MainWindow.ChangeApplyBTN().Action", [&] {
        if (!ChangeApplyBTN(index))
            return;
        const std::string find = ChangeFromFLD(index)->Text();
        const std::string replace = ChangeToFLD(index)->Text();
        QuickReplace::Result result;
        {
            const BusyCursor busy;
            result = QuickReplace::Apply(*mainField_->SharedText(), find, replace, MatchCaseCHECK(index)->isChecked(),
                                         RegExpCHECK(index)->isChecked(), WholeWordsOnlyCHECK(index)->isChecked());
            if (result.validPattern) {
                mainField_->TextChanged(0, 0, result.oldLength, result.newLength, nullptr);
                mainField_->SetText(result.newText);
            }
        }
        if (!result.validPattern && hooks().alert)
            hooks().alert(this, Locales::kMainWDInvalidRegExPatternMESSAGE(),
                          Locales::kMainWDInvalidRegExPatternEXPLANATION());
    });
}

// ---- Find and quick search -------------------------------------------------------

void MainWindow::initSearch(const std::string& find, const std::string& replace, bool matchCase, bool isRegEx,
                            bool wholeWordsOnly)
{
    GuardedHandler("MainWindow.initSearch",
                   [&] { search_.initSearch(find, replace, matchCase, isRegEx, wholeWordsOnly); });
}

void MainWindow::findNext(bool forward)
{
    // Every failure, an unusable pattern among them, makes Find do nothing.
    try {
        if (!search_.HasSearch()) {
            openFindWindow({});
            return;
        }
        // The text's UTF-8 copy is made once per change, not once per search.
        const std::shared_ptr<const std::string> text = mainField_->SharedText();
        DocumentSearch::FindResult result;
        {
            const BusyCursor busy;
            result = search_.findNext(forward, *text, mainField_->SelStart(), mainField_->SelLength());
        }
        switch (result.status) {
        case DocumentSearch::FindResult::Status::Found:
            mainField_->SetSelStart(result.match.SelStart);
            mainField_->SetSelLength(result.match.SelLength);
            EnsureVisibilityOfSelection();
            // After the selecting, which forgets the remembered match.
            search_.rememberMatch(result.match);
            break;
        case DocumentSearch::FindResult::Status::NotFound:
            if (hooks().beep)
                hooks().beep();
            break;
        case DocumentSearch::FindResult::Status::NoSearch:
            openFindWindow({});
            break;
        case DocumentSearch::FindResult::Status::Failed:
            break;
        }
    } catch (...) {
    }
}

void MainWindow::replaceOne()
{
    GuardedHandler("MainWindow.replaceOne", [this] {
        if (!search_.searchMatch())
            findNext(true);
        if (!search_.searchMatch())
            return;
        const std::optional<DocumentSearch::ReplaceEdit> edit = search_.replaceOne();
        if (!edit)
            return;
        mainField_->SetSelStart(edit->Start);
        mainField_->SetSelLength(edit->OldLength);
        mainField_->setFinalize();
        mainField_->TextChanged(edit->Start, edit->Start, edit->OldLength, edit->NewLength, nullptr);
        {
            const UndoableTextArea::WorkingUnderTheHood guard(*mainField_);
            mainField_->SetSelText(edit->Text);
        }
        mainField_->setFinalize();
        mainField_->SetSelStart(edit->Start);
        mainField_->SetSelLength(edit->NewLength);
    });
}

void MainWindow::EnsureVisibilityOfSelection()
{
    GuardedHandler("MainWindow.EnsureVisibilityOfSelection", [this] {
        const int position = mainField_->ExactText().ToDocument(mainField_->SelStart());
        const QTextBlock block = mainField_->document()->findBlock(position);
        if (!block.isValid())
            return;
        QTextCursor cursor(block);
        cursor.setPosition(position);
        const QRect at = mainField_->cursorRect(cursor);
        if (at.top() >= 0 && at.bottom() <= mainField_->viewport()->height())
            return;
        int line = block.firstLineNumber();
        if (const QTextLayout* layout = block.layout())
            line += layout->lineForTextPosition(position - block.position()).lineNumber() > 0
                        ? layout->lineForTextPosition(position - block.position()).lineNumber()
                        : 0;
        mainField_->verticalScrollBar()->setValue(line);
    });
}

void MainWindow::PutInsertionPointAtTheBeginOfText()
{
    GuardedHandler("MainWindow.PutInsertionPointAtTheBeginOfText", [this] {
        if (mainField_->SelStart() == mainField_->TextLength()) {
            mainField_->SetSelStart(0);
            mainField_->SetSelLength(0);
            EnsureVisibilityOfSelection();
        }
    });
}

void MainWindow::openFindWindow(const std::string& text)
{
    GuardedHandler("MainWindow.openFindWindow", [&] {
        if (!search_.HasSearch())
            PutInsertionPointAtTheBeginOfText();
        FindWindow* panel = FindWindow::Shared();
        if (!text.empty())
            panel->PutFindText(text);
        panel->show();
        panel->raise();
        panel->activateWindow();
    });
}

std::optional<FindFields> MainWindow::CurrentSearch() const
{
    if (!search_.HasSearch())
        return std::nullopt;
    FindFields fields;
    fields.find = search_.searchingString();
    fields.replacement = search_.replacingString();
    fields.ignoreCase = !search_.isSearchingMatchCase();
    fields.isRegEx = search_.isSearchingRegEx();
    fields.wholeWords = search_.isSearchingWholeWordsOnly();
    return fields;
}

void MainWindow::checkInitedSearch(const FindFields& fields)
{
    if (CurrentSearch() != std::optional<FindFields>(fields))
        initSearch(fields.find, fields.replacement, !fields.ignoreCase, fields.isRegEx, fields.wholeWords);
}

bool MainWindow::ReplaceAll(bool selectionOnly)
{
    return GuardedHandler("MainWindow.ReplaceAll", [&]() -> bool {
        const std::optional<FindFields> fields = CurrentSearch();
        if (!fields)
            return true;
        const bool inSelection = selectionOnly && mainField_->SelLength() != 0;
        const std::int64_t start = inSelection ? mainField_->SelStart() : 0;
        const std::int64_t length = inSelection ? mainField_->SelLength() : mainField_->TextLength();
        const BusyCursor busy;
        const std::shared_ptr<const std::string> text =
            inSelection ? std::make_shared<const std::string>(mainField_->SelText()) : mainField_->SharedText();
        const QuickReplace::Result result = QuickReplace::Apply(*text, fields->find, fields->replacement,
                                                                fields->ignoreCase, fields->isRegEx, fields->wholeWords);
        if (!result.validPattern)
            return false;
        mainField_->SetSelStart(start);
        mainField_->SetSelLength(length);
        mainField_->setFinalize();
        mainField_->TextChanged(start, start, length, result.newLength, nullptr);
        {
            const UndoableTextArea::WorkingUnderTheHood guard(*mainField_);
            mainField_->SetSelText(result.newText);
        }
        mainField_->setFinalize();
        if (inSelection) {
            mainField_->SetSelStart(start);
            mainField_->SetSelLength(result.newLength);
        }
        return true;
    }, true);
}

void MainWindow::SearchTB_TextAccepted()
{
    GuardedHandler("MainWindow.SearchTB.TextAccepted", [this] {
        const std::string text = searchField_->Text().toStdString();
        if (text.empty())
            return;
        if (!search_.isQuickSearchFor(text))
            initSearch(text, std::string(), false, false, false);
        findNext(true);
        mainField_->setFocus(Qt::OtherFocusReason);
    });
}

void MainWindow::SearchTB_GotFocus()
{
    GuardedHandler("MainWindow.SearchTB.GotFocus", [this] {
        readOnlyTimer_->stop();
        mainField_->setReadOnly(true);
    });
}

void MainWindow::SearchTB_LostFocus()
{
    GuardedHandler("MainWindow.SearchTB.LostFocus", [this] { readOnlyTimer_->start(); });
}

void MainWindow::ReadOnlyOffFieldTimer_Action()
{
    mainField_->setReadOnly(false);
}

// ---- The toolbar's buttons and its Action menu --------------------------------------

void MainWindow::Toolbar_Action(const QString& itemName)
{
    GuardedHandler("MainWindow.Toolbar.Action", [&] {
        const auto is = [&](const char* name) {
            return itemName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("Back")) {
            history_->goBack();
        } else if (is("Forward")) {
            history_->goFwd();
        } else if (is("Paste")) {
            mainField_->doPaste();
            mainField_->viewport()->update();
        } else if (is("PasteOver")) {
            mainField_->selectAll();
            mainField_->doPaste();
            mainField_->viewport()->update();
        } else if (is("CopyAll")) {
            const std::string text = mainField_->Text();
            if (text.empty()) {
                if (hooks().beep)
                    hooks().beep();
                return;
            }
            EditMenuSupport::CopyToClipboard(QString::fromStdString(text));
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
            IconizeWD::FixClipboardText();
        }
    });
}

void MainWindow::Toolbar_DropDownMenuAction(const QString& entryText)
{
    GuardedHandler("MainWindow.Toolbar.DropDownMenuAction", [&] {
        const std::string entry = entryText.toStdString();
        if (entry == Locales::kMENUEditFixAll()) {
            if (FixAllListener)
                FixAllListener->Action();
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
    const std::int64_t length = TextPositions::Chars(text);
    const std::int64_t start = mainField_->SelStart();
    mainField_->setFinalize();
    if (mainField_->SelLength() != 0) {
        mainField_->TextChanged(start, start, mainField_->SelLength(), length, nullptr);
    } else {
        mainField_->TextAdded(start, length, nullptr);
    }
    mainField_->setFinalize();
    const UndoableTextArea::WorkingUnderTheHood guard(*mainField_);
    mainField_->SetSelText(text);
}
