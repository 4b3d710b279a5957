#include "panels/StatWD.h"

#include "PaintRecorder.h"

#include "controls/SelectAllTextArea.h"
#include "panels/ProgressWheel.h"
#include "panels/StatsFrequencyModel.h"
#include "platform/WindowControls.h"
#include "platform/OnScreen.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

class StatWDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        Globals::StatWDLeft = 100;
        Globals::StatWDTop = 100;
        Globals::StatWDHeight = 595;
        Globals::ReadingSpeedIndex = 4;
        Globals::isStatVisible = false;
        StatWD::NewestTextArea() = nullptr;
    }

    void TearDown() override
    {
        if (StatWD* w = StatWD::Existing()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StatWD::NewestTextArea() = nullptr;
    }

    // Lets the computations end and their results pass the event loop.
    static void Settle(StatWD& w)
    {
        w.WaitForComputations();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static std::unique_ptr<SelectAllTextArea> Area(const std::string& text)
    {
        auto area = std::make_unique<SelectAllTextArea>();
        area->SetText(text);
        return area;
    }

    static std::string Shown(const QLabel* label) { return label->text().toStdString(); }

    // The columns and rows of a widget's pixels that differ from its
    // background, as it draws itself; -1 when it draws nothing.
    struct Ink
    {
        int left = -1, right = -1, top = -1, bottom = -1;
    };
    static Ink InkOf(QWidget& widget)
    {
        const QImage image = widget.grab().toImage();
        const QColor background = widget.palette().color(widget.backgroundRole());
        Ink ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                        + std::abs(c.blue() - background.blue()) < 96)
                    continue;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = ink.top < 0 ? y : std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }

    static std::vector<std::string> Figures(const StatWD& w)
    {
        std::vector<std::string> out;
        for (const QLabel* l : {w.CharsCountTEXT, w.SpacesCountTEXT, w.WordsCountTEXT, w.LinesCountTEXT,
                                w.CharsCountTEXTRiga, w.SpacesCountTEXTRiga, w.WordsCountTEXTRiga,
                                w.ReadingTimeTotTEXT, w.ReadingTimeCurTEXT})
            out.push_back(Shown(l));
        return out;
    }

    // A text long enough that its computation is still running when the
    // test acts.
    static std::string LongText()
    {
        std::string text;
        for (int k = 0; text.size() < (8u << 20); ++k)
            text += "word " + std::to_string(k % 997) + "\n";
        return text;
    }
};

TEST_F(StatWDTest, IsBuiltHiddenWithItsCaptions)
{
    StatWD* w = StatWD::Shared();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(Globals::isStatVisible);
    EXPECT_EQ(w->windowTitle(), "Statistics");
    EXPECT_EQ(StatWD::Shared(), w);
    EXPECT_EQ(StatWD::Existing(), w);

    const std::vector<std::string> captions = {
        "Characters:", "Spaces:", "Words:", "Lines:", "Avg. characters per line:", "Avg. spaces per line:",
        "Avg. words per line:", "Total reading time:", "Cursor reading time:", "Reading speed (wpm):"};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(Shown(w->text(k)), captions[static_cast<std::size_t>(k)]);
        EXPECT_TRUE(w->text(k)->font().bold());
        EXPECT_TRUE(w->text(k)->alignment() & Qt::AlignRight);
        // Whatever the desktop's small font, no caption is cut off.
        EXPECT_LE(QFontMetrics(w->text(k)->font()).horizontalAdvance(w->text(k)->text()), w->text(k)->width());
    }
    EXPECT_EQ(Shown(w->WordCountLABEL), "Words frequency");
    EXPECT_EQ(Shown(w->SingleInstancesLABEL), "single instances are not listed");
    EXPECT_EQ(w->SingleInstancesLABEL->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    for (const std::string& figure : Figures(*w))
        EXPECT_EQ(figure, "");

    ASSERT_EQ(w->wpmLIST->count(), 11);
    EXPECT_EQ(w->wpmLIST->itemText(0), "100");
    EXPECT_EQ(w->wpmLIST->itemText(10), "300");
    EXPECT_EQ(w->wpmLIST->currentText(), "180");
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));
    EXPECT_EQ(w->theMainField(), nullptr);
}

