#include "panels/StatWD.h"

#include "controls/GlobalsGraphics.h"
#include "controls/SelectAllTextArea.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "panels/ProgressWheel.h"
#include "panels/StatsFrequencyModel.h"
#include "platform/WindowControls.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeView>

// The statistics window's controls, and the lines that frame its boxes.

namespace {

struct LineEnds
{
    int x1, y1, x2, y2;
};

// Three boxes: the counts, the averages and the reading times with the speed,
// each divided at 174 between the captions and the figures.
constexpr LineEnds kLines[StatWD::kLineCount] = {
    {16, 14, 266, 14},   {15, 14, 15, 145},   {16, 266, 266, 266}, {267, 14, 267, 145},  {174, 14, 174, 145},
    {16, 145, 266, 145}, {16, 163, 266, 163}, {15, 163, 15, 266},  {174, 163, 174, 266}, {267, 163, 267, 266},
    {16, 387, 266, 387}, {16, 284, 266, 284}, {15, 284, 15, 387},  {174, 284, 174, 387}, {267, 284, 267, 387},
};

// A figure's field. The fields are narrow and a figure can grow long (the
// largest text gives "2,147,483,647.00"): a figure that does not fit at the
// field's font is drawn at a smaller size, so that it always shows whole.
class FigureLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect room = contentsRect();
        QFont shown = font();
        constexpr qreal kSmallest = 5.0;
        for (;;) {
            if (QFontMetricsF(shown).horizontalAdvance(text()) <= room.width())
                break;
            if (shown.pointSizeF() > 0) {
                if (shown.pointSizeF() - 0.25 < kSmallest)
                    break;
                shown.setPointSizeF(shown.pointSizeF() - 0.25);
            } else {
                if (shown.pixelSize() - 1 < kSmallest)
                    break;
                shown.setPixelSize(shown.pixelSize() - 1);
            }
        }
        QPainter painter(this);
        painter.setFont(shown);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(room, static_cast<int>(alignment()) | Qt::TextSingleLine, text());
    }
};


// Makes the window's labels in its small system font (bold or not), placed
// through its control registry.
struct Labels
{
    QWidget* window;
    WindowControls* controls;
    QFont small;
    QFont bold;

    QLabel* make(const QRect& r, const QString& caption, bool isBold, Qt::Alignment align,
                 ControlLocks locks = ControlLock::Left | ControlLock::Top, bool figure = false) const
    {
        auto* l = figure ? new FigureLabel(caption, window) : new QLabel(caption, window);
        l->setFont(isBold ? bold : small);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        l->setGeometry(r);
        controls->Add(l, ControlKind::StaticText, locks);
        return l;
    }
};

// The captions of the three boxes, in bold.
std::array<QLabel*, 10> MakeCaptions(const Labels& labels)
{
    struct Caption
    {
        QRect r;
        std::string (*text)(std::string_view);
    };
    const Caption captions[10] = {
        {{41, 21, 124, 20}, Locales::kStatWDCharactersTEXT},
        {{41, 53, 124, 20}, Locales::kStatWDSpacesTEXT},
        {{41, 85, 124, 20}, Locales::kStatWDWordsTEXT},
        {{40, 117, 124, 20}, Locales::kStatWDLinesTEXT},
        {{21, 173, 143, 20}, Locales::kStatWDCharactersTEXTRiga},
        {{40, 205, 124, 20}, Locales::kStatWDSpacesTEXTRiga},
        {{39, 237, 124, 20}, Locales::kStatWDWordsTEXTRiga},
        {{21, 294, 143, 20}, Locales::kStatWDReadingTimeTotalTEXT},
        {{22, 326, 142, 20}, Locales::kStatWDReadingTimeCursorTEXT},
        {{21, 358, 142, 20}, Locales::kStatWDReadingSpeedTEXT},
    };
    std::array<QLabel*, 10> made{};
    for (int k = 0; k < 10; ++k)
        made[static_cast<std::size_t>(k)] =
            labels.make(captions[k].r, Utf8ToQString(captions[k].text({})), true, Qt::AlignRight);
    // The captions' boxes are narrow; where the desktop's small font is wider
    // than they allow (or a translation longer), every caption gets the same
    // smaller size, so none is cut off.
    QFont fitted = labels.bold;
    auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const QLabel* l : made)
            if (metrics.horizontalAdvance(l->text()) > l->width()) return false;
        return true;
    };
    while (!fits(fitted) && fitted.pointSizeF() > 7.0)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    for (QLabel* l : made)
        l->setFont(fitted);
    return made;
}

