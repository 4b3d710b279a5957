// The character iterators, forward and backward, on well-formed and
// ill-formed UTF-8.

#include "engine/strings/NormalStringIterator.h"
#include "engine/strings/StringIteratorFactory.h"
#include "engine/strings/UTF8InverseStringIterator.h"
#include "engine/strings/UTF8StringIterator.h"

#include "EngineTestSupport.h"

#include <vector>

namespace {

// The cap of 1000 pieces ends the walk if an iterator never reports its end. The pieces are stored
// as strings of their own, so they outlast the iterator that Forward and Backward destroy on
// return.
std::vector<std::string> Walk(StringIterator& it)
{
    std::vector<std::string> out;
    while (it.hasNext() && out.size() < 1000)
        out.emplace_back(it.nextChar());
    return out;
}

std::vector<std::string> Forward(std::string_view text)
{
    auto it = StringIteratorFactory::Create(text, false);
    return Walk(*it);
}

// Pieces come last first, but the bytes inside each piece keep their text order.
std::vector<std::string> Backward(std::string_view text)
{
    auto it = StringIteratorFactory::Create(text, true);
    return Walk(*it);
}

struct Row
{
    const char* name;
    std::string text;
    std::vector<std::string> forward;
    std::vector<std::string> backward;
};

// On ill-formed text the backward list need not be the forward list reversed. With C3 and five 80
// bytes, forward pairs C3 with one 80 and gives the other four singly; backward takes four 80
// bytes as one piece, then C3 80. Likewise C3 before "A" is one piece forward and two backward.
TEST(StringIterators, HandOutCharactersAndFragments)
{
    const std::vector<Row> rows = {
        {"empty", "", {}, {}},
        {"ascii", "abc", {"a", "b", "c"}, {"c", "b", "a"}},
        {"two_byte", "\xC3\xA9", {"\xC3\xA9"}, {"\xC3\xA9"}},
        {"cyrillic", "\xD0\x96", {"\xD0\x96"}, {"\xD0\x96"}},
        {"four_byte", "\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}, {"\xF0\x9F\x98\x80"}},
        {"stray_continuations", "a\x80\x80", {"a", "\x80", "\x80"}, {"\x80\x80", "a"}},
        {"starts_with_continuations", "\x80\x80" "b", {"\x80", "\x80", "b"}, {"b", "\x80\x80"}},
        {"lead_takes_following_ascii", "\xC3" "A", {"\xC3" "A"}, {"A", "\xC3"}},
        {"truncated_at_end", "a\xE2\x82", {"a", "\xE2\x82"}, {"\xE2\x82", "a"}},
        {"lone_lead_at_end", "ab\xF0", {"a", "b", "\xF0"}, {"\xF0", "b", "a"}},
        {"five_continuations", "\xC3\x80\x80\x80\x80\x80", {"\xC3\x80", "\x80", "\x80", "\x80", "\x80"},
         {"\x80\x80\x80\x80", "\xC3\x80"}},
        {"mixed", "x\xC3\xA9y", {"x", "\xC3\xA9", "y"}, {"y", "\xC3\xA9", "x"}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Forward(r.text), r.forward) << "forward, row " << r.name;
        EXPECT_EQ(Backward(r.text), r.backward) << "backward, row " << r.name;
    }
}

// Whatever the bytes, the pieces joined again must give the text, so nothing is lost or repeated.
// Texts have at most 40 bytes, far below the cap in Walk, so the cap can't cut a correct walk
// short.
TEST(StringIterators, EveryByteComesOutExactlyOnce)
{
    // The fixed seed makes a failing text come back on the next run.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int n = length(rng);
        for (int k = 0; k < n; ++k)
            text.push_back(static_cast<char>(byte(rng)));
        std::string joined;
        for (const auto& c : Forward(text)) {
            // An empty piece would mean a step that consumed nothing, and joining alone would not
            // reveal it.
            EXPECT_FALSE(c.empty());
            EXPECT_LE(c.size(), 4u);
            joined += c;
        }
        ExpectSameText("forward", joined, text);
        std::string reversed;
        for (const auto& c : Backward(text)) {
            EXPECT_FALSE(c.empty());
            EXPECT_LE(c.size(), 4u);
            // Each piece goes in front because the walk starts at the end: "ab" arrives as "b",
            // then "a".
            reversed.insert(0, c);
        }
        ExpectSameText("backward", reversed, text);
    }
}

TEST(NormalStringIterator, WalksByCharacterWithAStep)
{
    NormalStringIterator forward("abc", 1);
    EXPECT_EQ(Walk(forward), (std::vector<std::string>{"a", "b", "c"}));
    // The sign of the step sets the direction, and a negative step starts at the last character.
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // \xA9 escape.
    NormalStringIterator backward("a\xC3\xA9" "c", -1);
    EXPECT_EQ(Walk(backward), (std::vector<std::string>{"c", "\xC3\xA9", "a"}));
    // The step counts from the first character, so "b" is skipped and "c" still comes out.
    NormalStringIterator everySecond("abc", 2);
    EXPECT_EQ(Walk(everySecond), (std::vector<std::string>{"a", "c"}));
    NormalStringIterator empty("", -1);
    EXPECT_FALSE(empty.hasNext());
    // Reading past the end gives an empty string instead of an error.
    EXPECT_EQ(empty.nextChar(), "");
}

TEST(NormalStringIterator, StepZeroIsAnUnsupportedFormat)
{
    try {
        NormalStringIterator it("abc", 0);
        // Without this line the test would pass if the constructor accepted a zero step, as the
        // checks in the handler would never run.
        ADD_FAILURE() << "no error";
    } catch (const ErrorException& e) {
        EXPECT_EQ(e.Message(), "Unsupported format");
        EXPECT_EQ(e.History(), "Error occurred on: NormalStringIterator.Constructor\r");
    }
}

} // namespace
