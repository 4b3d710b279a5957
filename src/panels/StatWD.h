#pragma once

#include "panels/core/StatsFormat.h"
#include "panels/core/StatsRunner.h"

#include <QLine>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTreeView;
class ProgressWheel;
class SelectAllTextArea;
class StatsFrequencyModel;
class WindowControls;

// The statistics window: a narrow floating window with the figures of one
// document's text (characters, spaces, words, lines, their per-line averages,
// the total reading time and that of the selection or of the text before the
// caret at the chosen speed) and the words that occur more than once, most
// frequent first.
//
// The figures are computed on worker threads over a snapshot of the text
// (StatsRunner); the window shows "updating" in a figure until its run hands
// it over, and only the newest run ever writes. Closing the window cancels
// its runs; nothing is written after. The measured text area is held through
// a QPointer and forgotten when its window closes.
//
// While a run has just started the window holds its drawing, for
// kHoldDrawingMs at most: a run that ends by then (a pause in typing on any
// length of text, a caret move) is drawn once, its new figures in place of
// the old, rather than twice with "updating" in between, and its word list
// is left as it is when it has the same rows; a longer run shows "updating",
// the emptied list and the wheel once the time is up. What the labels hold
// is the same either way.
//
// Its place, height and reading speed live in the settings globals
// (StatWDLeft, StatWDTop, StatWDHeight, ReadingSpeedIndex) and are kept at
// every move, resize and choice.
//
// What a finished run hands over reaches the window through its Sink, the
// window's one way of showing figures (tests hand it the largest figures a
// text can give).
class StatWD : public QWidget, public StatsRunner::Sink
{
    Q_OBJECT
public:
    // The statistics window; when none is open, builds one, hidden (building
    // sets Globals::isStatVisible). Whoever wants it on screen shows it.
    static StatWD* Shared();
    // The open window, or null. Whatever merely keeps the figures current
    // (a document's edits, its closing) uses this and never builds a window.
    static StatWD* Existing();

    // Where a new window finds the text it measures first: the newest
    // document window's text area. Set by the application; unset, a new
    // window measures nothing until a document window points it at its text.
    static std::function<SelectAllTextArea*()>& NewestTextArea();

    ~StatWD() override;

    void FiguresReady(std::uint64_t run, const StatsComputation::TextFigures& figures) override;
    void FrequencyReady(std::uint64_t run, std::vector<StatsComputation::FrequencyRow> rows) override;
    void CursorReady(std::uint64_t run, const StatsComputation::CursorFigures& figures) override;
    void RunFailed(std::exception_ptr error, const char* location) override;

    // The text area measured, or null.
    SelectAllTextArea* theMainField() const { return mainField_; }
    void SetMainField(SelectAllTextArea* field);

    // All figures anew: the whole text, then the caret and the word list.
    void UpdateStatsThreaded();
    // The reading time of the selection or up to the caret anew. While the
    // text has changed since it was last read, this waits for the next
    // whole-text update (which measures the caret too), so that moving the
    // caret while typing never copies the whole text; that update comes
    // kUpdateDelayMs after the last such caret move, so that none starts
    // while the user is still typing.
    void UpdateCursorStatsThreaded();
    // Cancels the running computations and shows zeros and an empty list.
    void ClearStats();

    // The document window's side. Each acts on the open window only, and
    // only while the statistics are meant to be on screen.
    static constexpr int kUpdateDelayMs = 400;
    // The text of `field` changed: all figures anew 400 ms after the last change.
    static void TextChangedIn(SelectAllTextArea* field);
    // The selection of `field` changed.
    static void SelectionChangedIn(SelectAllTextArea* field);
    // The window of `field` became active: measure its text now.
    static void ActivatedWith(SelectAllTextArea* field);
    // Whether the open window measures `field` and still keeps the count of
    // its text as it is now (an undo brought back a text counted before):
    // an update then shows its figures at once, without counting.
    static bool HasFiguresOf(SelectAllTextArea* field);
    // The window of `field` is closing: the figures are cleared and the
    // area forgotten when it is the one measured.
    static void DocumentClosing(SelectAllTextArea* field);

