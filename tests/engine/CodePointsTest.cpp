// The one count of characters, on both sides of the widget boundary: UTF-8
// as the engine and the undo records hold a text, UTF-16 as Qt holds it.

#include "engine/strings/CodePoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Utf8Row
{
    const char* name;
    std::string_view text;
    std::int64_t expected;
};

TEST(CodePoints, CountsUtf8Characters)
{
    using namespace std::string_view_literals;
    const Utf8Row rows[] = {
        {"empty", ""sv, 0},
        {"ascii", "Sivlo cleans\r\n"sv, 14},
        {"nul_counts", "a\0b"sv, 3},
        {"two_byte", "caf\xC3\xA9"sv, 4},
        {"three_byte", "\xE2\x82\xAC 5"sv, 3},
        {"four_byte_emoji", "\xF0\x9F\x98\x80!"sv, 2},
        {"mixed", "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"sv, 4},
        {"leading_bom", "\xEF\xBB\xBFx"sv, 2},
        // Ill-formed bytes: a lead byte counts, a continuation byte does not.
        {"stray_continuation", "a\x80" "b"sv, 2},
        {"cut_off_lead", "a\xE2\x82"sv, 2},
        {"invalid_lead_ff", "\xFF\xFE"sv, 2},
        {"encoded_surrogate", "\xED\xA0\x80"sv, 1},
    };
    for (const Utf8Row& row : rows)
        EXPECT_EQ(CodePoints::Count(row.text), row.expected) << row.name;
}

struct Utf16Row
{
    const char* name;
    std::u16string_view text;
    std::int64_t expected;
};

TEST(CodePoints, CountsUtf16Characters)
{
    using namespace std::string_view_literals;
    const Utf16Row rows[] = {
        {"empty", u""sv, 0},
        {"ascii", u"Sivlo\r\n"sv, 7},
        {"bmp", u"caf\u00E9 \u4E2D"sv, 6},
        {"surrogate_pair", u"\U0001F600"sv, 1},
        {"pairs_in_a_row", u"\U0001F600\U0001F601x"sv, 3},
        // A lone half counts as one, as the U+FFFD it becomes in UTF-8.
        {"lone_high", u"a\xD83D"sv, 2},
        {"lone_low", u"\xDE00" u"a"sv, 2},
        {"low_before_high", u"\xDE00\xD83D"sv, 2},
        {"high_high_low", u"\xD83D\xD83D\xDE00"sv, 2},
        {"high_then_text", u"\xD83Dz\xDE00"sv, 3},
    };
    for (const Utf16Row& row : rows)
        EXPECT_EQ(CodePoints::Count(row.text), row.expected) << row.name;
}

// The two sides agree on well-formed text, so a position taken from the
// widget names the same character in the engine's copy.
TEST(CodePoints, Utf8AndUtf16AgreeOnTheSameText)
{
    using namespace std::string_view_literals;
    EXPECT_EQ(CodePoints::Count("x\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"sv), CodePoints::Count(u"x\u00E9\u4E2D\U0001F600"sv));
}

// Byte offsets of code points from either end agree with a walk one code
// point at a time, on texts whose characters straddle the eight-byte blocks
// the walk counts in.
TEST(CodePoints, ByteOffsetsFromEitherEndAgreeWithAPlainWalk)
{
    const char* pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\r\n"};
    std::string text;
    for (int i = 0; i < 97; ++i)
        text += pieces[(i * 7 + i / 5) % 5];
    std::vector<std::size_t> starts; // the byte each code point starts at
    for (std::size_t b = 0; b < text.size(); ++b)
        if (!Utf8::IsContinuation(static_cast<unsigned char>(text[b])))
            starts.push_back(b);
    const auto count = static_cast<std::int64_t>(starts.size());
    ASSERT_EQ(CodePoints::Count(text), count);
    for (std::int64_t n = 0; n <= count + 2; ++n) {
        const std::size_t forward = n < count ? starts[static_cast<std::size_t>(n)] : text.size();
        const std::size_t backward = n == 0 ? text.size() : n <= count ? starts[static_cast<std::size_t>(count - n)] : 0;
        EXPECT_EQ(CodePoints::ByteOffset(text, n), forward) << n;
        EXPECT_EQ(CodePoints::ByteOffsetFromEnd(text, n), backward) << n;
    }
}

} // namespace
