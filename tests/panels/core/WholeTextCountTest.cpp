#include "panels/core/WholeTextCount.h"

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
