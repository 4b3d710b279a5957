/*
 * Builds one of three sample windows around a SmartSplitter and offers the means to show, drag,
 * resize and capture it. The constructor makes the frame, the root area and the control registry,
 * then runs the builder for the requested kind. The builders pass their widgets through Add(),
 * which names, registers and places them; Control() and Bounds() later find them by that name. In
 * two of the windows a handler of the bar's Open signal uses the same names to attach controls, so
 * a name changed in one place must be changed in the other. The small painted widgets take their
 * layout from their current size, which makes the effect of a moved bar visible.
 */
#include "SplitterDemo.h"

#include "SplitterTestSupport.h"
#include "document/ContentArea.h"
#include "texts/Locales.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <vector>

namespace {

// Turns a doubled ampersand into a single one, so "A && B" is painted as "A & B";
// QPainter::drawText shows ampersands as they are unless it is asked for mnemonics.
QString Q(const std::string& text)
{
    return QString::fromStdString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

const QColor kPanelGrey(0xF2, 0xF2, 0xF2);

// A stand-in for the owner-drawn lists: titled sections of elements, laid
// out for the list's width at every paint.
class PaintedList : public QWidget
{
    Q_CLASSINFO("ControlKind", "Canvas")

public:
    struct Section {
        QString title;
        QStringList elements;
    };
    PaintedList(QWidget* parent, std::vector<Section> sections, QColor background)
        : QWidget(parent), sections_(std::move(sections)), background_(background)
    {
    }

protected:
    // A running y places everything: a title takes 22, an element 25 and the end of a section 6. A
    // first section with eight elements thus ends at 8 + 22 + 200 + 6 = 236. There is no
    // scrolling, so what lies below the widget's height is cut off.
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.fillRect(rect(), background_);
        g.setRenderHint(QPainter::Antialiasing);
        int y = 8;
        QFont titleFont = font();
        titleFont.setBold(true);
        for (const Section& section : sections_) {
            // Font and pen are set again for each title, because the elements of the section
            // before left the normal font and a black pen behind.
            g.setFont(titleFont);
            g.setPen(QColor(0x55, 0x55, 0x55));
            g.drawText(QRect(10, y, width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter, section.title);
            y += 22;
            g.setFont(font());
            for (const QString& element : section.elements) {
                // The half pixels put the one-pixel outline on whole pixels, which keeps it sharp
                // under antialiasing. With 17 taken off the width, both margins are 8.5.
                const QRectF box(8.5, y + 0.5, width() - 17, 21);
                g.setPen(QColor(0xC8, 0xC8, 0xC8));
                g.setBrush(Qt::white);
                g.drawRoundedRect(box, 4, 4);
                g.setPen(Qt::black);
                // The text is inset by 8 on both sides, and the 16 taken off for the eliding is
                // the same inset; change them together, or long captions are cut instead of ending
                // in dots.
                g.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           g.fontMetrics().elidedText(element, Qt::ElideRight, int(box.width()) - 16));
                y += 25;
            }
            y += 6;
        }
    }

private:
    std::vector<Section> sections_;
    QColor background_;
};

// A plain painted area of one colour.
class Panel : public QWidget
{
    Q_CLASSINFO("ControlKind", "Canvas")

public:
    Panel(QWidget* parent, QColor color) : QWidget(parent), color_(color) {}

protected:
    // The painter is a temporary that ends with the statement, so painting is finished before the
    // event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The strip of three tabs above the side panel's pages.
class TabStrip : public QWidget
{
    Q_CLASSINFO("ControlKind", "Canvas")

public:
    TabStrip(QWidget* parent, QStringList captions) : QWidget(parent), captions_(std::move(captions)) {}
    // Every caption's width plus 16.
    int tabWidth() const
    {
        // paintEvent() gives each tab the same width, caption plus 16. If the two differ, the tabs
        // are no longer centred, and the max offset that BuildDocument() takes from this sum no
        // longer fits them.
        int total = 0;
        for (const QString& caption : captions_)
            total += fontMetrics().horizontalAdvance(caption) + 16;
        return total;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.fillRect(rect(), kPanelGrey);
        g.setRenderHint(QPainter::Antialiasing);
        // Centres the tabs: 300 of tabs in a strip of 410 start at 55. When the strip is narrower
        // than the tabs they start at 0 and are cut at the right only.
        int x = std::max(0, (width() - tabWidth()) / 2);
        for (int i = 0; i < captions_.size(); ++i) {
            const int w = fontMetrics().horizontalAdvance(captions_[i]) + 16;
            QPainterPath path;
            // The shape reaches half a pixel below the widget, so its bottom outline is not seen;
            // the line drawn last closes the tabs.
            path.addRoundedRect(QRectF(x + 0.5, 3.5, w - 1, height() - 3), 5, 5);
            g.setPen(QColor(0xA8, 0xA8, 0xA8));
            // The first tab is painted as the chosen one whatever happens, which fits the stacked
            // pages, where the first page added is the current one.
            g.setBrush(i == 0 ? QColor(Qt::white) : QColor(0xDD, 0xDD, 0xDD));
            g.drawPath(path);
            g.setPen(Qt::black);
            g.drawText(QRect(x, 3, w, height() - 3), Qt::AlignCenter, captions_[i]);
            x += w;
        }
        g.setPen(QColor(0xA8, 0xA8, 0xA8));
        // Drawn after the tabs so that it runs across their fill over the whole width.
        g.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    QStringList captions_;
};

// One quick replace group: its contents follow the group's width.
class ReplaceGroup : public QWidget
{
    Q_CLASSINFO("ControlKind", "Canvas")

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        // Fields and button share this right margin of 16, so they follow the group's edge
        // together. A width of 387 gives fields from 92 to 371.
        const int fieldRight = width() - 16;
        g.setPen(Qt::black);
        g.drawText(QRect(0, 7, 85, 21), Qt::AlignRight | Qt::AlignVCenter, Q(Locales::kMainWDReplaceTEXT()));
        g.drawText(QRect(0, 52, 85, 21), Qt::AlignRight | Qt::AlignVCenter, Q(Locales::kMainWDWithTEXT()));
        for (int top : {7, 52}) {
            // A group narrower than 108 would give a negative width; the field then has width 0.
            const QRect field(92, top, std::max(0, fieldRight - 92), 34);
            g.fillRect(field, Qt::white);
            g.setPen(QColor(0xA8, 0xA8, 0xA8));
            // With a one-pixel pen drawRect covers one pixel more than the rectangle's size, so it
            // is made smaller by one to stay on the filled area.
            g.drawRect(field.adjusted(0, 0, -1, -1));
        }
        g.setPen(Qt::black);
        int y = 95;
        for (const std::string& caption :
             {Locales::kMainWDWholeWordsOnlyCHECK(), Locales::kMainWDMatchCaseCHECK(), Locales::kMainWDRegExpCHECK()}) {
            // No brush has been set up to here, so the boxes are bare outlines. The button's brush
            // has to be set after this loop.
            g.drawRect(11, y + 4, 11, 11);
            g.drawText(QRect(28, y, std::max(0, width() - 40), 20), Qt::AlignLeft | Qt::AlignVCenter, Q(caption));
            y += 19;
        }
        // Placed from the right edge, with its own width of 72 and the margin of 16: at a width of
        // 387 it starts at 299.
        const QRect apply(width() - 72 - 16, 155, 72, 20);
        g.setPen(QColor(0xA8, 0xA8, 0xA8));
        g.setBrush(QColor(0xFA, 0xFA, 0xFA));
        g.drawRoundedRect(apply, 4, 4);
        g.setPen(Qt::black);
        g.drawText(apply, Qt::AlignCenter, Q(Locales::kMainWDReplaceApplyBTN()));
        g.setPen(QColor(0xC0, 0xC0, 0xC0));
        g.drawLine(8, height() - 3, width() - 9, height() - 3);
    }
};

// Shared by the document window and the command preset editor; each call builds a list of its own,
// which the PaintedList takes over.
std::vector<PaintedList::Section> FilterSections()
{
    return {
        {Q(Locales::kMainWDFixSECTION()),
         {Q(Locales::kMainWDFixParagraphsTEXT()), Q(Locales::kMainWDFixSpacesTEXT()),
          Q(Locales::kMainWDReplaceTabsWithSpacesTEXT()), Q(Locales::kMainWDReplaceSpacesWithTabsTEXT()),
          Q(Locales::kMainWDRemoveQuotingCharactersTEXT()), Q(Locales::kMainWDAddQuotingCharactersTEXT()),
          Q(Locales::kMainWDRemoveReturnsTEXT()), Q(Locales::kMainWDRemoveMultiReturnsTEXT())}},
        {Q(Locales::kMainWDTransformSECTION()),
         {Q(Locales::kMainWDConvertSmartQuotesTEXT()), Q(Locales::kMainWDConvertStraightQuotesTEXT()),
          Q(Locales::kMainWDShiftTextRightTEXT()), Q(Locales::kMainWDShiftTextLeftTEXT()),
          Q(Locales::kMainWDSortLinesAscendingTEXT()), Q(Locales::kMainWDSortLinesDescendingTEXT()),
          Q(Locales::kMainWDRemoveDuplicateLinesTEXT())}},
        {Q(Locales::kMainWDTextCaseSECTION()), {Q(Locales::kMainWDCapitalizeSentencesTEXT())}},
    };
}

// The literals join into one string, so the line breaks come only from the \n in them. The runs of
// spaces and the leading > marks are part of the text and not formatting of the source.
const char* kSampleText =
    "Dear team,\n\n"
    "the  minutes  of  Tuesday's meeting are below; please read them\n"
    "before Friday.   Three points are still open:\n\n"
    "> the new layout of the side panel,\n"
    "> the order of the filters in the list,\n"
    "> the text of the help tags.\n\n"
    "Thank you!\n";

}  // namespace

SplitterDemoWindow::SplitterDemoWindow(Kind which)
    : kind(which), frame(std::make_unique<QWidget>())
{
    // A child of the frame, so it is deleted with the frame, which the unique_ptr owns.
    root = new ContentArea(frame.get());
    controls = new WindowControls(root);
    switch (kind) {
    case Kind::Document:
        BuildDocument();
        break;
    case Kind::CommandPresetEditor:
        BuildCommandPresetEditor();
        break;
    case Kind::ReplacePresetEditor:
        BuildReplacePresetEditor();
        break;
    }
}

SplitterDemoWindow::~SplitterDemoWindow() = default;

// The widget must already have its parent. Bounds are given in window coordinates even for nested
// widgets: FakeTabPANEL is placed at x 543 inside RightPANEL, which itself starts at 543.
QWidget* SplitterDemoWindow::Add(QWidget* widget, const char* name, ControlKind controlKind, QRect bounds,
                                 ControlLocks locks, ControlTraits traits)
{
    // Control() looks for this name, so it should occur once in a window; the labels are numbered
    // for that reason.
    widget->setObjectName(QString::fromLatin1(name));
    controls->Add(widget, controlKind, locks, traits);
    controls->SetBounds(widget, bounds);
    return widget;
}

QWidget* SplitterDemoWindow::Control(const char* name) const
{
    // The search goes through all levels, so controls inside the stacked pages are found too. An
    // unknown name gives a null pointer, which Bounds() and the attach calls would pass on.
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

QRect SplitterDemoWindow::Bounds(const char* name) const
{
    return controls->Bounds(Control(name));
}

void SplitterDemoWindow::BuildDocument()
{
    const ControlLocks all = ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom;
    // Without the left lock, these controls keep their distance from the right edge when the
    // window is resized, and their height follows the window.
    const ControlLocks trb = ControlLock::Top | ControlLock::Right | ControlLock::Bottom;
    frame->resize(960, 780);
    root->setGeometry(0, 0, 960, 780);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, kPanelGrey);
    root->setPalette(palette);
    root->setAutoFillBackground(true);

    auto* text = new QPlainTextEdit(root);
    text->setFrameShape(QFrame::NoFrame);
    text->setPlainText(QString::fromUtf8(kSampleText));
    Add(text, "MainFLD", ControlKind::TextArea, QRect(6, 0, 530, 780), all, {true, true, false});
    auto* panel = Add(new Panel(root, kPanelGrey), "RightPANEL", ControlKind::Canvas, QRect(543, 0, 412, 780), trb);
    auto* pages = new QStackedWidget(panel);
    Add(pages, "FakeTabPANEL", ControlKind::PagePanel, QRect(543, 34, 410, 746), trb);
    std::vector<QWidget*> page;
    for (int i = 0; i < 3; ++i) {
        // Made without a parent: addWidget() gives the page to the stacked widget, which then owns
        // it.
        page.push_back(new QWidget);
        pages->addWidget(page.back());
    }
    // The pages would get their size only when the stacked widget's layout runs. They are sized
    // here because controls are placed in them next.
    for (QWidget* p : page)
        p->setGeometry(QRect(QPoint(0, 0), pages->size()));
    Add(new PaintedList(page[0], FilterSections(), kPanelGrey), "CommandsFilterSelector", ControlKind::Canvas,
        QRect(546, 34, 396, 654), trb);
    // The groups are 189 high at intervals of 194, so they start at 39, 233 and 427 with gaps of
    // 5. The Open handler expects exactly these three names.
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "ChangeGROUP" + QByteArray::number(i);
        Add(new ReplaceGroup(page[1]), name.constData(), ControlKind::Canvas, QRect(550, 39 + 194 * i, 387, 189),
            ControlLock::Left | ControlLock::Right);
    }
    Add(new PaintedList(page[2], {{Q(Locales::kMainWDPresetsTAB()), {QStringLiteral("Tidy e-mail"),
                                                                     QStringLiteral("Web page to plain text")}}},
                        kPanelGrey),
        "PresetsFilterSelector", ControlKind::Canvas, QRect(547, 34, 394, 654), trb);
    auto* tabs = new TabStrip(panel, {Q(Locales::kMainWDActionsTAB()), Q(Locales::kMainWDReplaceTAB()),
                                      Q(Locales::kMainWDPresetsTAB())});
    Add(tabs, "OptionsTAB", ControlKind::Canvas, QRect(543, 6, 410, 28), ControlLock::Left | ControlLock::Right);
    Add(new Panel(root, Qt::white), "MainFieldSide", ControlKind::Rectangle, QRect(0, 0, 6, 780),
        ControlLock::Left | ControlLock::Top | ControlLock::Bottom);