// The list of the words seen more than once, with their counts: rows chosen
// whole, never edited nor dragged.
QTreeView* MakeFrequencyList(QWidget* window, StatsFrequencyModel* model, const QFont& font)
{
    auto* list = new QTreeView(window);
    list->setModel(model);
    list->setFont(font);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setItemsExpandable(false);
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragEnabled(false);
    list->setFocusPolicy(Qt::ClickFocus);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    list->header()->setMinimumSectionSize(1);
    list->setColumnWidth(0, StatWD::kCountColumnWidth);
    list->setGeometry(15, 418, 253, 147);
    return list;
}

} // namespace

void StatWD::CreateControls()
{
    controls_ = new WindowControls(this);
    const QFont small = Globals::SystemFont(QStringLiteral("SmallSystem"));
    QFont bold = small;
    bold.setBold(true);
    const Labels labels{this, controls_, small, bold};
    const Qt::Alignment right = Qt::AlignRight;
    text_ = MakeCaptions(labels);

    const auto figure = [&](const QRect& r) {
        return labels.make(r, {}, false, right, ControlLock::Left | ControlLock::Top, true);
    };
    CharsCountTEXT = figure({182, 21, 80, 20});
    SpacesCountTEXT = figure({182, 53, 80, 20});
    WordsCountTEXT = figure({182, 85, 80, 20});
    LinesCountTEXT = figure({182, 117, 80, 20});
    CharsCountTEXTRiga = figure({181, 173, 80, 20});
    SpacesCountTEXTRiga = figure({181, 205, 80, 20});
    WordsCountTEXTRiga = figure({181, 237, 80, 20});
    ReadingTimeTotTEXT = figure({181, 294, 80, 20});
    ReadingTimeCurTEXT = figure({181, 326, 80, 20});

    wpmLIST = new QComboBox(this);
    wpmLIST->setFont(small);
    for (int speed : StatsFormat::kReadingSpeeds)
        wpmLIST->addItem(QString::number(speed));
    wpmLIST->setGeometry(196, 359, 63, 20);
    // The saved choice when it is one of the items; the setting itself keeps
    // its value until the user picks a speed.
    wpmLIST->setCurrentIndex(GuardedHandler(
        "StatWD.wpmLIST.Open", [&] { return StatsFormat::SpeedIndex(Globals::ReadingSpeedIndex); },
        StatsFormat::kDefaultSpeedIndex));
    controls_->Add(wpmLIST, ControlKind::PopupMenu, ControlLock::Left | ControlLock::Top);
    connect(wpmLIST, &QComboBox::currentIndexChanged, this,
            [this](int index) { GuardedHandler("StatWD.wpmLIST.Change", [&] { wpmLIST_Change(index); }); });

    WordCountLABEL = labels.make({16, 394, 250, 20}, Utf8ToQString(Locales::kStatWDWordCountLABEL()), true,
                                 Qt::AlignLeft, ControlLock::Left | ControlLock::Top | ControlLock::Right);

    model_ = new StatsFrequencyModel(this);
    FrequencyLIST = MakeFrequencyList(this, model_, small);
    controls_->Add(FrequencyLIST, ControlKind::Listbox,
                   ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);

    // Over the list, so it is made after it.
    ProgressWheel1 = new ProgressWheel(this);
    ProgressWheel1->setGeometry(125, 475, 32, 32);
    ProgressWheel1->hide();
    controls_->Add(ProgressWheel1, ControlKind::Other, {});

    SingleInstancesLABEL =
        labels.make({16, 567, 250, 20}, Utf8ToQString(Locales::kStatWDSingleInstancesLABEL()), false,
                    Qt::AlignHCenter, ControlLock::Left | ControlLock::Right | ControlLock::Bottom);
    QPalette grey = SingleInstancesLABEL->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    SingleInstancesLABEL->setPalette(grey);
}

QLine StatWD::theLine(int index)
{
    const LineEnds& l = kLines[index];
    return {l.x1, l.y1, l.x2, l.y2};
}

void StatWD::DrawLines(QPainter& g, const QColor& colour)
{
    g.save();
    g.setPen(QPen(colour, 1));
    for (int k = 0; k < kLineCount; ++k)
        g.drawLine(theLine(k));
    g.restore();
}
