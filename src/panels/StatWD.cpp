#include "panels/StatWD.h"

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
#include <QLabel>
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

// The width of a document window's content: its own place is right of one
// at the screen's left edge.
constexpr int kDocumentWidth = 960;

// Its own place (`content`) where the screen's available area has room for a
// document window and this one side by side; on a narrower screen, the
// area's left edge: it then covers the left of the text rather than the
// lists of the side panel at a document window's right, which are clicked
// while it shows their effect.
QRect BesideTheDocuments(QRect content)
{
    const QMargins frame = FrameMargins();
    const QRect area = AvailableAreaOf(content.marginsAdded(frame));
    const int both = kDocumentWidth + content.width() + 2 * (frame.left() + frame.right());
    if (!area.isEmpty() && area.width() < both)
        content.moveLeft(area.left() + frame.left());
    return content;
}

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
        content = BesideTheDocuments(content);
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
        const ExactTextModel& model = mainField_->ExactText().Model();
        // The edits since the revision the last count is of: a run follows
        // them with that count, and neither makes nor reads the whole text.
        TextSnapshot::Origin origin = TextSnapshot::Following(model.Id(), model.Revision(), model.Edits());
        // What is taken here, on the GUI thread, costs the same on any
        // length of text: the shared UTF-8 of the text, or an earlier one and
        // the edits since. Only when there is neither is the document's own
        // text copied. The UTF-8 the figures count is made on the run's
        // worker thread, and only when the count cannot follow the edits.
        auto source = std::make_shared<const ExactTextDocument::Utf8Source>(mainField_->ExactText().WholeTextSource());
        if (source->shared)
            snapshot_ = TextSnapshot::Ready(source->shared, std::move(origin));
        else
            snapshot_ = TextSnapshot::LaterShared([source] { return source->ToSharedUtf8(); }, std::move(origin));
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
        wholeTextRevision_ = snapshotRevision_;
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
        // The runner keeps the count of that revision: the document keeps
        // the edits after it for the next run to follow.
        if (snapshotField_) snapshotField_->ExactText().Model().KeepEditsFrom(wholeTextRevision_);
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