    bar = new SmartSplitter(root);
    // These settings are made before the bar is registered and placed. The min side has a stop, so
    // the bar halts 337 from its min limit instead of collapsing the text; the max side has none
    // and may collapse.
    bar->MinLimitOffset = 337;
    bar->MaxLimit = 975;
    bar->StopAtMinOffset = true;
    Add(bar, "theSplitter", ControlKind::Canvas, QRect(534, 0, 10, 780), trb);
    auto find = [this](const char* name) { return Control(name); };
    // The bar is the context object, so the connection ends with it. The handler looks its
    // controls up when the signal comes and keeps this, so the window object must stay at its
    // address as long as the bar lives.
    QObject::connect(bar, &SmartSplitter::Open, bar, [this, find] {
        bar->setHandleType(2);
        // Set before the first attach(). The controls inside the side panel are attached one by
        // one by their names instead.
        bar->doNotAttachEmbeddedControls = true;
        for (const char* name : {"MainFLD", "RightPANEL", "OptionsTAB"})
            bar->attach(find(name));
        // The two flags belong to an attached control, so attach() has to come first. Both are
        // switched on, so these controls shift with the bar and change their width as well.
        for (const char* name : {"FakeTabPANEL", "CommandsFilterSelector", "PresetsFilterSelector"}) {
            bar->attach(find(name));
            bar->setAttachedControlShouldResize(find(name), true);
            bar->setAttachedControlShouldMove(find(name), true);
        }
        for (const char* name : {"ChangeGROUP0", "ChangeGROUP1", "ChangeGROUP2"})
            bar->attach(find(name));
    });
    // Paints a grey column one pixel wide at x 1, as high as the bar is at that moment.
    QObject::connect(bar, &SmartSplitter::Paint, bar,
                     [this](QPainter& g) { g.fillRect(1, 0, 1, bar->height(), kPanelGrey); });
    // Once the window is made: the side panel's stop, the first place, the
    // limit by the window's width.
    bar->MaxLimitOffset = tabs->tabWidth() + 50;
    // The position is set while the limit is still 975. Then the limit becomes 960 - 25 = 935, and
    // behave() lays out the controls for it.
    bar->setPosition(706);
    bar->setMaxLimit(root->width() - 25);
    bar->behave();
    // A limit that was set explicitly is kept by behave() and does not follow the window, so it is
    // renewed at each resize, before the layout: a width of 1200 gives 1175. The callback is
    // installed last, so the sizing done above does not reach the unfinished window. The cast
    // relies on the constructor having made root a ContentArea.
    static_cast<ContentArea*>(root)->resized = [this] {
        bar->setMaxLimit(root->width() - 25);
        bar->behave();
    };
}

