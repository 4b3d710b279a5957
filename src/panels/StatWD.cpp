#include "panels/StatWD.h"

#include "controls/GlobalsGraphics.h"
#include "controls/ExactTextDocument.h"
#include "controls/SelectAllTextArea.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"
#include "panels/ProgressWheel.h"
#include "panels/StatsFrequencyModel.h"
#include "platform/OnScreen.h"
#include "platform/WindowControls.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"
#include "texts/Locales.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTreeView>
#include <utility>

namespace {

QPointer<StatWD>& Instance()
{
    static QPointer<StatWD> instance;
    return instance;
}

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

} // namespace

StatWD* StatWD::Shared()
{
    QPointer<StatWD>& instance = Instance();
    if (!instance || instance->closed_) instance = new StatWD();
    return instance;
}

StatWD* StatWD::Existing()
{
    StatWD* window = Instance();
    return window && !window->closed_ ? window : nullptr;
}

std::function<SelectAllTextArea*()>& StatWD::NewestTextArea()
{
    static std::function<SelectAllTextArea*()> provider;
    return provider;
}

StatWD::StatWD() : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A floating window: over the document windows, whichever the user
    // clicks, as the figures of the one in front are what it shows.
    WindowShowing::FloatOverTheProgram(this);
    setWindowTitle(Utf8ToQString(Locales::kStatWDTITLE()));
    // A small window: no menu bar of its own, the program's shortcuts still.
    Menu::Shared()->AddShortcutsTo(this);
    setMinimumSize(kWidth, kMinHeight);
    setMaximumSize(kWidth, kMaxHeight);
    resize(kWidth, kMinHeight);

    runner_ = std::make_unique<StatsRunner>(static_cast<StatsRunner::Sink&>(*this), [this](StatsRunner::Task task) {
        // From the runner's threads into this window's event loop. The runner
        // waits for its threads before this object goes away.
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    });
    updateTimer_.setSingleShot(true);
    updateTimer_.setInterval(kUpdateDelayMs);
    connect(&updateTimer_, &QTimer::timeout, this,
            [this] { GuardedHandler("StatWD.UpdateStatsThreaded", [&] { UpdateStatsThreaded(); }); });
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(kHoldDrawingMs);
    connect(&holdTimer_, &QTimer::timeout, this, [this] { GuardedHandler("StatWD.UpdateStats", [&] { EndHold(); }); });

    CreateControls();
    GuardedHandler("StatWD.Open", [&] { Event_Open(); });
}

StatWD::~StatWD()
{
    GuardedHandler("StatWD.Destructor", [&] { runner_->Shutdown(); });
}

