/*
 * Checks two filters that reverse the order of the characters and replace those that have an entry
 * in a conversion table. Rows of input and output cover the combined effect, and the tables are
 * then checked directly for size, key range and single entries. A last test applies each filter
 * twice to tell which characters come back.
 */
#include "FilterRows.h"

#include "engine/filters/TFMirror.h"
#include "engine/filters/TFupsideDown.h"
#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UpsideDownMirror, UpsideDown)
{
    TFupsideDown filter;
    // Order and replacement can cancel out: "bdpq" reversed is "qpdb", and replacing each letter
    // gives "bdpq" again. For "/\" the reversed text is "\/"; the slash becomes a backslash and
    // the backslash has no entry, so two backslashes remain. Line ends move like other characters,
    // which turns CR LF into LF CR, and malformed bytes stay as they are instead of becoming
    // U+FFFD.
    ExpectRows(filter, {
        {"empty", "", ""},
        {"own_name", "upside down", "uʍop ǝpısdn"},
        {"greeting", "Hello, World!", "¡plɹoM 'ollǝH"},
        {"swaps_cancel_the_reversal", "bdpq", "bdpq"},
        {"lines_come_in_reverse", "ab\rcd", "pɔ\rqɐ"},
        {"character_without_entry_only_moves", "é!", "¡é"},
        {"slash_and_backslash", "/\\", "\\\\"},
        {"g_and_capital_g_as_listed", "gG", "⅂ɓ"},
        {"digits", "0123456789", "68ㄥ9ϛㄣƐᄅ⇂0"},
        {"emoji_outside_the_bmp", "a😀b", "q😀ɐ"},
        {"replacement_character", "a\xEF\xBF\xBD", "\xEF\xBF\xBDɐ"},
        {"malformed_bytes_move_unchanged", "a\x80\x80", "\x80\x80ɐ"},
        {"line_ends_cr_lf", "a\r\nb", "q\n\rɐ"},
    });
}

TEST(UpsideDownMirror, Mirror)
{
    TFMirror filter;
    // Brackets are replaced as well as moved, so they still open and close in the right order.
    // Among the digits 2 and 5 trade places, and 3 is the only one replaced by a character that is
    // not a digit.
    ExpectRows(filter, {
        {"empty", "", ""},
        {"own_name", "Mirrored", "bɘɿoɿɿiM"},
        {"h_changes_capital_h_does_not", "hH", "Hн"},
        {"brackets", "(a[b]{c}<d>)", "(<b>{ɔ}[d]ɒ)"},
        {"slash_and_backslash", "/\\", "\\\\"},
        {"digits", "0123456789", "987624Ƹ510"},
        {"no_entry_letters_only_move", "ilouvwxAHIMOTUVWXY", "YXWVUTOMIHAxwvuoli"},
        {"emoji_and_cjk", "日😀", "😀日"},
    });
}

TEST(UpsideDownMirror, Tables)
{
    TFupsideDown upsideDown;
    TFMirror mirror;
    // The filters have just been constructed and Init has not been called here, so a table must
    // already be in place.
    ASSERT_TRUE(upsideDown.conversionTable);
    ASSERT_TRUE(mirror.conversionTable);
    EXPECT_EQ(upsideDown.conversionTable->Count(), 80u);
    EXPECT_EQ(mirror.conversionTable->Count(), 51u);
    for (const ConversionTable* table : {upsideDown.conversionTable.get(), mirror.conversionTable.get()}) {
        for (const auto& [key, value] : table->Entries()) {
            EXPECT_GE(key, U'\x21');
            EXPECT_LE(key, U'\x7D');
            // One character for one character keeps the number of characters the same after a
            // transform.
            EXPECT_EQ(CodePoints::Count(value), 1) << "key " << static_cast<unsigned>(key);
            EXPECT_TRUE(Utf8::IsValid(value));
        }
    }
    struct Row
    {
        const char* name;
        const ConversionTable* table;
        char32_t key;
        std::string value;
    };
    // An empty value means that the key has no entry, and the character then only moves.
    const std::vector<Row> rows = {
        {"upside_down_a", upsideDown.conversionTable.get(), U'a', "\u0250"},
        {"upside_down_G", upsideDown.conversionTable.get(), U'G', "\u2142"},
        {"upside_down_g", upsideDown.conversionTable.get(), U'g', "\u0253"},
        {"upside_down_J", upsideDown.conversionTable.get(), U'J', "\u017F"},
        {"upside_down_quote", upsideDown.conversionTable.get(), U'"', "\u201E"},
        {"upside_down_semicolon", upsideDown.conversionTable.get(), U';', "\u061B"},
        {"upside_down_backslash_has_none", upsideDown.conversionTable.get(), U'\\', ""},
        {"mirror_F", mirror.conversionTable.get(), U'F', "\uA7FB"},
        {"mirror_P", mirror.conversionTable.get(), U'P', "\uA7FC"},
        {"mirror_capital_h_has_none", mirror.conversionTable.get(), U'H', ""},
        {"mirror_i_has_none", mirror.conversionTable.get(), U'i', ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.table->Value(row.key), row.value) << row.name;
    // Init keeps the table it has.
    const ConversionTable* before = upsideDown.conversionTable.get();
    upsideDown.Init();
    EXPECT_EQ(upsideDown.conversionTable.get(), before);
}

// Twice brings back exactly the characters whose replacement maps back to
// them or that have no entry; every other one stays changed.
TEST(UpsideDownMirror, TwiceRestores)
{
    struct Row
    {
        const char* name;
        TextFilter* filter;
        std::string restored;
        std::string changed;
    };
    TFupsideDown upsideDown;
    TFMirror mirror;
    // 6 becomes 9 and 9 becomes 6, so both return. "/" becomes a backslash, which has no entry and
    // stays, so the slash is lost.
    const std::vector<Row> rows = {
        {"upside_down", &upsideDown, "bdlnopqsuxzHIMNOSWXZ0689,'()[]{}<>é😀", "acefghijkmrtvwyABCDEFGJKLPQRTUVY123457;.\"!?_&/"},
        {"mirror", &mirror, "bdpqzZ1245679()[]{}<>ilouvwxAHIMOTUVWXY08é😀", "acefghjkmnrstyBCDEFGJKLNPQRS3/"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.filter->transform(row.filter->transform(row.restored)), row.restored) << row.name;
        // Going byte by byte is right only while changed holds ASCII alone; characters of several
        // bytes belong in restored, which is compared as a whole.
        for (std::size_t i = 0; i < row.changed.size(); ++i) {
            const std::string c(1, row.changed[i]);
            EXPECT_NE(row.filter->transform(row.filter->transform(c)), c) << row.name << " character " << c;
        }
    }
}

} // namespace