TEST_F(StatWDTest, ControlsStandWhereTheyBelong)
{
    StatWD* w = StatWD::Shared();
    EXPECT_EQ(w->width(), 287);
    EXPECT_EQ(w->height(), 595);
    EXPECT_EQ(w->minimumWidth(), 287);
    EXPECT_EQ(w->maximumWidth(), 287);
    EXPECT_EQ(w->minimumHeight(), 595);
    EXPECT_EQ(w->text(4)->geometry(), QRect(21, 173, 143, 20));
    EXPECT_EQ(w->CharsCountTEXT->geometry(), QRect(182, 21, 80, 20));
    EXPECT_EQ(w->ReadingTimeCurTEXT->geometry(), QRect(181, 326, 80, 20));
    EXPECT_EQ(w->wpmLIST->geometry(), QRect(196, 359, 63, 20));
    EXPECT_EQ(w->FrequencyLIST->geometry(), QRect(15, 418, 253, 147));
    EXPECT_EQ(w->ProgressWheel1->geometry(), QRect(125, 475, 32, 32));
    EXPECT_EQ(w->SingleInstancesLABEL->geometry(), QRect(16, 567, 250, 20));
    EXPECT_EQ(StatWD::theLine(0), QLine(16, 14, 266, 14));
    EXPECT_EQ(StatWD::theLine(14), QLine(267, 284, 267, 387));
    EXPECT_EQ(w->FrequencyLIST->columnWidth(0), 50);
    EXPECT_TRUE(w->FrequencyLIST->isHeaderHidden());
}

TEST_F(StatWDTest, GrowingTheWindowGrowsTheList)
{
    StatWD* w = StatWD::Shared();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->resize(287, 595 + 101);
    EXPECT_EQ(w->FrequencyLIST->height(), 248);
    EXPECT_EQ(w->SingleInstancesLABEL->y(), 668);
    EXPECT_EQ(w->ProgressWheel1->y(), 526);
    EXPECT_EQ(w->wpmLIST->geometry(), QRect(196, 359, 63, 20));
    EXPECT_EQ(Globals::StatWDHeight, 696);
}

TEST_F(StatWDTest, SavedSpeedChoice)
{
    struct Row
    {
        std::int32_t saved;
        const char* shown;
    };
    for (const Row& row : {Row{4, "180"}, Row{10, "300"}, Row{0, "100"}, Row{11, "180"}, Row{-1, "180"}}) {
        SCOPED_TRACE(row.saved);
        Globals::ReadingSpeedIndex = row.saved;
        StatWD* w = StatWD::Shared();
        EXPECT_EQ(w->wpmLIST->currentText(), row.shown);
        EXPECT_EQ(Globals::ReadingSpeedIndex, row.saved);
        w->close();
    }
}

TEST_F(StatWDTest, FirstRunPlace)
{
    Globals::StatWDLeft = -1;
    Globals::StatWDTop = -1;
    StatWD::Shared();
    EXPECT_EQ(Globals::StatWDLeft, 1060);
    EXPECT_EQ(Globals::StatWDTop, QGuiApplication::primaryScreen()->geometry().top() + 40);
}