void StatWD::CreateControls()
{
    controls_ = new WindowControls(this);
    const QFont small = Globals::SystemFont(QStringLiteral("SmallSystem"));
    QFont bold = small;
    bold.setBold(true);

    auto label = [&](const QRect& r, const QString& caption, bool isBold, Qt::Alignment align,
                     ControlLocks locks = ControlLock::Left | ControlLock::Top, bool figure = false) {
        auto* l = figure ? new FigureLabel(caption, this) : new QLabel(caption, this);
        l->setFont(isBold ? bold : small);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        l->setGeometry(r);
        controls_->Add(l, ControlKind::StaticText, locks);
        return l;
    };
    const Qt::Alignment right = Qt::AlignRight;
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
    for (int k = 0; k < 10; ++k)
        text_[static_cast<std::size_t>(k)] = label(captions[k].r, Utf8ToQString(captions[k].text({})), true, right);
    // The captions' boxes are narrow; where the desktop's small font is wider
    // than they allow (or a translation longer), every caption gets the same
    // smaller size, so none is cut off.
    QFont fitted = bold;
    auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const QLabel* l : text_)
            if (metrics.horizontalAdvance(l->text()) > l->width()) return false;
        return true;
    };
    while (!fits(fitted) && fitted.pointSizeF() > 7.0)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    for (QLabel* l : text_)
        l->setFont(fitted);

    auto figure = [&](const QRect& r) {
        return label(r, {}, false, right, ControlLock::Left | ControlLock::Top, true);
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

    WordCountLABEL = label({16, 394, 250, 20}, Utf8ToQString(Locales::kStatWDWordCountLABEL()), true, Qt::AlignLeft,
                           ControlLock::Left | ControlLock::Top | ControlLock::Right);

    model_ = new StatsFrequencyModel(this);
    FrequencyLIST = new QTreeView(this);
    FrequencyLIST->setModel(model_);
    FrequencyLIST->setFont(small);
    FrequencyLIST->setHeaderHidden(true);
    FrequencyLIST->setRootIsDecorated(false);
    FrequencyLIST->setUniformRowHeights(true);
    FrequencyLIST->setItemsExpandable(false);
    FrequencyLIST->setSortingEnabled(false);
    FrequencyLIST->setSelectionMode(QAbstractItemView::SingleSelection);
    FrequencyLIST->setSelectionBehavior(QAbstractItemView::SelectRows);
    FrequencyLIST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FrequencyLIST->setDragEnabled(false);
    FrequencyLIST->setFocusPolicy(Qt::ClickFocus);
    FrequencyLIST->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FrequencyLIST->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FrequencyLIST->header()->setStretchLastSection(true);
    FrequencyLIST->header()->setSectionResizeMode(QHeaderView::Fixed);
    FrequencyLIST->header()->setMinimumSectionSize(1);
    FrequencyLIST->setColumnWidth(0, kCountColumnWidth);
    FrequencyLIST->setGeometry(15, 418, 253, 147);
    controls_->Add(FrequencyLIST, ControlKind::Listbox,
                   ControlLock::Left | ControlLock::Top | ControlLock::Right | ControlLock::Bottom);

    // Over the list, so it is made after it.
    ProgressWheel1 = new ProgressWheel(this);
    ProgressWheel1->setGeometry(125, 475, 32, 32);
    ProgressWheel1->hide();
    controls_->Add(ProgressWheel1, ControlKind::Other, {});

    SingleInstancesLABEL = label({16, 567, 250, 20}, Utf8ToQString(Locales::kStatWDSingleInstancesLABEL()), false,
                                 Qt::AlignHCenter, ControlLock::Left | ControlLock::Right | ControlLock::Bottom);
    QPalette grey = SingleInstancesLABEL->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    SingleInstancesLABEL->setPalette(grey);
}

void StatWD::Event_Open()
{
    const bool placedHere = Globals::StatWDLeft == -1 && Globals::StatWDTop == -1;
    if (placedHere) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        Globals::StatWDLeft = 1060;
        Globals::StatWDTop = (screen ? screen->geometry().top() : 0) + 40;
    }
    const int height = std::clamp(Globals::StatWDHeight == 0 ? kMinHeight : Globals::StatWDHeight, kMinHeight,
                                  kMaxHeight);
    QRect content(Globals::StatWDLeft, Globals::StatWDTop, kWidth, height);
    if (placedHere) {
        // Its own default place covers no window's title bar (it floats over
        // them: their buttons would be out of reach).
        const int bar = TitleBarHeight();
        const QRect clear = PlaceClear(content.adjusted(0, -bar, 0, 0), bar, this, true);
        content.moveTopLeft(clear.topLeft() + QPoint(0, bar));
        Globals::StatWDLeft = content.left();
        Globals::StatWDTop = content.top();
    }

    PlaceOnScreen(this, content);

    Globals::isStatVisible = true;
    if (NewestTextArea()) SetMainField(NewestTextArea()());
}

void StatWD::SetMainField(SelectAllTextArea* field)
{
    if (field == mainField_) return;
    disconnect(fieldGone_);
    mainField_ = field;
    // A text area that goes away without its window saying so takes its
    // figures with it: nothing is shown of a text that no longer exists.
    if (field)
        fieldGone_ = connect(field, &QObject::destroyed, this,
                             [this] { GuardedHandler("StatWD.ClearStats", [&] { ClearStats(); }); });
}

int StatWD::ReadingSpeed() const
{
    bool ok = false;
    const int speed = wpmLIST->currentText().toInt(&ok);
    return ok && speed > 0 ? speed : StatsFormat::kReadingSpeeds[StatsFormat::kDefaultSpeedIndex];
}

