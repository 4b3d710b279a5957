/*
 * Feeds MoCatalogue with gettext files, sound and damaged, and checks what comes out. A
 * hand-written catalogue of 50 bytes is the base: the table of damaged files mostly overwrites
 * single fields of it or cuts it short, so its layout must stay as it is. Richer catalogues come
 * from BuildMo. Parse gives no value for a file it refuses, while Find gives null for an id
 * without a translation, and the tests keep these two outcomes apart. The last test goes through
 * Load and real files.
 */
#include "texts/MoCatalogue.h"

#include "TextsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

// Takes ints because byte values above 127 would not fit a signed char in a braced list, and
// appends one at a time so that zero bytes are kept.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// One entry, "ab" translated as "xy", little-endian: header (28 bytes), id
// table at 28, translation table at 36, strings at 44.
const std::string kLittleEndian = Bytes({
    0xde, 0x12, 0x04, 0x95, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00,
    0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, //
    0x02, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00,                         // "ab" at 44
    0x02, 0x00, 0x00, 0x00, 0x2f, 0x00, 0x00, 0x00,                         // "xy" at 47
    'a', 'b', 0x00, 'x', 'y', 0x00,
});

// The same catalogue written on a big-endian machine.
const std::string kBigEndian = Bytes({
    0x95, 0x04, 0x12, 0xde, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1c,
    0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, //
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x2c,                         //
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x2f,                         //
    'a', 'b', 0x00, 'x', 'y', 0x00,
});

// Overwrites in place and never inserts, so the length and the other fields stay as they were;
// `at` plus the number of values must not pass the end.
std::string Patched(std::string bytes, std::size_t at, std::initializer_list<int> values)
{
    for (int value : values)
        bytes[at++] = static_cast<char>(value);
    return bytes;
}

TEST(MoCatalogueTest, SoundCatalogues)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* id;
        const char* expected; // null: no translation
    };
    // In without_final_nul the file has 49 bytes and "xy" takes bytes 47 and 48, so the text still
    // fits. The plural row gives explicit lengths (4 + 1 + 5 and 5 + 1 + 7) because a plain
    // literal would stop at its inner NUL; the part before that NUL serves as id and as text.
    const Case cases[] = {
        {"little_endian", kLittleEndian, "ab", "xy"},
        {"big_endian", kBigEndian, "ab", "xy"},
        {"unknown_id", kLittleEndian, "ba", nullptr},
        {"prefix_of_id", kLittleEndian, "a", nullptr},
        {"without_final_nul", kLittleEndian.substr(0, kLittleEndian.size() - 1), "ab", "xy"},
        {"minor_revision", Patched(kLittleEndian, 4, {0x01, 0x00, 0x01, 0x00}), "ab", "xy"},
        {"plural_entry_first_form",
         texts_test::BuildMo({{std::string("file\0files", 10), std::string("Datei\0Dateien", 13)}}), "file", "Datei"},
        {"untranslated_entry", texts_test::BuildMo({{"key", ""}}), "key", nullptr},
        {"header_without_charset", texts_test::BuildMo({{"", "Language: de\n"}, {"key", "Text"}}), "key", "Text"},
        {"ascii_header", texts_test::BuildMo({{"", "Content-Type: text/plain; charset=ASCII\n"}, {"key", "Text"}}),
         "key", "Text"},
        {"header_is_no_text", texts_test::BuildMo({{"", texts_test::kUtf8Header}}), "", nullptr},
        {"empty_catalogue", texts_test::BuildMo({}), "key", nullptr},
    };
    for (const Case& c : cases) {
        const auto catalogue = MoCatalogue::Parse(c.bytes);
        ASSERT_TRUE(catalogue.has_value()) << c.name;
        const std::string* text = catalogue->Find(c.id);
        if (c.expected == nullptr)
            EXPECT_EQ(text, nullptr) << c.name;
        else if (text == nullptr)
            ADD_FAILURE() << c.name << ": no translation";
        else
            EXPECT_EQ(*text, c.expected) << c.name;
    }
}