TEST_F(StatWDTest, SavedPlace)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Before the window manager has framed it, its frame is its content with
    // a title bar above it: a place is kept where the whole of that lies on
    // the available area, and moved onto it as far as needed where not.
    const int bar = TitleBarHeight();
    const auto fitted = [&](int left, int top, int height) {
        return QPoint(std::clamp(left, area.left(), area.right() + 1 - StatWD::kWidth),
                      std::clamp(top, area.top() + bar, std::max(area.top() + bar, area.bottom() + 1 - height)));
    };
    struct Row
    {
        const char* name;
        int left, top, height;
        QPoint expected;
        int expectedHeight;
    };
    const std::vector<Row> rows = {
        {"kept_where_it_fits", 30, 20, 600, fitted(30, 20, 600), 600},
        {"only_left_unset_is_not_the_first_place", -1, 200, 595, fitted(-1, 200, 595), 595},
        {"height_zero_reads_595", 30, 20, 0, fitted(30, 20, 595), 595},
        {"too_low_height_is_the_minimum", 30, 20, 100, fitted(30, 20, 595), 595},
        {"right_of_every_screen", screen.right() + 500, 20, 595, fitted(screen.right() + 500, 20, 595), 595},
        {"above_every_screen", 30, -5000, 595, fitted(30, -5000, 595), 595},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Globals::StatWDLeft = row.left;
        Globals::StatWDTop = row.top;
        Globals::StatWDHeight = row.height;
        StatWD* w = StatWD::Shared();
        EXPECT_EQ(w->geometry().topLeft(), row.expected);
        EXPECT_EQ(w->height(), row.expectedHeight);
        w->close();
    }
}

TEST_F(StatWDTest, FiguresOfHelloWorld)
{
    auto area = Area("Hello world");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    EXPECT_EQ(Shown(w->CharsCountTEXT), "updating");
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "updating");
    EXPECT_EQ(Shown(w->ReadingTimeCurTEXT), "updating");
    EXPECT_TRUE(w->ProgressWheel1->isVisibleTo(w));
    Settle(*w);
    EXPECT_EQ(Figures(*w), (std::vector<std::string>{"11", "1", "2", "1", "11.00", "1.00", "2.00", "<1 min.",
                                                     "0 min."}));
    EXPECT_EQ(Shown(w->text(8)), "Cursor reading time:");
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));
    EXPECT_EQ(w->FrequencyModel()->rowCount(), 0);
}

// A run that ends soon after it starts is drawn once, its figures in place
// of the old ones, with "updating" in the labels meanwhile all the same; a
// run that takes longer shows "updating" once the hold is over.
TEST_F(StatWDTest, AQuickRunIsDrawnOnceWithItsFigures)
{
    auto area = Area("Hello world");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->UpdateStatsThreaded();
    Settle(*w);
    ASSERT_EQ(Shown(w->CharsCountTEXT), "11");
    // Whatever drawing is due, done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->HoldsDrawing(); }, 10000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    PaintRecorder recorder;
    w->installEventFilter(&recorder);
    area->SetText("Hello there world");
    QElapsedTimer started;
    started.start();
    w->UpdateStatsThreaded();
    EXPECT_EQ(Shown(w->CharsCountTEXT), "updating");
    EXPECT_TRUE(w->HoldsDrawing());
    QCoreApplication::processEvents();
    Settle(*w);
    const bool quick = started.elapsed() < StatWD::kHoldDrawingMs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->HoldsDrawing(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(w->CharsCountTEXT), "17");
    EXPECT_TRUE(w->CharsCountTEXT->updatesEnabled());
    // Only a machine too busy to end the run in time draws "updating".
    if (quick) {
        EXPECT_EQ(recorder.drawings, 1);
    }

    // A quick run whose word list stays the same leaves the list alone.
    area->SetText("the cat and the dog and the end");
    w->UpdateStatsThreaded();
    Settle(*w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->HoldsDrawing(); }, 10000));
    QSignalSpy resets(w->FrequencyModel(), &QAbstractItemModel::modelReset);
    area->SetText("the cat and the dog and the end x");
    started.restart();
    w->UpdateStatsThreaded();
    Settle(*w);
    if (started.elapsed() < StatWD::kHoldDrawingMs) {
        EXPECT_EQ(resets.size(), 0);
    }
    EXPECT_EQ(w->FrequencyModel()->rowCount(), 2);

    // A long run: the hold ends before the run does, with "updating", the
    // list emptied and the wheel.
    area->SetText(LongText());
    w->UpdateStatsThreaded();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->HoldsDrawing(); }, 10000));
    EXPECT_TRUE(w->CharsCountTEXT->updatesEnabled());
    if (Shown(w->CharsCountTEXT) == "updating") {
        EXPECT_EQ(w->FrequencyModel()->rowCount(), 0);
        EXPECT_TRUE(w->ProgressWheel1->isVisibleTo(w));
    }
    Settle(*w);
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));
    // However the hold ended, the figures are drawn.
    for (QWidget* label : {w->CharsCountTEXT, w->WordsCountTEXT, w->ReadingTimeTotTEXT, w->ReadingTimeCurTEXT})
        EXPECT_TRUE(label->updatesEnabled());
    w->removeEventFilter(&recorder);
}

