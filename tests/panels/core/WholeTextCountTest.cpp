#include "panels/core/WholeTextCount.h"

#include "engine/strings/CodePoints.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Row = StatsComputation::FrequencyRow;

// A text long enough to be recounted: words of every kind (capitals,
// accents, digits, an emoji, words seen once) and every line end.
std::string LongText(std::mt19937& random)
{
    static const char* const words[] = {"the", "The", "THE", "caf\xC3\xA9", "CAF\xC3\x89", "na\xC3\xAFve",
                                        "\xC3\x9C" "ber", "don't", "x_1", "2024", "\xF0\x9F\x98\x80",
                                        "\xC5\x92uvre", "word", "a", "\xC2\xA0"};
    static const char* const gaps[] = {" ", ", ", ".\n", "\r\n", "\r", "\t", "\n\r", " -- ", "\n\n"};
    std::string text;
    for (int k = 0; text.size() < WholeTextCount::kRecountFrom + 40000; ++k) {
        text += words[random() % std::size(words)];
        if (random() % 40 == 0) text += std::to_string(k);
        text += gaps[random() % std::size(gaps)];
    }
    return text;
}

// What a whole count gives: the reference for every recount.
void ExpectWholeCount(const WholeTextCount& count, const std::string& text)
{
    const auto figures = StatsComputation::Figures(text);
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(count.Figures(), *figures);
    const auto rows = StatsComputation::WordsFrequency(text);
    ASSERT_TRUE(rows.has_value());
    const std::vector<Row> got = count.Rows();
    ASSERT_EQ(got.size(), rows->size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k], (*rows)[k]) << "row " << k << ": " << got[k].word << " " << got[k].count << " against "
                                      << (*rows)[k].word << " " << (*rows)[k].count;
    }
}

// Edits such as typing makes, anywhere in the text (its first word, its
// last, inside a CR LF, a word's first or only occurrence, line ends put in
// and taken out), one after another: each recount is the whole count of its
// text, and a recount is what each one is.
TEST(WholeTextCount, RecountsAreWholeCounts)
{
    std::mt19937 random(47);
    std::string text = LongText(random);
    auto count = WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr);
    ASSERT_TRUE(count);
    EXPECT_FALSE(count->Recounted());
    ExpectWholeCount(*count, text);

    static const char* const typed[] = {"x", "The", "\n", "\r", "\r\n", " ", "caf\xC3\xA9", "Q", "9", "\xC3\xA9",
                                        "new", "THE ", "rare1 rare2", "",
                                        "pasted line\r\nand another\n\nThe end\rcaf\xC3\xA9 2024 x_1 "};
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        std::size_t at = random() % (text.size() + 1);
        if (step % 10 == 0) at = 0;
        if (step % 10 == 1) at = text.size();
        // Never inside a character.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        std::size_t removed = random() % 4 == 0 ? random() % 12 : random() % 9 == 0 ? random() % 400 : 0;
        removed = std::min(removed, text.size() - at);
        while (at + removed < text.size() && (static_cast<unsigned char>(text[at + removed]) & 0xC0) == 0x80)
            ++removed;
        text.replace(at, removed, typed[random() % std::size(typed)]);
        count = WholeTextCount::Make(std::make_shared<const std::string>(text), count);
        ASSERT_TRUE(count);
        EXPECT_TRUE(count->Recounted());
        ExpectWholeCount(*count, text);
        if (HasFatalFailure()) return;
    }
}

// A change of much of the text, a short text and a stopped count: counted
// whole, or not at all.
TEST(WholeTextCount, LargeChangesAreCountedWhole)
{
    std::mt19937 random(7);
    const std::string text = LongText(random);
    const auto first = WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr);
    ASSERT_TRUE(first);

    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto whole = WholeTextCount::Make(std::make_shared<const std::string>(upper), first);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->Recounted());
    ExpectWholeCount(*whole, upper);

    const std::string shortText = "a short text, a text";
    const auto small = WholeTextCount::Make(std::make_shared<const std::string>(shortText), whole);
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->Recounted());
    ExpectWholeCount(*small, shortText);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(WholeTextCount::Make(std::make_shared<const std::string>(text + "x"), first, stopped.get_token()));
    EXPECT_FALSE(WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr, stopped.get_token()));
}

