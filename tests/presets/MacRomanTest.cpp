/*
 * Checks the character conversion in MacRoman and the byte scrambling in KorviaPrefsFormat.
 * Decoding is compared byte by byte with ICU, then all 256 bytes go through Decode and Encode
 * together, and a table covers input that Encode has to refuse. Scramble is checked on short
 * strings and on all byte values.
 */
#include "presets/KorviaPrefsFormat.h"
#include "presets/MacRoman.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

namespace
{
TEST(MacRoman, AgreesWithIcuForEveryByte)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("macintosh", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // ucnv_getNextUChar moves source past what it reads, so the pointer is set up anew for
        // each byte.
        const char* source = &byte;
        status = U_ZERO_ERROR;
        const UChar32 icu = ucnv_getNextUChar(converter, &source, source + 1, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << b;
        // ICU keeps the pre-euro currency sign at DB; the euro replaced it in 1998.
        const char32_t expected = b == 0xDB ? U'\u20AC' : static_cast<char32_t>(icu);
        EXPECT_EQ(MacRoman::ToUnicode(static_cast<unsigned char>(b)), expected) << "byte " << b;
    }
    ucnv_close(converter);
}

// Two bytes that decoded to the same character could not both come back, so this also proves that
// the 256 characters differ.
TEST(MacRoman, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const auto encoded = MacRoman::Encode(MacRoman::Decode(all));
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded, all);
}

TEST(MacRoman, EncodeRefusesWhatItCannotHold)
{
    struct Row
    {
        const char* name;
        std::string utf8;
        std::optional<std::string> expected;
    };
    // Characters outside the set and malformed UTF-8 both give nullopt. C0 AF is a two-byte form
    // of the slash, 2F; ED A0 80 would decode to the surrogate D800.
    const std::vector<Row> rows = {
        {"ascii", "abc", std::string("abc")},
        {"accents", "Éé", Hex("83 8E")},
        {"euro_and_ellipsis", "€…", Hex("DB C9")},
        {"control_characters_kept", "\r\n\t", std::string("\r\n\t")},
        {"arrow", "a→b", std::nullopt},
        {"emoji", "😀", std::nullopt},
        {"polish_letter", "ł", std::nullopt},
        {"truncated_utf8", "\xC3", std::nullopt},
        {"overlong_utf8", "\xC0\xAF", std::nullopt},
        {"surrogate_in_utf8", "\xED\xA0\x80", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MacRoman::Encode(row.utf8), row.expected);
    }
}

// The two hex digits of a byte change places: "a" is 61 and becomes 16. A second pass puts them
// back, so one function serves both directions.
TEST(KorviaPrefsFormatTest, ScramblingSwapsHalvesAndUndoesItself)
{
    EXPECT_EQ(KorviaPrefsFormat::Scramble("abc"), Hex("16 26 36"));
    EXPECT_EQ(KorviaPrefsFormat::Scramble("0"), Hex("03"));
    EXPECT_EQ(KorviaPrefsFormat::Scramble(""), "");
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(KorviaPrefsFormat::Scramble(KorviaPrefsFormat::Scramble(all)), all);
}
} // namespace
