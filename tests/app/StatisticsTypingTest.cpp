#include "AppWindows.h"
#include "WaitLimits.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "panels/StatWD.h"
#include "panels/StatsFrequencyModel.h"
#include "panels/core/StatsComputation.h"
#include "panels/core/StatsFormat.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Typing, deleting and pasting in a document window with the statistics
// window open: after every step the figures, the caret's reading time and
// the word list the window shows are those of a count of the text from
// scratch, while the window's count follows the edits.

namespace {

using AppWindows::Settle;

class StatisticsTyping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppWindows::CloseAll();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { AppWindows::CloseAll(); }

    static std::string Shown(const QLabel* label) { return label->text().toStdString(); }

    // Types `text` key by key, as a keyboard with those characters would
    // (QTest's key names cover ASCII only).
    static void Type(QWidget* field, const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            QString key = text.mid(i, 1);
            if (text[i].isHighSurrogate() && i + 1 < text.size()) key = text.mid(i++, 2);
            const int code = key == QStringLiteral("\t") ? Qt::Key_Tab : 0;
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, key);
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
    }

    // Waits for the update that follows a change (the window's 400 ms) and
    // its runs.
    static void WaitForFigures(StatWD& stats)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !stats.UpdatePending(); }, kSettleTimeoutMs));
        stats.WaitForComputations();
        Settle();
        stats.WaitForComputations();
        Settle();
    }

    // What the window shows against a count of `text` from scratch.
    static void ExpectFromScratch(StatWD& stats, const UndoableTextArea& field, const std::string& step)
    {
        SCOPED_TRACE(step);
        const std::string text = field.Text();
        const StatsComputation::TextFigures f = *StatsComputation::Figures(text);
        const int speed = stats.wpmLIST->currentText().toInt();
        EXPECT_EQ(Shown(stats.CharsCountTEXT), StatsFormat::Count(f.characters));
        EXPECT_EQ(Shown(stats.SpacesCountTEXT), StatsFormat::Count(f.spaces));
        EXPECT_EQ(Shown(stats.WordsCountTEXT), StatsFormat::Count(f.words));
        EXPECT_EQ(Shown(stats.LinesCountTEXT), StatsFormat::Count(f.lines));
        EXPECT_EQ(Shown(stats.CharsCountTEXTRiga), StatsFormat::Average(f.CharactersPerLine()));
        EXPECT_EQ(Shown(stats.SpacesCountTEXTRiga), StatsFormat::Average(f.SpacesPerLine()));
        EXPECT_EQ(Shown(stats.WordsCountTEXTRiga), StatsFormat::Average(f.WordsPerLine()));
        EXPECT_EQ(Shown(stats.ReadingTimeTotTEXT), StatsFormat::ReadingTime(f.words, speed));
        const StatsComputation::CursorFigures caret =
            *StatsComputation::Cursor(text, field.SelStart(), field.SelLength());
        EXPECT_EQ(Shown(stats.ReadingTimeCurTEXT), StatsFormat::ReadingTime(caret.words, speed));
        const std::vector<StatsComputation::FrequencyRow> rows = *StatsComputation::WordsFrequency(text);
        const std::vector<StatsComputation::FrequencyRow>& shown = stats.FrequencyModel()->Rows();
        ASSERT_EQ(shown.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_TRUE(shown[k] == rows[k]) << "row " << k << ": " << shown[k].count << " '" << shown[k].word
                                             << "' against " << rows[k].count << " '" << rows[k].word << "'";
    }
};

// A text of many lines with CR, CR LF and LF, tabs, accented and other
// non-Latin words and an emoji, and words met in several spellings; its
// words are few enough for its count to be kept (WorthKeeping).
std::string StartText()
{
    std::string text = "Alpha beta\tcaf\xC3\xA9 s\xC5\x82owo\r\n"
                       "beta ALPHA \xF0\x9F\x98\x80 x_1\rgamma\n"
                       "\xE6\x97\xA5\xE6\x9C\xAC alpha caf\xC3\xA9\r\n";
    for (int k = 0; text.size() < 60000; ++k)
        text += "line " + std::to_string(k % 30) + "\tof The text\r\n";
    return text + "end beta";
}