// The word list takes new rows without starting again when it can: the same
// rows leave it as it is (nothing is drawn again), rows changed in place are
// redrawn alone, and only a different number of rows makes a new list.
TEST_F(StatWDTest, TheWordListRedrawsOnlyWhatChanged)
{
    using Row = StatsComputation::FrequencyRow;
    StatsFrequencyModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const std::vector<Row> rows{{5, "the"}, {3, "and"}, {2, "cat"}, {2, "dog"}};
    struct Step
    {
        const char* name;
        std::vector<Row> rows;
        bool changed;
        int resets;
        int firstChanged, lastChanged; // -1: no dataChanged
    };
    const Step steps[] = {
        {"first_rows", rows, true, 1, -1, -1},
        {"the_same_rows", rows, false, 0, -1, -1},
        {"one_count_changed", {{5, "the"}, {3, "and"}, {3, "cat"}, {2, "dog"}}, true, 0, 2, 2},
        {"two_rows_changed", {{6, "the"}, {3, "and"}, {3, "cat"}, {3, "dog"}}, true, 0, 0, 3},
        {"a_row_more", {{6, "the"}, {3, "and"}, {3, "cat"}, {3, "dog"}, {2, "end"}}, true, 1, -1, -1},
        {"emptied", {}, true, 1, -1, -1},
        {"empty_again", {}, false, 0, -1, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        resets.clear();
        changes.clear();
        EXPECT_EQ(model.SetRows(step.rows), step.changed);
        EXPECT_EQ(model.Rows(), step.rows);
        EXPECT_EQ(resets.size(), step.resets);
        if (step.firstChanged < 0) {
            EXPECT_EQ(changes.size(), 0);
        } else {
            ASSERT_EQ(changes.size(), 1);
            EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), step.firstChanged);
            EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), step.lastChanged);
            EXPECT_EQ(changes[0][1].value<QModelIndex>().column(), 1);
        }
    }
}

