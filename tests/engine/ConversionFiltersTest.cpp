// Character and encoding conversion filters.

#include "engine/strings/CodePoints.h"
#include "engine/strings/WesternCharsets.h"

#include "EngineTestSupport.h"

#include <unicode/ucnv.h>

#include <vector>

namespace {

// Runs the conversion filters by their registry ids over tables of input and expected UTF-8 text,
// and holds the byte tables of MacRoman and Windows-1252 against ICU. The fixture inherits a SetUp
// that builds the registry afresh before each test, so the ids resolve and no settings carry over.
// RunTable sends its rows through Run, which configures the filter's count and then transforms the
// text. Two further tests walk the upper half of both charsets instead of fixed rows, checking
// that no control characters appear and that the two encoding filters undo each other.
class ConversionFilters : public EngineTest
{
protected:
    // A mismatch is reported under id/row name and does not stop the loop, so one run shows all
    // the failing rows of a table.
    void RunTable(const char* id, const std::vector<FilterCase>& rows)
    {
        for (const auto& r : rows)
            ExpectSameText(std::string(id) + "/" + r.name, Run(id, r.input), r.expected);
    }
};

TEST_F(ConversionFilters, Rot13)
{
    // The Kelvin sign and the long s fold to the ASCII letters k and s, so a filter that looked
    // for letters without regard to case would wrongly rotate them.
    RunTable("TFRot13", {
                            {"hello", "Hello, World!", "Uryyb, Jbeyq!"},
                            {"wraps_around", "Zz Aa Mm Nn", "Mm Nn Zz Aa"},
                            {"accented_letters_stay", "\xC3\xA9\xC3\x89", "\xC3\xA9\xC3\x89"},
                            {"kelvin_sign_stays", "\xE2\x84\xAA", "\xE2\x84\xAA"},
                            {"long_s_stays", "\xC5\xBF", "\xC5\xBF"},
                            {"digits_stay", "0129", "0129"},
                            {"empty", "", ""},
                        });
    // Two turns of 13 make 26, a whole alphabet, so a second run must give back the text.
    const std::string text = "The Quick Brown Fox, caf\xC3\xA9!";
    EXPECT_EQ(Run("TFRot13", Run("TFRot13", text)), text);
}

TEST_F(ConversionFilters, Ellipsis)
{
    // Matches are taken from the left without overlap: four stops give one ellipsis and a stop
    // left over, six give two.
    RunTable("TFToEllipsis", {
                                 {"four_stops", "....", "\xE2\x80\xA6."},
                                 {"six_stops", "......", "\xE2\x80\xA6\xE2\x80\xA6"},
                                 {"two_stops_stay", "..", ".."},
                                 {"in_a_sentence", "Wait... what", "Wait\xE2\x80\xA6 what"},
                                 {"empty", "", ""},
                             });
    // The first literal is split before the b because b is a hex digit and would be read as part
    // of the escape.
    RunTable("TFFromEllipsis", {
                                   {"one", "a\xE2\x80\xA6" "b", "a...b"},
                                   {"two", "\xE2\x80\xA6\xE2\x80\xA6", "......"},
                                   {"empty", "", ""},
                               });
}

TEST_F(ConversionFilters, MacToWindows)
{
    // A character is looked up in Windows-1252 and its byte read as MacRoman: é is 0xE9 there,
    // which MacRoman reads as È. A character without a Windows byte stays as it is.
    RunTable("TFEncodingMac2Win", {
                                      {"cafe", "caf\xC3\xA9", "caf\xC3\x88"},
                                      {"ascii_stays", "Hello\r\t1", "Hello\r\t1"},
                                      {"euro_byte_80", "\xE2\x82\xAC", "\xC3\x84"},
                                      {"z_caron_byte_8e", "\xC5\xBD", "\xC3\xA9"},
                                      {"greek_lacking_stays", "\xCE\xA9\xCE\xB1", "\xCE\xA9\xCE\xB1"},
                                      {"c1_control_lacking_stays", "\xC2\x81", "\xC2\x81"},
                                      {"emoji_stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                                      {"empty", "", ""},
                                  });
}

TEST_F(ConversionFilters, WindowsToMac)
{
    // The other direction: È is 0xE9 in MacRoman and becomes é. An é stays, since its MacRoman
    // byte 0x8E means Ž in Windows-1252, which MacRoman lacks. Å stays because its byte 0x81 has
    // no Windows character.
    RunTable("TFEncodingWin2Mac", {
                                      {"cafe", "caf\xC3\x88", "caf\xC3\xA9"},
                                      {"ascii_stays", "Hello\r\t1", "Hello\r\t1"},
                                      {"counterpart_missing_from_mac_stays", "\xC3\xA9", "\xC3\xA9"},
                                      {"undefined_windows_byte_stays", "\xC3\x85", "\xC3\x85"},
                                      {"greek_lacking_stays", "\xCE\xB1", "\xCE\xB1"},
                                      {"empty", "", ""},
                                  });
}

TEST_F(ConversionFilters, EncodingFiltersNeverInsertControlCharacters)
{
    // Every character of both sets, through both filters.
    std::string all;
    for (int b = 0x80; b <= 0xFF; ++b) {
        Utf8::Append(all, WesternCharsets::MacRomanChar(static_cast<std::uint8_t>(b)));
        // A zero marks a byte that Windows-1252 leaves undefined; appending it would put a control
        // character into the input itself.
        if (char32_t w = WesternCharsets::WindowsLatin1Char(static_cast<std::uint8_t>(b))) Utf8::Append(all, w);
    }
    for (const char* id : {"TFEncodingMac2Win", "TFEncodingWin2Mac"}) {
        const std::string out = Run(id, all);
        // One character must become exactly one character, so neither filter may drop or add any.
        EXPECT_EQ(CodePoints::Count(out), CodePoints::Count(all)) << id;
        std::size_t pos = 0;
        while (pos < out.size()) {
            const char32_t c = Utf8::Decode(out, pos);
            EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << id << " made control character " << static_cast<std::uint32_t>(c);
        }
    }
}

TEST_F(ConversionFilters, WindowsToMacUndoesMacToWindows)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char32_t c = WesternCharsets::WindowsLatin1Char(static_cast<std::uint8_t>(b));
        // Ž shows why both sets are needed: it becomes é on the way out, and the way back leaves é
        // alone.
        if (!c || WesternCharsets::MacRomanByte(c) < 0) continue;  // in both sets only
        std::string text;
        Utf8::Append(text, c);
        EXPECT_EQ(Run("TFEncodingWin2Mac", Run("TFEncodingMac2Win", text)), text) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(WesternCharsets, TablesAgreeWithICU)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* mac = ucnv_open("macintosh", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (int b = 0; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        UChar out[4];
        UErrorCode s = U_ZERO_ERROR;
        // The explicit length of 1 makes byte 0 convert like the others instead of ending the
        // input.
        const int32_t n = ucnv_toUChars(mac, out, 4, &byte, 1, &s);
        // Stops before out[0] is read if the byte did not give exactly one UTF-16 unit.
        ASSERT_EQ(n, 1);
        EXPECT_EQ(WesternCharsets::MacRomanChar(static_cast<std::uint8_t>(b)), static_cast<char32_t>(out[0])) << b;
        EXPECT_EQ(WesternCharsets::MacRomanByte(out[0]), b);
    }
    ucnv_close(mac);
    UConverter* win = ucnv_open("windows-1252", &status);
    for (int b = 0; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        UChar out[4];
        UErrorCode s = U_ZERO_ERROR;
        ucnv_toUChars(win, out, 4, &byte, 1, &s);
        const char32_t ours = WesternCharsets::WindowsLatin1Char(static_cast<std::uint8_t>(b));
        // These five bytes have no character in Windows-1252, and our table must answer 0 for them
        // whatever ICU returns.
        const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        EXPECT_EQ(ours, undefined ? 0 : static_cast<char32_t>(out[0])) << b;
    }
    ucnv_close(win);
}

TEST_F(ConversionFilters, StripNonAscii)
{
    using namespace std::string_literals;
    // Only the character itself goes, so the blanks on both sides of the dash remain as two. The
    // row with character zero needs the s suffix, as a plain literal would end at the NUL.
    RunTable("TFStripNonAscii",
             {
                 {"accent_dash_euro", "Caf\xC3\xA9 \xE2\x80\x93 5 \xE2\x82\xAC", "Caf  5 "},
                 {"ascii_unchanged", "Plain\ttext\r\nhere~", "Plain\ttext\r\nhere~"},
                 {"character_zero_removed", "a\0b"s, "ab"},
                 {"emoji", "a\xF0\x9F\x98\x80", "a"},
                 {"empty", "", ""},
             });
}

} // namespace