struct Step
{
    const char* name;
    // Where the caret goes first (code points), and how much is selected.
    std::int64_t caret;
    std::int64_t selected;
    // Keys typed (text), or a key pressed `times` times, or a paste.
    const char* typed;
    Qt::Key key;
    int times;
    const char* pasted;
};

} // namespace

TEST_F(StatisticsTyping, TheWindowShowsTheFiguresOfTheTextAfterEveryStep)
{
    App()->CreateNewDocument();
    MainWindow* window = App()->vettoreFinestre.back();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kSettleTimeoutMs));
    UndoableTextArea* field = window->MainFLD();
    field->SetText(StartText());
    field->resetUndoActions();
    ASSERT_TRUE(App()->MenuHandler(QStringLiteral("MenuWindowStat")));
    StatWD* stats = StatWD::Existing();
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(AppWindows::Activate(window));
    field->setFocus();
    stats->UpdateStatsThreaded();
    WaitForFigures(*stats);
    ExpectFromScratch(*stats, *field, "start");

    static const Step steps[] = {
        {"type_after_a_word", 5, 0, " x", Qt::Key_unknown, 0, nullptr},
        {"backspace_joins_words", 7, 0, nullptr, Qt::Key_Backspace, 2, nullptr},
        {"delete_joins_words", 5, 0, nullptr, Qt::Key_Delete, 1, nullptr},
        {"split_with_a_tab", 3, 0, "\t", Qt::Key_unknown, 0, nullptr},
        {"type_inside_an_accented_word", 16, 0, "\xC3\xA9X", Qt::Key_unknown, 0, nullptr},
        {"remove_the_first_alpha", 0, 0, nullptr, Qt::Key_Delete, 4, nullptr},
        {"return_after_a_cr", 41, 0, nullptr, Qt::Key_Return, 1, nullptr},
        {"delete_a_line_end", 40, 0, nullptr, Qt::Key_Delete, 1, nullptr},
        {"paste_lines_into_a_word", 60, 0, nullptr, Qt::Key_unknown, 0,
         "one\r\ntwo \xF0\x9F\x98\x80 s\xC5\x82owo\rTHE the\tcaf\xC3\x89"},
        {"paste_over_a_selection_across_lines", 20, 90, nullptr, Qt::Key_unknown, 0, "ALPHA alpha\n"},
        {"type_next_to_the_emoji", 33, 0, "zz", Qt::Key_unknown, 0, nullptr},
        {"type_at_the_end", 1 << 30, 0, " The END", Qt::Key_unknown, 0, nullptr},
        {"backspace_at_the_end", 1 << 30, 0, nullptr, Qt::Key_Backspace, 5, nullptr},
    };
    const std::uint64_t followedBefore = stats->Runner().FollowedRuns();
    for (const Step& step : steps) {
        field->SetSelStart(std::min<std::int64_t>(step.caret, field->TextLength()));
        if (step.selected > 0) field->SetSelLength(step.selected);
        if (step.typed) {
            Type(field, QString::fromUtf8(step.typed));
        } else if (step.pasted) {
            QApplication::clipboard()->setText(QString::fromUtf8(step.pasted));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            for (int k = 0; k < step.times; ++k)
                QTest::keyClick(field, step.key);
        }
        WaitForFigures(*stats);
        ExpectFromScratch(*stats, *field, step.name);
        if (HasFatalFailure()) return;
    }
    // The window's count followed the edits rather than counting the text
    // again.
    EXPECT_GE(stats->Runner().FollowedRuns(), followedBefore + std::size(steps) / 2);
}
