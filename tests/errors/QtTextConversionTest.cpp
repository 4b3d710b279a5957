// The one crossing of a text between UTF-8 and QString.

#include "errors/QtTextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Row
{
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
    bool valid;
};

TEST(QtTextConversion, DecodesUtf8)
{
    using namespace std::string_view_literals;
    const Row rows[] = {
        {"empty", ""sv, u""sv, true},
        {"ascii", "Sivlo\r\n"sv, u"Sivlo\r\n"sv, true},
        {"accented_and_cjk", "caf\xC3\xA9 \xE4\xB8\xAD"sv, u"caf\u00E9 \u4E2D"sv, true},
        {"emoji_as_a_pair", "\xF0\x9F\x98\x80"sv, u"\U0001F600"sv, true},
        // A leading U+FEFF is the user's character, not a mark to drop.
        {"leading_bom_kept", "\xEF\xBB\xBFx"sv, u"\uFEFFx"sv, true},
        {"nul_kept", "a\0b"sv, u"a\0b"sv, true},
        {"invalid_byte", "a\xFF" "b"sv, u"a\uFFFD" u"b"sv, false},
        // Cut off by the end of the text: each byte stands for one U+FFFD.
        {"cut_off_sequence_at_the_end", "a\xE2\x82"sv, u"a\uFFFD\uFFFD"sv, false},
        {"cut_off_emoji_alone", "\xF0\x9F"sv, u"\uFFFD\uFFFD"sv, false},
    };
    for (const Row& row : rows) {
        bool valid = !row.valid;
        const QString text = Utf8ToQString(row.utf8, valid);
        EXPECT_EQ(AsU16(text), row.utf16) << row.name;
        EXPECT_EQ(valid, row.valid) << row.name;
        EXPECT_EQ(Utf8ToQString(row.utf8), text) << row.name;
        if (row.valid) {
            EXPECT_EQ(QStringToUtf8(text), row.utf8) << row.name << ": does not come back as it went";
        }
    }
}

} // namespace