StatsFormat::Separators StatWD::Separators() const
{
    const QLocale locale;
    return {QStringToUtf8(locale.groupSeparator()), QStringToUtf8(locale.decimalPoint())};
}

bool StatWD::SnapshotIsCurrent() const
{
    return snapshot_ && snapshotField_ == mainField_ && mainField_ &&
           snapshotRevision_ == mainField_->ExactText().Revision();
}

void StatWD::HandBackSnapshot()
{
    if (!snapshot_ || !snapshotField_) return;
    if (std::shared_ptr<const std::string> text = snapshot_->IfMade())
        snapshotField_->ExactText().AdoptUtf8(snapshotRevision_, std::move(text));
}

std::shared_ptr<const TextSnapshot> StatWD::Snapshot()
{
    if (!SnapshotIsCurrent()) {
        // The text the last run made is where the next one starts from.
        HandBackSnapshot();
        snapshot_.reset();  // the old copy goes before the new one is made
        revisionHold_ = mainField_->ExactText().HoldRevisions();
        // What is taken here, on the GUI thread, costs the same on any
        // length of text: the shared UTF-8 of the text, or an earlier one and
        // the edits since. Only when there is neither is the document's own
        // text copied. The UTF-8 the figures count is made on the run's
        // worker thread.
        auto source = std::make_shared<const ExactTextDocument::Utf8Source>(mainField_->ExactText().WholeTextSource());
        if (source->shared)
            snapshot_ = TextSnapshot::Ready(source->shared);
        else
            snapshot_ = TextSnapshot::LaterShared([source] { return source->ToSharedUtf8(); });
        snapshotField_ = mainField_;
        snapshotRevision_ = mainField_->ExactText().Revision();
    }
    return snapshot_;
}

void StatWD::UpdateStatsThreaded()
{
    GuardedHandler("StatWD.UpdateStatsThreaded", [&] {
        if (closed_ || !mainField_) return;
        updateTimer_.stop();
        HoldDrawing();
        awaitingList_ = true;
        const QString updating = Utf8ToQString(Locales::kStatWDUpdatingLABEL());
        for (QLabel* l : {CharsCountTEXT, SpacesCountTEXT, WordsCountTEXT, LinesCountTEXT, CharsCountTEXTRiga,
                          SpacesCountTEXTRiga, WordsCountTEXTRiga, ReadingTimeTotTEXT})
            l->setText(updating);
        if (HoldsDrawing()) {
            // Emptied and the wheel shown once the hold is over, if the
            // count has not ended by then.
            listStale_ = true;
        } else {
            model_->Clear();
            ProgressWheel1->show();
        }
        runner_->StartWholeText(Snapshot());
        UpdateCursorStatsThreaded();
    });
}

void StatWD::UpdateCursorStatsThreaded()
{
    GuardedHandler("StatWD.UpdateCursorStatsThreaded", [&] {
        if (closed_ || !mainField_) return;
        if (!SnapshotIsCurrent()) {
            // The text changed since it was read: the whole-text update that
            // follows the change measures the caret as well (and shows
            // "updating" for it when it starts). It waits for the user to
            // stop: a count started between two keys takes processors and the
            // window's thread from the keys that follow.
            updateTimer_.start();
            return;
        }
        HoldDrawing();
        awaitingCursor_ = true;
        ReadingTimeCurTEXT->setText(Utf8ToQString(Locales::kStatWDUpdatingLABEL()));
        runner_->StartCursor(snapshot_, mainField_->SelStart(), mainField_->SelLength());
    });
}

std::vector<QWidget*> StatWD::HeldControls() const
{
    return {CharsCountTEXT, SpacesCountTEXT,    WordsCountTEXT,     LinesCountTEXT,     CharsCountTEXTRiga,
            SpacesCountTEXTRiga, WordsCountTEXTRiga, ReadingTimeTotTEXT, ReadingTimeCurTEXT, text(8)};
}