// The largest figures a text of the program can give (a text area holds
// at most 2^31 - 1 characters), as a finished computation hands them to the
// window: every figure shows whole, the count column of the word list as
// well.
TEST_F(StatWDTest, TheLargestFiguresShowWhole)
{
    constexpr std::int64_t kChars = 2147483647;
    struct Row
    {
        const char* name;
        StatsComputation::TextFigures figures;
        std::int64_t cursorWords;
        std::int64_t topCount;
    };
    const Row rows[] = {
        // One line of single-letter words: the largest averages.
        {"one_line", {kChars, kChars / 2, kChars / 2 + 1, 1}, kChars / 2 + 1, kChars / 2 + 1},
        // Nothing but line ends: the most lines.
        {"only_line_ends", {kChars, 0, 0, kChars + 1}, 0, 0},
        // Nothing but blanks.
        {"only_blanks", {kChars, kChars, 0, 1}, 0, 0},
    };
    Globals::ReadingSpeedIndex = 0; // 100 words a minute: the longest reading times
    StatWD* w = StatWD::Shared();
    w->move(40, 40);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    StatsRunner::Sink& sink = *w;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sink.FiguresReady(0, row.figures);
        sink.CursorReady(0, {true, true, row.cursorWords});
        std::vector<StatsComputation::FrequencyRow> words;
        if (row.topCount > 0)
            words = {{row.topCount, "a"}, {2, "b"}};
        sink.FrequencyReady(0, words);
        QCoreApplication::processEvents();
        for (QLabel* l : {w->CharsCountTEXT, w->SpacesCountTEXT, w->WordsCountTEXT, w->LinesCountTEXT,
                          w->CharsCountTEXTRiga, w->SpacesCountTEXTRiga, w->WordsCountTEXTRiga,
                          w->ReadingTimeTotTEXT, w->ReadingTimeCurTEXT}) {
            SCOPED_TRACE(Shown(l));
            // What the label draws: a figure (right-aligned) cut off has ink
            // in its first column; a readable one is some pixels high.
            const Ink ink = InkOf(*l);
            EXPECT_GT(ink.left, 0) << "the figure is cut off";
            EXPECT_GE(ink.bottom - ink.top + 1, 6) << "the figure is too small to read";
        }
        // The word list's counts: the column is as wide as its cell with
        // the widest count needs to show it unshortened.
        if (row.topCount > 0) {
            const QModelIndex top = w->FrequencyModel()->index(0, 0);
            QStyleOptionViewItem option;
            option.initFrom(w->FrequencyLIST);
            EXPECT_LE(w->FrequencyLIST->itemDelegate()->sizeHint(option, top).width(),
                      w->FrequencyLIST->columnWidth(0))
                << top.data().toString().toStdString();
        }
    }
    EXPECT_EQ(Shown(w->CharsCountTEXT), "2,147,483,647");
    EXPECT_EQ(Shown(w->LinesCountTEXT), "1");
    EXPECT_EQ(Shown(w->CharsCountTEXTRiga), "2,147,483,647.00");
}

TEST_F(StatWDTest, FiguresOfAnEmptyText)
{
    auto area = Area("");
    StatWD* w = StatWD::Shared();
    w->text(8)->setText("Selection reading time:");
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    Settle(*w);
    EXPECT_EQ(Figures(*w),
              (std::vector<std::string>{"0", "0", "0", "0", "0.00", "0.00", "0.00", "0 min.", "0 min."}));
    EXPECT_EQ(Shown(w->text(8)), "Selection reading time:");
}

TEST_F(StatWDTest, LineEndsOfEveryKind)
{
    auto area = Area("one\r\ntwo\rthree\nfour\r\n");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    Settle(*w);
    EXPECT_EQ(Shown(w->CharsCountTEXT), "21");
    EXPECT_EQ(Shown(w->WordsCountTEXT), "4");
    EXPECT_EQ(Shown(w->LinesCountTEXT), "5");
    EXPECT_EQ(Shown(w->CharsCountTEXTRiga), "4.20");
}

TEST_F(StatWDTest, WordListByCountHighestFirst)
{
    auto area = Area("The cat and the dog and THE end");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    Settle(*w);
    const QAbstractItemModel* model = w->FrequencyLIST->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "3");
    EXPECT_EQ(model->index(0, 1).data().toString().toLower(), "the");
    EXPECT_EQ(model->index(1, 0).data().toString(), "2");
    EXPECT_EQ(model->index(1, 1).data().toString(), "and");
    EXPECT_TRUE(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
}

TEST_F(StatWDTest, SelectionReadingTime)
{
    std::string text = "😀 ";
    for (int k = 0; k < 200; ++k)
        text += "word ";
    auto area = Area(text);
    Globals::ReadingSpeedIndex = 0;  // 100 words per minute
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    area->SetSelStart(2);  // after the emoji and its blank, in code points
    area->SetSelLength(area->TextLength() - 2);
    w->UpdateStatsThreaded();
    Settle(*w);
    EXPECT_EQ(Shown(w->text(8)), "Selection reading time:");
    EXPECT_EQ(Shown(w->ReadingTimeCurTEXT), "2 min.");

    // Nothing selected, the caret after the first word: under a minute.
    area->SetSelStart(6);
    area->SetSelLength(0);
    w->UpdateCursorStatsThreaded();
    Settle(*w);
    EXPECT_EQ(Shown(w->text(8)), "Cursor reading time:");
    EXPECT_EQ(Shown(w->ReadingTimeCurTEXT), "<1 min.");
}