// A count is worth keeping for the next when its word list is small beside
// the text, as in prose, and not when the words are mostly distinct.
TEST(WholeTextCount, OnlyACountWithFewDistinctWordsIsWorthKeeping)
{
    std::string prose;
    while (prose.size() < WholeTextCount::kRecountFrom + 40000)
        prose += "The cat and the caf\xC3\xA9, a word\r\nand another one.\n";
    const auto proseCount = WholeTextCount::Make(std::make_shared<const std::string>(prose), nullptr);
    ASSERT_TRUE(proseCount);
    EXPECT_TRUE(proseCount->WorthKeeping());

    std::string numbers;
    for (int k = 0; numbers.size() < WholeTextCount::kRecountFrom + 40000; ++k)
        numbers += "w" + std::to_string(k) + "\n";
    const auto numbersCount = WholeTextCount::Make(std::make_shared<const std::string>(numbers), nullptr);
    ASSERT_TRUE(numbersCount);
    EXPECT_FALSE(numbersCount->WorthKeeping());
    ExpectWholeCount(*numbersCount, numbers);
}

// The figures are told as soon as they are known, also from a recount.
TEST(WholeTextCount, FiguresAreToldFirst)
{
    std::mt19937 random(3);
    const std::string text = LongText(random);
    int told = 0;
    const auto tell = [&](const StatsComputation::TextFigures& f) {
        ++told;
        EXPECT_GT(f.words, 0);
    };
    const auto first = WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr, {}, tell);
    EXPECT_EQ(told, 1);
    const auto second = WholeTextCount::Make(std::make_shared<const std::string>("x" + text), first, {}, tell);
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->Recounted());
}

} // namespace

// ---- Following edits ---------------------------------------------------------

namespace {

// Applies an edit in code points to a plain string, as the text area does.
void ApplyEdit(std::string& text, const TextEdit& edit)
{
    const std::size_t at = CodePoints::ByteOffset(text, edit.start);
    const std::size_t to = at + CodePoints::ByteOffset(std::string_view(text).substr(at), edit.removed);
    text.replace(at, to - at, edit.inserted);
}

// The first byte where two texts differ, for a message.
std::string FirstDifference(const std::vector<Row>& got, const std::vector<Row>& want)
{
    for (std::size_t k = 0; k < std::min(got.size(), want.size()); ++k)
        if (!(got[k] == want[k]))
            return "row " + std::to_string(k) + ": " + std::to_string(got[k].count) + " '" + got[k].word + "' against "
                   + std::to_string(want[k].count) + " '" + want[k].word + "'";
    return std::to_string(got.size()) + " rows against " + std::to_string(want.size());
}

// What a count from scratch gives for `text`: figures, rows, and the caret
// at a few places; the count that followed edits must give the same.
void ExpectFromScratch(const WholeTextCount& count, const std::string& text, const std::string& name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(count.Figures(), *StatsComputation::Figures(text));
    const std::vector<Row> want = *StatsComputation::WordsFrequency(text);
    const std::vector<Row> got = count.Rows();
    ASSERT_TRUE(got == want) << FirstDifference(got, want);
    const std::int64_t characters = count.Figures().characters;
    for (const auto& [selStart, selLength] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 0}, {characters, 0}, {characters / 2, 0}, {characters / 3, characters / 3}, {1, characters},
             {characters - 1, 0}, {characters / 2 - 1, 3}}) {
        const StatsComputation::CursorFigures got = count.Cursor(selStart, selLength);
        const StatsComputation::CursorFigures want = *StatsComputation::Cursor(text, selStart, selLength);
        ASSERT_EQ(got.words, want.words) << "caret " << selStart << "+" << selLength;
        ASSERT_EQ(got, want) << "caret " << selStart << "+" << selLength;
    }
}

struct EditRow
{
    const char* name;
    std::int64_t start; // code points
    std::int64_t removed;
    const char* inserted;
};

} // namespace