void StatWD::HoldDrawing()
{
    // A window not on screen yet is drawn as soon as it is shown.
    if (drawingHeld_ || !isVisible()) return;
    // The figures and captions hold their drawing (each is drawn again,
    // alone, when the hold ends); the list and the wheel are left as they
    // are meanwhile.
    for (QWidget* control : HeldControls())
        control->setUpdatesEnabled(false);
    drawingHeld_ = true;
    holdTimer_.start();
}

void StatWD::EndHold()
{
    // Not the timer's state: a single-shot timer is no longer active when
    // its time-out calls here.
    const bool held = std::exchange(drawingHeld_, false);
    holdTimer_.stop();
    if (listStale_) {
        listStale_ = false;
        // The count goes on: its list is emptied meanwhile, with the wheel.
        if (awaitingList_) {
            model_->Clear();
            ProgressWheel1->show();
        }
    }
    awaitingList_ = false;
    awaitingCursor_ = false;
    if (!held) return;
    for (QWidget* control : HeldControls())
        control->setUpdatesEnabled(true);
}

void StatWD::EndHoldWhenDelivered()
{
    if (!awaitingList_ && !awaitingCursor_) EndHold();
}

void StatWD::ShowZeros()
{
    const StatsFormat::Separators sep = Separators();
    for (QLabel* l : {CharsCountTEXT, SpacesCountTEXT, WordsCountTEXT, LinesCountTEXT})
        l->setText(Utf8ToQString(StatsFormat::Count(0, sep)));
    for (QLabel* l : {CharsCountTEXTRiga, SpacesCountTEXTRiga, WordsCountTEXTRiga})
        l->setText(Utf8ToQString(StatsFormat::Average(0, sep)));
    for (QLabel* l : {ReadingTimeTotTEXT, ReadingTimeCurTEXT})
        l->setText(Utf8ToQString(StatsFormat::ReadingTime(0, ReadingSpeed(), sep)));
    model_->Clear();
    listStale_ = false;
    FitCountColumn();
    ProgressWheel1->hide();
}

void StatWD::ClearStats()
{
    GuardedHandler("StatWD.ClearStats", [&] {
        updateTimer_.stop();
        runner_->ClearAll();
        ShowZeros();
        EndHold();
    });
}

void StatWD::FiguresReady(std::uint64_t, const StatsComputation::TextFigures& f)
{
    GuardedHandler("StatWD.UpdateStats", [&] {
        // The run's text is made: the document keeps it, so that the edits
        // the next run applies are only those made after it.
        HandBackSnapshot();
        const StatsFormat::Separators sep = Separators();
        CharsCountTEXT->setText(Utf8ToQString(StatsFormat::Count(f.characters, sep)));
        SpacesCountTEXT->setText(Utf8ToQString(StatsFormat::Count(f.spaces, sep)));
        WordsCountTEXT->setText(Utf8ToQString(StatsFormat::Count(f.words, sep)));
        LinesCountTEXT->setText(Utf8ToQString(StatsFormat::Count(f.lines, sep)));
        CharsCountTEXTRiga->setText(Utf8ToQString(StatsFormat::Average(f.CharactersPerLine(), sep)));
        SpacesCountTEXTRiga->setText(Utf8ToQString(StatsFormat::Average(f.SpacesPerLine(), sep)));
        WordsCountTEXTRiga->setText(Utf8ToQString(StatsFormat::Average(f.WordsPerLine(), sep)));
        ReadingTimeTotTEXT->setText(Utf8ToQString(StatsFormat::ReadingTime(f.lines == 0 ? 0 : f.words, ReadingSpeed(), sep)));
    });
}

void StatWD::FrequencyReady(std::uint64_t, std::vector<StatsComputation::FrequencyRow> rows)
{
    GuardedHandler("StatWD.UpdateWordsFrequency", [&] {
        listStale_ = false;
        // The same rows as shown (typing seldom changes the repeated
        // words) leave the list as it is.
        if (model_->SetRows(std::move(rows))) FitCountColumn();
        ProgressWheel1->hide();
        awaitingList_ = false;
        EndHoldWhenDelivered();
    });
}

void StatWD::FitCountColumn()
{
    // The column keeps its 50 pixels unless a count needs more: the rows
    // come highest count first, so the first rows hold the widest counts.
    FrequencyLIST->resizeColumnToContents(0);
    if (FrequencyLIST->columnWidth(0) < kCountColumnWidth)
        FrequencyLIST->setColumnWidth(0, kCountColumnWidth);
}