void SplitterDemoWindow::BuildCommandPresetEditor()
{
    frame->resize(493, 409);
    root->setGeometry(0, 0, 493, 409);
    controls->SetFrame(1);
    const ControlLocks none;
    auto* label = new QLabel(Q(Locales::kEditPresetWindowPresetName()), root);
    Add(label, "text", ControlKind::Label, QRect(20, 14, 161, 20), none);
    auto* name = new QLineEdit(QStringLiteral("Tidy e-mail"), root);
    Add(name, "PresetNameEDIT", ControlKind::TextField, QRect(193, 12, 200, 22),
        ControlLock::Left | ControlLock::Right);
    auto* list = new QListWidget(root);
    list->addItems({Q(Locales::kMainWDRemoveQuotingCharactersTEXT()), Q(Locales::kMainWDFixParagraphsTEXT()),
                    Q(Locales::kMainWDFixSpacesTEXT()), Q(Locales::kMainWDConvertStraightQuotesTEXT())});
    Add(list, "ActionsLST", ControlKind::Listbox, QRect(20, 46, 200, 316),
        ControlLock::Left | ControlLock::Top | ControlLock::Bottom);
    Add(new QPushButton(Q(Locales::kEditPresetWindowCancel()), root), "CancelBTN", ControlKind::PushButton,
        QRect(20, 369, 100, 20), none);
    auto* ok = new QPushButton(Q(Locales::kEditPresetWindowOK()), root);
    ok->setDefault(true);
    Add(ok, "OkBTN", ControlKind::PushButton, QRect(381, 369, 100, 20), none);
    // It starts at 463, one pixel inside the filter list's right edge at 464, and is locked to the
    // right as that edge is, so they stay together in a resize.
    Add(new QScrollBar(Qt::Vertical, root), "ActionsScroll", ControlKind::ScrollBar, QRect(463, 46, 16, 316),
        ControlLock::Top | ControlLock::Right | ControlLock::Bottom);
    Add(new PaintedList(root, FilterSections(), Qt::white), "ActionsFilterSelector", ControlKind::Canvas,
        QRect(234, 46, 230, 316), ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);
    bar = new SmartSplitter(root);
    // The bar covers one pixel of the list, which ends at 220, and one of the filter list, which
    // starts at 234. Being created last, it lies above both and gets the mouse there. No limits
    // are set and no controls are attached by name in this window.
    Add(bar, "theSplitter", ControlKind::Canvas, QRect(219, 46, 16, 316), ControlLock::Top | ControlLock::Bottom);
}