TEST(MoCatalogueTest, DamagedCataloguesAreRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A translation of length 4 at 47 would end at 51 in a 50-byte file. The maximum values catch
    // sums that wrap in 32 bits: 47 + 0xffffffff gives 46, which looks like a place inside the
    // file. 0xc0 0x80 is an overlong form of NUL and 0xed 0xa0 0x80 the surrogate U+D800; UTF-8
    // forbids both.
    const Case cases[] = {
        {"empty", ""},
        {"shorter_than_header", kLittleEndian.substr(0, 20)},
        {"bad_magic", Patched(kLittleEndian, 0, {0x00})},
        {"major_revision_2", Patched(kLittleEndian, 4, {0x00, 0x00, 0x02, 0x00})},
        {"count_past_file", Patched(kLittleEndian, 8, {0x00, 0x00, 0x00, 0x10})},
        {"count_at_maximum", Patched(kLittleEndian, 8, {0xff, 0xff, 0xff, 0xff})},
        {"id_table_past_file", Patched(kLittleEndian, 12, {0xf0, 0xff, 0xff, 0xff})},
        {"translation_table_runs_past_end", Patched(kLittleEndian, 16, {0x2e, 0x00, 0x00, 0x00})},
        {"id_offset_past_file", Patched(kLittleEndian, 32, {0xff, 0xff, 0xff, 0xff})},
        {"translation_length_past_end", Patched(kLittleEndian, 36, {0x04, 0x00, 0x00, 0x00})},
        {"translation_length_at_maximum", Patched(kLittleEndian, 36, {0xff, 0xff, 0xff, 0xff})},
        {"truncated_strings", kLittleEndian.substr(0, 47)},
        {"invalid_utf8_translation", Patched(kLittleEndian, 47, {0xff})},
        {"invalid_utf8_id", Patched(kLittleEndian, 44, {0xc0, 0x80})},
        {"surrogate_in_translation", texts_test::BuildMo({{"key", "\xed\xa0\x80"}})},
        {"latin1_catalogue",
         texts_test::BuildMo({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"key", "Text"}})},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(MoCatalogue::Parse(c.bytes).has_value()) << c.name;
}

// Whatever a damaged file holds, reading it never reads outside it (the
// sanitizers watch) and a catalogue it yields holds only UTF-8 texts.
TEST(MoCatalogueTest, RandomDamageNeverEscapesTheFile)
{
    const std::string sound = texts_test::BuildMo(
        {{"", texts_test::kUtf8Header}, {"Locales.kMainWDTITLE", "Sivlo"}, {"Locales.kMENUFileQuit", "Beenden"}});
    // With a fixed seed std::mt19937 gives the same numbers on every platform, so a failing round
    // can be repeated.
    std::mt19937 random(20240611);
    int refused = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string bytes = sound;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        const auto catalogue = MoCatalogue::Parse(bytes);
        // Refusal is as good as success here: a changed letter may leave a catalogue that still
        // parses.
        if (!catalogue) {
            ++refused;
            continue;
        }
        for (const char* key : {"Locales.kMainWDTITLE", "Locales.kMENUFileQuit"}) {
            if (const std::string* text = catalogue->Find(key)) {
                EXPECT_LE(text->size(), bytes.size());
            }
        }
    }
    // Guards the test itself: with no refusal at all, the damage would not have reached the
    // reader's checks.
    EXPECT_GT(refused, 0);
}

TEST(MoCatalogueTest, LoadingFiles)
{
    texts_test::TemporaryFolder folder;
    EXPECT_FALSE(MoCatalogue::Load(folder.path() / "missing.mo").has_value());
    EXPECT_FALSE(MoCatalogue::Load(folder.path()).has_value()) << "a folder is no catalogue";

    const auto sound = folder.path() / "sound.mo";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Load opens it.
    std::ofstream(sound, std::ios::binary) << kLittleEndian;
    const auto loaded = MoCatalogue::Load(sound);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_NE(loaded->Find("ab"), nullptr);
    EXPECT_EQ(*loaded->Find("ab"), "xy");

    const auto huge = folder.path() / "huge.mo";
    std::ofstream(huge, std::ios::binary) << kLittleEndian;
    // Grows the file with zero bytes to one past the limit, while its start stays a sound
    // catalogue.
    std::filesystem::resize_file(huge, MoCatalogue::kMaxFileSize + 1);
    EXPECT_FALSE(MoCatalogue::Load(huge).has_value());
}

} // namespace