TEST_F(StatWDTest, PickingASpeedStoresItAndMeasuresAgain)
{
    std::string text;
    for (int k = 0; k < 360; ++k)
        text += "w ";
    auto area = Area(text);
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    Settle(*w);
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "2 min.");

    w->wpmLIST->setCurrentIndex(10);
    EXPECT_EQ(Globals::ReadingSpeedIndex, 10);
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "updating");
    Settle(*w);
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "2 min.");  // 360 words at 300
    w->wpmLIST->setCurrentIndex(5);
    Settle(*w);
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "2 min.");  // at 200
    w->wpmLIST->setCurrentIndex(6);
    Settle(*w);
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "2 min.");  // at 220
    w->wpmLIST->setCurrentIndex(9);
    Settle(*w);
    EXPECT_EQ(Shown(w->ReadingTimeTotTEXT), "2 min.");  // at 280
}

TEST_F(StatWDTest, PickingASpeedWithoutADocumentShowsZeros)
{
    StatWD* w = StatWD::Shared();
    w->wpmLIST->setCurrentIndex(2);
    EXPECT_EQ(Globals::ReadingSpeedIndex, 2);
    EXPECT_EQ(Figures(*w),
              (std::vector<std::string>{"0", "0", "0", "0", "0.00", "0.00", "0.00", "0 min.", "0 min."}));
}

TEST_F(StatWDTest, ClearStatsDuringARun)
{
    auto area = Area(LongText());
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    w->ClearStats();
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));
    Settle(*w);
    EXPECT_EQ(Figures(*w),
              (std::vector<std::string>{"0", "0", "0", "0", "0.00", "0.00", "0.00", "0 min.", "0 min."}));
    EXPECT_EQ(w->FrequencyModel()->rowCount(), 0);
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));
}

TEST_F(StatWDTest, AResultOnItsWayIsDroppedByClearStats)
{
    auto area = Area("a a b b");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    w->WaitForComputations();  // the results wait in the event queue
    w->ClearStats();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(w->WordsCountTEXT), "0");
    EXPECT_EQ(w->FrequencyModel()->rowCount(), 0);
}

TEST_F(StatWDTest, ClosingDuringARunWritesNothingAfter)
{
    auto area = Area(LongText());
    QPointer<StatWD> w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    w->close();
    EXPECT_FALSE(Globals::isStatVisible);
    EXPECT_EQ(StatWD::Existing(), nullptr);
    EXPECT_FALSE(w->Runner().IsRunning(StatsRunner::Kind::WholeText));
    // Deliver whatever was posted, but keep the window for a look.
    QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(Shown(w->CharsCountTEXT), "updating");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());

    // The next use builds a new window, whose figures start empty.
    StatWD* again = StatWD::Shared();
    EXPECT_TRUE(Globals::isStatVisible);
    EXPECT_EQ(Shown(again->CharsCountTEXT), "");
}

TEST_F(StatWDTest, TheMeasuredAreaIsForgottenWhenItGoes)
{
    auto area = Area("one two");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    area.reset();
    EXPECT_EQ(w->theMainField(), nullptr);
    Settle(*w);
    // Its figures went with it, also those of the run still going.
    EXPECT_EQ(Figures(*w),
              (std::vector<std::string>{"0", "0", "0", "0", "0.00", "0.00", "0.00", "0 min.", "0 min."}));
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));

    w->CharsCountTEXT->setText("");
    w->UpdateStatsThreaded();  // with nothing to measure, does nothing at all
    EXPECT_EQ(Shown(w->CharsCountTEXT), "");
    EXPECT_FALSE(w->ProgressWheel1->isVisibleTo(w));
}