void SplitterDemoWindow::BuildReplacePresetEditor()
{
    frame->resize(493, 409);
    root->setGeometry(0, 0, 493, 409);
    controls->SetFrame(1);
    const ControlLocks none;
    const ControlLocks leftRight = ControlLock::Left | ControlLock::Right;
    Add(new QLabel(Q(Locales::kEditPresetWindowPresetName()), root), "text0", ControlKind::Label,
        QRect(20, 14, 161, 20), none);
    Add(new QPushButton(Q(Locales::kEditPresetWindowCancel()), root), "CancelBTN", ControlKind::PushButton,
        QRect(20, 369, 100, 20), none);
    auto* ok = new QPushButton(Q(Locales::kEditPresetWindowOK()), root);
    ok->setDefault(true);
    Add(ok, "OkBTN", ControlKind::PushButton, QRect(373, 369, 100, 20), none);
    bar = new SmartSplitter(root);
    // With both stops on, the bar halts 100 from its min limit and 170 from its max limit and
    // snaps to neither end, so neither side can be collapsed by dragging.
    bar->MinLimitOffset = 100;
    bar->MaxLimitOffset = 170;
    bar->StopAtMinOffset = true;
    bar->StopAtMaxOffset = true;
    Add(bar, "SmartSplitter1", ControlKind::Canvas, QRect(244, 46, 20, 316), none);
    Add(new QLabel(Q(Locales::kEditReplacePresetWDReplaceTEXT()), root), "text1", ControlKind::Label,
        QRect(276, 46, 197, 20), none);
    Add(new QLabel(Q(Locales::kEditReplacePresetWDWithTEXT()), root), "text2", ControlKind::Label,
        QRect(276, 112, 197, 20), none);
    Add(new QPushButton(Q(Locales::kEditReplacePresetWDNewReplaceBTN()), root), "NewReplaceBTN",
        ControlKind::BevelButton, QRect(373, 249, 100, 22), none);
    Add(new QLineEdit(QStringLiteral("  +"), root), "ReplaceFLD", ControlKind::TextField, QRect(277, 78, 197, 22),
        leftRight);
    Add(new QLineEdit(QStringLiteral(" "), root), "WithFLD", ControlKind::TextField, QRect(277, 144, 197, 22),
        leftRight);
    auto* regex = new QCheckBox(Q(Locales::kEditReplacePresetWDRegularExpressionCHK()), root);
    regex->setChecked(true);
    Add(regex, "RegularExpressionCHK", ControlKind::CheckBox, QRect(277, 185, 197, 20), leftRight);
    Add(new QCheckBox(Q(Locales::kEditReplacePresetWDMatchCaseCHK()), root), "MatchCaseCHK", ControlKind::CheckBox,
        QRect(276, 217, 197, 20), leftRight);
    auto* list = new QListWidget(root);
    // The quotes around both halves keep the spaces in them visible.
    list->addItems({QStringLiteral("\"  +\" \u2192 \" \""), QStringLiteral("\"--\" \u2192 \"\u2014\""),
                    QStringLiteral("\"(c)\" \u2192 \"\u00a9\"")});
    // The first row is the pair shown in the two fields, with the regular expression box checked.
    // Nothing connects the list to the fields, so choosing another row leaves them as they are.
    list->setCurrentRow(0);
    Add(list, "ActionsLST", ControlKind::Listbox, QRect(20, 46, 224, 316),
        ControlLock::Left | ControlLock::Top | ControlLock::Bottom);
    Add(new QLineEdit(QStringLiteral("Spaces and dashes"), root), "PresetNameEDIT", ControlKind::TextField,
        QRect(193, 12, 200, 22), leftRight);
    // One list before the bar and six controls after it are attached. The preset name, the buttons
    // and the heading label are not named here.
    QObject::connect(bar, &SmartSplitter::Open, bar, [this] {
        for (const char* name :
             {"ActionsLST", "text1", "ReplaceFLD", "text2", "WithFLD", "RegularExpressionCHK", "MatchCaseCHK"})
            bar->attach(Control(name));
    });
}