    // Waits for the running computations to end (what they post still has
    // to pass the event loop).
    void WaitForComputations();
    bool UpdatePending() const { return updateTimer_.isActive(); }
    // Milliseconds until the pending update starts; -1 when none is pending.
    int UpdateDueIn() const { return updateTimer_.remainingTime(); }
    const StatsRunner& Runner() const { return *runner_; }

    // The controls, by the names the window's code uses.
    QLabel* text(int index) const { return text_.at(static_cast<std::size_t>(index)); }
    QLabel* CharsCountTEXT = nullptr;
    QLabel* SpacesCountTEXT = nullptr;
    QLabel* WordsCountTEXT = nullptr;
    QLabel* LinesCountTEXT = nullptr;
    QLabel* CharsCountTEXTRiga = nullptr;
    QLabel* SpacesCountTEXTRiga = nullptr;
    QLabel* WordsCountTEXTRiga = nullptr;
    QLabel* ReadingTimeTotTEXT = nullptr;
    QLabel* ReadingTimeCurTEXT = nullptr;
    QComboBox* wpmLIST = nullptr;
    QLabel* WordCountLABEL = nullptr;
    QTreeView* FrequencyLIST = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    QLabel* SingleInstancesLABEL = nullptr;
    StatsFrequencyModel* FrequencyModel() const { return model_; }

    // The separator lines that frame the three boxes, in window coordinates.
    static constexpr int kLineCount = 15;
    static QLine theLine(int index);
    static void DrawLines(QPainter& g, const QColor& colour);

    static constexpr int kHoldDrawingMs = 250;
    // Whether the window holds its drawing for a run that has just started.
    bool HoldsDrawing() const { return drawingHeld_; }

    static constexpr int kWidth = 287;
    static constexpr int kMinHeight = 595;
    // The word list's count column, unless a count needs more.
    static constexpr int kCountColumnWidth = 50;
    static constexpr int kMaxHeight = 32000;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    StatWD();
    void CreateControls();
    void Event_Open();
    void Event_Resized();
    void wpmLIST_Change(int index);

    // The reading speed chosen, in words per minute.
    int ReadingSpeed() const;
    StatsFormat::Separators Separators() const;
    // The text of the measured area, taken once per change of it.
    std::shared_ptr<const TextSnapshot> Snapshot();
    // Hands the text a worker made of the snapshot back to its document.
    void HandBackSnapshot();
    bool SnapshotIsCurrent() const;
    void ShowZeros();
    // Widens the word list's count column to its widest count.
    void FitCountColumn();
    // Holds the drawing for a run that starts now (see the class comment),
    // and ends the hold: its time is up, or the runs held for have handed
    // their figures over, or there are none.
    void HoldDrawing();
    void EndHold();
    void EndHoldWhenDelivered();
    // The controls whose drawing is held.
    std::vector<QWidget*> HeldControls() const;

    std::array<QLabel*, 10> text_{};
    StatsFrequencyModel* model_ = nullptr;
    WindowControls* controls_ = nullptr;
    QPointer<SelectAllTextArea> mainField_;
    QMetaObject::Connection fieldGone_;
    QTimer updateTimer_;
    QTimer holdTimer_;
    bool drawingHeld_ = false;
    // Runs whose figures the hold waits for.
    bool awaitingList_ = false;
    bool awaitingCursor_ = false;
    // The word list shown is of an earlier count, and not emptied yet.
    bool listStale_ = false;
    std::unique_ptr<StatsRunner> runner_;
    bool closed_ = false;

    std::shared_ptr<const TextSnapshot> snapshot_;
    // Keeps the measured text's edits from the snapshot's revision on, so
    // that the next snapshot is the text made of this one and those edits.
    std::shared_ptr<const void> revisionHold_;
    QPointer<SelectAllTextArea> snapshotField_;
    quint64 snapshotRevision_ = 0;
    // The revision the last whole-text run measures.
    quint64 wholeTextRevision_ = 0;
};