void StatWD::CursorReady(std::uint64_t, const StatsComputation::CursorFigures& f)
{
    GuardedHandler("StatWD.UpdateReadingTime", [&] {
        const StatsFormat::Separators sep = Separators();
        if (!f.hasText) {
            ReadingTimeCurTEXT->setText(Utf8ToQString(StatsFormat::ReadingTime(0, ReadingSpeed(), sep)));
        } else {
            text(8)->setText(Utf8ToQString(f.selection ? Locales::kStatWDReadingTimeSelectionTEXT()
                                           : Locales::kStatWDReadingTimeCursorTEXT()));
            ReadingTimeCurTEXT->setText(Utf8ToQString(StatsFormat::ReadingTime(f.words, ReadingSpeed(), sep)));
        }
        awaitingCursor_ = false;
        EndHoldWhenDelivered();
    });
}

void StatWD::RunFailed(std::exception_ptr error, const char* location)
{
    EndHold();
    GuardedHandler(location, [&] { std::rethrow_exception(error); });
}

void StatWD::wpmLIST_Change(int index)
{
    Globals::ReadingSpeedIndex = index;
    if (!mainField_) {
        // No document to measure: the figures read zero at any speed.
        ClearStats();
        return;
    }
    UpdateStatsThreaded();
}

void StatWD::WaitForComputations()
{
    runner_->WaitForAll();
}

void StatWD::TextChangedIn(SelectAllTextArea* field)
{
    StatWD* window = Existing();
    if (!window || !Globals::isStatVisible || !field) return;
    window->SetMainField(field);
    window->updateTimer_.start();  // restarts: 400 ms after the last change
}

void StatWD::SelectionChangedIn(SelectAllTextArea* field)
{
    StatWD* window = Existing();
    if (!window || !Globals::isStatVisible || !field) return;
    if (window->mainField_ != field) return;
    window->UpdateCursorStatsThreaded();
}

void StatWD::ActivatedWith(SelectAllTextArea* field)
{
    StatWD* window = Existing();
    if (!window || !Globals::isStatVisible || !field) return;
    window->SetMainField(field);
    window->UpdateStatsThreaded();
}

bool StatWD::HasFiguresOf(SelectAllTextArea* field)
{
    StatWD* window = Existing();
    if (!window || !Globals::isStatVisible || !field || window->mainField_ != field) return false;
    return window->runner_->Knows(field->ExactText().Model().Utf8());
}

void StatWD::DocumentClosing(SelectAllTextArea* field)
{
    StatWD* window = Existing();
    if (!window) return;
    window->ClearStats();
    if (window->mainField_ == field) window->SetMainField(nullptr);
    if (window->snapshotField_ == field) {
        window->snapshot_.reset();
        window->snapshotField_ = nullptr;
        window->revisionHold_.reset();
    }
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

void StatWD::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    DrawLines(g, palette().color(QPalette::Dark));
}

void StatWD::closeEvent(QCloseEvent* event)
{
    GuardedHandler("StatWD.CancelClose", [&] {
        Globals::isStatVisible = false;
        closed_ = true;
        updateTimer_.stop();
        EndHold();
        // Nothing a running computation finds reaches the closed window.
        runner_->Shutdown();
        // Nothing reads the text's edits or its copy any more.
        revisionHold_.reset();
        snapshot_.reset();
        snapshotField_ = nullptr;
    });
    event->accept();
}

void StatWD::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    GuardedHandler("StatWD.Moved", [&] {
        Globals::StatWDLeft = geometry().left();
        Globals::StatWDTop = geometry().top();
    });
}

void StatWD::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    GuardedHandler("StatWD.Resizing", [&] { Event_Resized(); });
}

void StatWD::Event_Resized()
{
    // The wheel stays centred on the list, whose height follows the window's.
    const QRect list = controls_->Bounds(FrequencyLIST);
    ProgressWheel1->move(125, list.top() + list.height() / 2 - ProgressWheel1->height() / 2);
    Globals::StatWDHeight = height();
}