void SplitterDemoWindow::Show()
{
    // The result of the wait is dropped, so when the window does not become active in time the
    // program simply goes on.
    frame->show();
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
}

// Takes the bar at its centre and leads the pointer to windowX in eight steps. The bar's left edge
// therefore aims half a bar width to the left of windowX, before limits and zones apply.
// Multiplying before dividing makes the last step exact: from 539 to 700 the first step is 539 +
// 161 / 8 = 559 and the eighth is 700. The free function of the same name needs its ::, since this
// member hides it.
void SplitterDemoWindow::DragTo(int windowX)
{
    const QPoint grab(bar->width() / 2, bar->height() / 2);
    const int start = controls->Bounds(bar).left() + grab.x();
    std::vector<int> steps;
    for (int i = 1; i <= 8; ++i)
        steps.push_back(start + (windowX - start) * i / 8);
    ::DragTo(*bar, *controls, grab, steps);
}

void SplitterDemoWindow::Resize(QSize size)
{
    // No layout ties the root area to the frame, so both are given the size.
    frame->resize(size);
    root->resize(size);
}

void SplitterDemoWindow::ShowDebugOverlay()
{
    // Each call adds another overlay, so one call per window is enough. It needs its own show(),
    // because a child added to a visible window stays hidden, and raise() keeps it above controls
    // added earlier.
    auto* overlay = new CanvasSmartSplitterDebugger(root);
    overlay->setObjectName(QStringLiteral("debugger"));
    controls->Add(overlay, ControlKind::Canvas);
    overlay->show();
    overlay->raise();
    bar->setDebug(true);
}

QImage SplitterDemoWindow::Grab() const
{
    // Renders the frame and its children into a picture instead of copying the screen, so other
    // windows lying on top do not appear in it.
    return frame->grab().toImage();
}