// Typing, deleting and pasting across word boundaries, at line ends of every
// kind, in non-Latin words and next to an emoji: after every step the count
// that followed the edits gives what a count of the text from scratch gives,
// figure for figure, row for row and at the caret.
TEST(WholeTextCount, FollowsEditsAsACountFromScratch)
{
    // "Caf\xC3\xA9" is Café; the Polish word is two words; the emoji none.
    const std::string start = "Alpha beta\tcaf\xC3\xA9 s\xC5\x82owo\r\n"
                              "beta ALPHA \xF0\x9F\x98\x80 x_1\rgamma\n"
                              "\xE6\x97\xA5\xE6\x9C\xAC alpha caf\xC3\xA9\r\n"
                              "end beta";
    static const EditRow rows[] = {
        {"type_a_letter_in_a_word", 2, 0, "x"},                  // Alxpha: a new word
        {"undo_it_by_deleting", 2, 1, ""},                       // Alpha again, first once more
        {"join_two_words", 5, 1, ""},                            // Alphabeta
        {"split_them_again", 5, 0, " "},                         // Alpha beta
        {"split_a_word_with_a_tab", 2, 0, "\t"},                 // Al pha
        {"join_it_back", 2, 1, ""},
        {"lf_after_a_cr_makes_crlf", 40, 0, "\n"},              // x_1\r\ngamma
        {"cr_before_an_lf", 46, 0, "\r"},                       // gamma\r\n
        {"delete_the_cr_of_a_crlf", 46, 1, ""},
        {"delete_the_lf_of_a_crlf", 40, 1, ""},                  // x_1\rgamma
        {"delete_a_whole_crlf", 21, 2, ""},                      // s\xC5\x82owobeta
        {"put_it_back", 21, 0, "\r\n"},
        {"type_inside_cjk", 47, 0, "\xE6\x96\x87"},
        {"type_after_the_emoji", 35, 0, "a"},                   // the emoji, then "a"
        {"delete_the_emoji", 34, 1, ""},
        {"type_inside_an_accented_word", 14, 0, "x"},            // cafx\xC3\xA9
        {"delete_it_again", 14, 1, ""},
        {"remove_the_first_alpha", 0, 6, ""},                    // ALPHA becomes the first spelling
        {"remove_the_first_beta", 0, 5, ""},
        {"paste_lines_across_a_word", 3, 2, "Alpha\r\nbeta\rBETA\ngamma caf\xC3\x89 "},
        {"paste_at_the_start", 0, 0, "Zeta zeta\r\n"},
        {"paste_at_the_end", 200, 0, "\nzeta ZETA end"},
        {"delete_across_lines", 10, 30, ""},
        {"delete_everything", 0, 100000, ""},
        {"type_into_nothing", 0, 0, "a"},
        {"and_more", 1, 0, "b a\r\nab"},
    };
    std::string text = start;
    auto count = WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr);
    ASSERT_TRUE(count);
    ExpectFromScratch(*count, text, "start");
    std::uint64_t revision = 1;
    for (const EditRow& row : rows) {
        const TextEdit edit{row.start, row.removed, row.inserted, ++revision};
        // The edit clamped to the text, as the count clamps it.
        const std::int64_t length = CodePoints::Count(text);
        TextEdit clamped = edit;
        clamped.start = std::min(edit.start, length);
        clamped.removed = std::min(edit.removed, length - clamped.start);
        ApplyEdit(text, clamped);
        ASSERT_EQ(count->Follow({edit}), WholeTextCount::Followed::Done) << row.name;
        EXPECT_EQ(count->Revision(), revision);
        EXPECT_FALSE(count->Text()) << "a count that follows edits is of no one string";
        ExpectFromScratch(*count, text, row.name);
        if (HasFatalFailure()) return;
    }
}

// The same on a long text (whose pieces are measured from marks) with edits
// anywhere, one after another and several at once: each count that followed
// them is what a count from scratch gives, and the count never holds more
// pieces than the places edited make.
TEST(WholeTextCount, FollowsRandomEditsOnALongText)
{
    std::mt19937 random(29);
    std::string text = LongText(random);
    auto count = WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr);
    ASSERT_TRUE(count);
    static const char* const typed[] = {"x", "The", "\n", "\r", "\r\n", " ", "caf\xC3\xA9", "Q", "9", "\xC3\xA9",
                                        "new", "THE ", "rare1 rare2", "", "\xF0\x9F\x98\x80", "s\xC5\x82owo",
                                        "pasted line\r\nand another\n\nThe end\rcaf\xC3\xA9 2024 x_1 "};
    std::uint64_t revision = 1;
    for (int step = 0; step < 60; ++step) {
        std::vector<TextEdit> edits;
        const int n = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < n; ++k) {
            const std::int64_t length = CodePoints::Count(text);
            std::int64_t at = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(length + 1));
            if (step % 10 == 0) at = 0;
            if (step % 10 == 1) at = length;
            // Typing goes on next to the key before now and then.
            if (k > 0 && random() % 2 == 0) at = std::min(length, edits.back().start + CodePoints::Count(edits.back().inserted));
            std::int64_t removed = random() % 4 == 0 ? random() % 12 : random() % 9 == 0 ? random() % 400 : 0;
            removed = std::min(removed, length - at);
            const TextEdit edit{at, removed, typed[random() % std::size(typed)], ++revision};
            ApplyEdit(text, edit);
            edits.push_back(edit);
        }
        ASSERT_EQ(count->Follow(edits), WholeTextCount::Followed::Done);
        ExpectFromScratch(*count, text, "step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
    EXPECT_LE(count->PieceCount(), 2u * 60 * 6 + 1);
}

// A stopped count stops between two edits and is then the count of the
// text after the last edit it followed.
TEST(WholeTextCount, AStoppedCountIsOfTheTextItReached)
{
    std::string text = "one two three\r\nfour";
    auto count = WholeTextCount::Make(std::make_shared<const std::string>(text), nullptr);
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(count->Follow({TextEdit{0, 0, "x", 2}}, source.get_token()), WholeTextCount::Followed::Stopped);
    ExpectFromScratch(*count, text, "unchanged");
    EXPECT_EQ(count->Text().get() != nullptr, true);
}