TEST_F(StatWDTest, DocumentClosingClearsAndForgets)
{
    auto area = Area("one one");
    StatWD* w = StatWD::Shared();
    w->SetMainField(area.get());
    w->UpdateStatsThreaded();
    StatWD::DocumentClosing(area.get());
    EXPECT_EQ(w->theMainField(), nullptr);
    Settle(*w);
    EXPECT_EQ(Shown(w->WordsCountTEXT), "0");
}

TEST_F(StatWDTest, ADocumentNeverBuildsTheWindow)
{
    auto area = Area("one");
    StatWD::TextChangedIn(area.get());
    StatWD::SelectionChangedIn(area.get());
    StatWD::ActivatedWith(area.get());
    StatWD::DocumentClosing(area.get());
    EXPECT_EQ(StatWD::Existing(), nullptr);
    EXPECT_FALSE(Globals::isStatVisible);
}

TEST_F(StatWDTest, TextChangesUpdateAfterTheDelay)
{
    auto area = Area("one two");
    StatWD* w = StatWD::Shared();
    StatWD::ActivatedWith(area.get());
    Settle(*w);
    EXPECT_EQ(Shown(w->WordsCountTEXT), "2");

    area->SetText("one two three");
    StatWD::TextChangedIn(area.get());
    EXPECT_TRUE(w->UpdatePending());
    // The caret moved with the change: its figure waits for the update
    // instead of reading the changed text at once.
    const std::uint64_t caretRun = w->Runner().CurrentRun(StatsRunner::Kind::Cursor);
    StatWD::SelectionChangedIn(area.get());
    EXPECT_EQ(w->Runner().CurrentRun(StatsRunner::Kind::Cursor), caretRun);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->UpdatePending(); }, 10000));
    Settle(*w);
    EXPECT_EQ(Shown(w->WordsCountTEXT), "3");
    EXPECT_EQ(Shown(w->ReadingTimeCurTEXT), "0 min.");

    // A caret move on an unchanged text is measured at once.
    area->SetSelStart(area->TextLength());
    StatWD::SelectionChangedIn(area.get());
    EXPECT_FALSE(w->UpdatePending());
    Settle(*w);
    EXPECT_EQ(Shown(w->ReadingTimeCurTEXT), "<1 min.");
}

// While the user types, each key's caret move puts the whole-text update
// off again: it starts once the typing has stopped for the delay, never
// between two keys.
TEST_F(StatWDTest, TypingPutsTheUpdateOffUntilItStops)
{
    auto area = Area("one two");
    StatWD* w = StatWD::Shared();
    StatWD::ActivatedWith(area.get());
    Settle(*w);
    const std::uint64_t before = w->Runner().CurrentRun(StatsRunner::Kind::WholeText);

    area->SetText("one two three");
    StatWD::SelectionChangedIn(area.get());
    ASSERT_TRUE(w->UpdatePending());
    QTest::qWait(StatWD::kUpdateDelayMs / 2);
    const int left = w->UpdateDueIn();
    area->SetText("one two three four");
    StatWD::SelectionChangedIn(area.get());
    EXPECT_GT(w->UpdateDueIn(), left) << "the next key puts the update off";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->UpdatePending(); }, 10000));
    Settle(*w);
    EXPECT_EQ(Shown(w->WordsCountTEXT), "4");
    EXPECT_GT(w->Runner().CurrentRun(StatsRunner::Kind::WholeText), before);
}

TEST_F(StatWDTest, ANewWindowMeasuresTheNewestDocument)
{
    auto area = Area("x");
    StatWD::NewestTextArea() = [&] { return area.get(); };
    EXPECT_EQ(StatWD::Shared()->theMainField(), area.get());
}

TEST_F(StatWDTest, MovingStoresThePlace)
{
    StatWD* w = StatWD::Shared();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->move(60, 70);
    QCoreApplication::processEvents();
    EXPECT_EQ(Globals::StatWDLeft, w->geometry().left());
    EXPECT_EQ(Globals::StatWDTop, w->geometry().top());
}

} // namespace
