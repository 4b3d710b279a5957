/*
 * Checks the sectioned binary presets file through KorviaPrefs, which reads one named section when
 * constructed, holds its values in memory, and puts them back on writeToFile or, if changes are
 * unsaved, on destruction. The tests compare whole files byte for byte, so they fix the layout as
 * well as the behaviour: section data first, then a directory giving each section's name and end
 * offset. Tests that leave unsaved changes on purpose call forgetChanges before the object goes,
 * or its destructor would try to write. Other tests cover damaged files, values that the format
 * cannot hold, failed writes, and the case-insensitive dictionary beneath.
 */
#include "presets/KorviaPrefs.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using std::int32_t;

// Repeats a whole UTF-8 sequence, which the string constructor taking a count and one char cannot
// do for a letter such as é.
std::string Repeat(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// A commands presets file holding one preset, abc, whose one action is TFRot13,
// written after the preset's own section.
const std::string kOnePresetFile = Hex(
    "0D 05 27 56 37 56 47 37 E4 57 D6 26 56 27 | 02 | 00 00 00 01"    // PresetsNumber = 1
    "07 05 27 56 37 56 47 03 | 08 | 00 03 | 16 26 36"                  // Preset0 = "abc"
    "0D 55 26 F6 57 E6 46 14 36 47 96 F6 E6 37 | 02 | 00 00 00 01"    // UboundActions = 1
    "01 03 | 08 | 00 07 | 45 64 25 F6 47 13 33"                        // "0" = "TFRot13"
    "09 32 76 56 E6 56 27 16 C6 32 | 00 00 00 21"                      // #general# ends at 33
    "03 16 26 36 | 00 00 00 40");                                      // abc ends at 64

// Three sections: a {x: Int32 1}, b {y: True}, c {z: "hi"}.
const std::string kSectionA = Hex("01 87 02 00 00 00 01");
// A record is a key length byte, the key, a type code and the value. This Boolean takes 1 + 1 + 1
// + 1 = 4 bytes, so after the 7 of section a it ends at 11, the 0B in the directory.
const std::string kSectionB = Hex("01 97 0B 01");
// A text has a two-byte count before its bytes, which makes this record 7 bytes long and ends the
// section at 18.
const std::string kSectionC = Hex("01 A7 08 00 02 86 96");
// Each directory entry is a length byte, the name and a four-byte end offset, high byte first. A
// section starts where the one before it ends, and the last entry's offset, hex 12 or 18, is also
// where the directory itself starts. A reader finds the directory from the last four bytes of the
// file.
const std::string kThreeSections = kSectionA + kSectionB + kSectionC
                                   + Hex("01 16 00 00 00 07 | 01 26 00 00 00 0B | 01 36 00 00 00 12");

class KorviaPrefsTest : public TempFolderTest
{
protected:
    std::filesystem::path file() const { return folder / "Commands Presets"; }
};

TEST_F(KorviaPrefsTest, WritesOnePresetFileByteForByte)
{
    {
        KorviaPrefs general(file(), "#general#");
        ASSERT_TRUE(general.setValue("PresetsNumber", int32_t{1}));
        ASSERT_TRUE(general.setValue("Preset0", std::string("abc")));
        ASSERT_TRUE(general.writeToFile());
    }
    {
        // The first object has gone out of scope, so this one starts from the file on disk and has
        // to carry the #general# section over unchanged when it writes.
        KorviaPrefs preset(file(), "abc");
        ASSERT_TRUE(preset.setValue("UboundActions", int32_t{1}));
        ASSERT_TRUE(preset.setValue("0", std::string("TFRot13")));
        ASSERT_TRUE(preset.writeToFile());
    }
    const auto bytes = ReadFileBytes(file());
    EXPECT_EQ(bytes, kOnePresetFile) << FirstDifference(bytes, kOnePresetFile);
}

TEST_F(KorviaPrefsTest, ReadsOnePresetFileBack)
{
    WriteFileBytes(file(), kOnePresetFile);
    struct Row
    {
        const char* name;
        const char* section;
        std::vector<std::pair<std::string, KorviaPrefsValue>> expected;
    };
    // Section names match in any case, and the values come back in file order. A section that is
    // absent from a sound file is no error: the status is Ok and there are no values.
    const std::vector<Row> rows = {
        {"general", "#general#", {{"PresetsNumber", int32_t{1}}, {"Preset0", std::string("abc")}}},
        {"general_in_capitals", "#GENERAL#", {{"PresetsNumber", int32_t{1}}, {"Preset0", std::string("abc")}}},
        {"preset", "abc", {{"UboundActions", int32_t{1}}, {"0", std::string("TFRot13")}}},
        {"preset_other_case", "ABC", {{"UboundActions", int32_t{1}}, {"0", std::string("TFRot13")}}},
        {"absent_section", "Notes", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KorviaPrefs section(file(), row.section);
        EXPECT_EQ(section.readStatus(), KorviaReadStatus::Ok);
        ASSERT_EQ(section.values().size(), row.expected.size());
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(section.values().entries()[i].first, row.expected[i].first);
            EXPECT_EQ(section.values().entries()[i].second, row.expected[i].second);
        }
    }
}

TEST_F(KorviaPrefsTest, WritingAnEarlierSectionMovesTheOthersForward)
{
    WriteFileBytes(file(), kThreeSections);
    {
        KorviaPrefs a(file(), "a");
        ASSERT_EQ(a.getIntValue("x"), 1);
        ASSERT_TRUE(a.setValue("w", false));
        ASSERT_TRUE(a.writeToFile());
    }
    // The written section goes to the end, and the others close the gap: b now ends at 4 and c at
    // 11. Section a grows by the 4 bytes of w to 11, so it ends at 22, hex 16. Its old value x
    // keeps its place before the new one.
    const auto expected = kSectionB + kSectionC + Hex("01 87 02 00 00 00 01 | 01 77 0B 00")
                          + Hex("01 26 00 00 00 04 | 01 36 00 00 00 0B | 01 16 00 00 00 16");
    const auto bytes = ReadFileBytes(file());
    EXPECT_EQ(bytes, expected) << FirstDifference(bytes, expected);
}

TEST_F(KorviaPrefsTest, DirectoryRules)
{
    struct Row
    {
        const char* name;
        std::string before; // empty: no file
        const char* section;
        std::vector<std::pair<std::string, KorviaPrefsValue>> values; // set after removing all
        std::string after;  // empty: no file
    };
    // Offsets after a removal are counted anew: without b, section c ends at 7 + 7 = 14, hex 0E.
    // Writing B drops the old b, adds the section at the end under the new spelling, and ends at
    // 18. An empty integer array stores -1 where its count stands, and an empty key with an empty
    // text still makes a record of 4 bytes.
    const std::vector<Row> rows = {
        {"new_section_goes_where_the_directory_was", kThreeSections, "d", {{"v", int32_t{-1}}},
         kSectionA + kSectionB + kSectionC + Hex("01 67 02 FF FF FF FF")
             + Hex("01 16 00 00 00 07 | 01 26 00 00 00 0B | 01 36 00 00 00 12 | 01 46 00 00 00 19")},
        {"first_write_creates_the_file", "", "a", {{"x", int32_t{1}}}, kSectionA + Hex("01 16 00 00 00 07")},
        {"emptied_section_leaves_file_and_directory", kThreeSections, "b", {},
         kSectionA + kSectionC + Hex("01 16 00 00 00 07 | 01 36 00 00 00 0E")},
        {"emptied_last_section_is_cut_off", kThreeSections, "c", {},
         kSectionA + kSectionB + Hex("01 16 00 00 00 07 | 01 26 00 00 00 0B")},
        {"emptied_only_section_removes_the_file", kSectionA + Hex("01 16 00 00 00 07"), "a", {}, ""},
        {"other_case_name_replaces_the_section_and_its_name", kThreeSections, "B", {{"y", false}},
         kSectionA + kSectionC + Hex("01 97 0B 00") + Hex("01 16 00 00 00 07 | 01 36 00 00 00 0E | 01 24 00 00 00 12")},
        {"empty_string_and_empty_key", "", "e", {{"", std::string()}},
         Hex("00 08 00 00 | 01 56 00 00 00 04")},
        {"empty_int_array_is_minus_one", "", "e", {{"i", std::make_shared<PrefsIntArray>()}},
         Hex("01 96 14 FF FF FF FF | 01 56 00 00 00 07")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(file());
        if (!row.before.empty())
            WriteFileBytes(file(), row.before);
        {
            KorviaPrefs section(file(), row.section);
            // Clearing first makes the row's values the whole section. With no values in the row,
            // the write has to remove the section, and the file too if no other section is left.
            section.removeAllValues();
            for (const auto& [key, value] : row.values)
                ASSERT_TRUE(section.setValue(key, value));
            ASSERT_TRUE(section.writeToFile());
        }
        if (row.after.empty()) {
            EXPECT_FALSE(std::filesystem::exists(file()));
        } else {
            const auto bytes = ReadFileBytes(file());
            EXPECT_EQ(bytes, row.after) << FirstDifference(bytes, row.after);
        }
    }
}

TEST_F(KorviaPrefsTest, BooleanAndDoubleRoundTrip)
{
    // A Boolean stored as 02 reads as True and is written back as 01; 1.5 and a
    // negative zero keep every bit.
    const auto stored = Hex("01 26 0B 02 | 01 46 05 3F F8 00 00 00 00 00 00 | 01 E6 05 80 00 00 00 00 00 00 00"
                            "01 37 00 00 00 1A");
    WriteFileBytes(file(), stored);
    {
        KorviaPrefs s(file(), "s");
        EXPECT_TRUE(s.getBoolValue("b"));
        EXPECT_EQ(s.getDblValue("d"), 1.5);
        // Negative zero compares equal to zero, so only the sign bit shows that it survived.
        EXPECT_TRUE(std::signbit(s.getDblValue("n")));
        // The value already reads as True; setting it again and writing is what turns the stored
        // 02 into 01.
        s.setValue("b", true);
        ASSERT_TRUE(s.writeToFile());
    }
    const auto expected = Hex("01 26 0B 01 | 01 46 05 3F F8 00 00 00 00 00 00 | 01 E6 05 80 00 00 00 00 00 00 00"
                              "01 37 00 00 00 1A");
    const auto bytes = ReadFileBytes(file());
    EXPECT_EQ(bytes, expected) << FirstDifference(bytes, expected);
}

TEST_F(KorviaPrefsTest, EveryKindRoundTrips)
{
    auto ints = std::make_shared<PrefsIntArray>();
    // The lowest 32-bit value is written as a subtraction because its magnitude does not fit a
    // signed int literal.
    ints->arr = {0, -1, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    auto texts = std::make_shared<PrefStringArray>();
    // 255 is the longest text that an array element may have, and the empty one checks that a zero
    // length keeps its place in the array.
    texts->arr = {"", "été", "😀", std::string(255, 'x')};
    auto date = std::make_shared<KorviaDate>();
    date->TotalSeconds = 3.5e9;
    const std::vector<std::pair<std::string, KorviaPrefsValue>> values = {
        {"int", int32_t{-42}},
        {"double", 2.25},
        {"date", date},
        {"text", std::string("Größe € \r\t…")},
        {"long text", std::string(32767, 'y')},
        {"bool", true},
        {"ints", ints},
        {"texts", texts},
    };
    {
        KorviaPrefs s(file(), "Kinds");
        for (const auto& [key, value] : values)
            ASSERT_TRUE(s.setValue(key, value)) << key;
        ASSERT_TRUE(s.writeToFile());
    }
    // The section and one key are asked for in another case than they were written in.
    KorviaPrefs back(file(), "kinds");
    ASSERT_EQ(back.readStatus(), KorviaReadStatus::Ok);
    EXPECT_EQ(back.getIntValue("INT"), -42);
    EXPECT_EQ(back.getDblValue("double"), 2.25);
    // The getters for dates and arrays return shared pointers, so the contents are compared;
    // objects read back from a file are not the ones that were stored.
    EXPECT_EQ(back.getDateValue("date")->TotalSeconds, 3.5e9);
    EXPECT_EQ(back.getStrValue("text"), "Größe € \r\t…");
    EXPECT_EQ(back.getStrValue("long text"), std::string(32767, 'y'));
    EXPECT_TRUE(back.getBoolValue("bool"));
    EXPECT_EQ(back.getIntArrValue("ints")->arr, ints->arr);
    EXPECT_EQ(back.getStringArrValue("texts")->arr, texts->arr);
}

TEST_F(KorviaPrefsTest, LaterRecordWithKeyInOtherCaseWins)
{
    // The two keys are x and X, in two records of 7 bytes that end at 14, hex 0E. They collapse
    // into one entry with the later value.
    WriteFileBytes(file(), Hex("01 87 02 00 00 00 01 | 01 85 02 00 00 00 02 | 01 37 00 00 00 0E"));
    KorviaPrefs s(file(), "s");
    EXPECT_EQ(s.values().size(), 1u);
    EXPECT_EQ(s.getIntValue("x"), 2);
}

TEST_F(KorviaPrefsTest, DamagedFilesReadEmptyAndAreNeverRewritten)
{
    struct Row
    {
        const char* name;
        std::string bytes;
    };
    // Each row breaks one rule of the layout. Some end in an additional entry with an empty name,
    // so that the last four bytes still give the true start of the directory and the reader gets
    // as far as the rule meant: in the row with ends out of order, 11 comes before 7, and the
    // closing 0B points to the directory. The last row names its sections a and A, which count as
    // the same name.
    const std::vector<Row> rows = {
        {"zero_bytes", ""},
        {"one_byte", Hex("00")},
        {"four_bytes", Hex("00 00 00 03")},
        {"seven_bytes", Hex("01 87 0B 01 00 00 04")},
        {"directory_start_below_3", Hex("01 87 0B 01 | 01 16 00 00 00 02")},
        {"directory_start_past_the_file", Hex("01 87 0B 01 | 01 16 00 00 00 06")},
        {"directory_start_negative", Hex("01 87 0B 01 | 01 16 FF FF FF FC")},
        {"entry_name_runs_past_the_end", Hex("01 87 0B 01 | 09 16 00 00 00 04")},
        {"section_end_past_the_directory", Hex("01 87 0B 01 | 01 16 00 00 00 05 | 01 26 00 00 00 04")},
        {"section_ends_out_of_order", kSectionA + kSectionB + Hex("01 16 00 00 00 0B | 01 26 00 00 00 07 | 00 00 00 00 0B")},
        {"unknown_type_code", Hex("01 87 03 00 00 00 01 | 01 16 00 00 00 07")},
        {"record_runs_past_its_section", Hex("01 87 02 00 00 00 01 | 01 16 00 00 00 06 | 00 00 00 00 07")},
        {"text_count_past_the_section", Hex("01 87 08 00 05 16 26 | 01 16 00 00 00 07")},
        {"text_count_negative", Hex("01 87 08 FF FF 16 26 | 01 16 00 00 00 07")},
        {"int_array_count_past_the_section", Hex("01 87 14 7F FF FF FF 00 00 00 01 | 01 16 00 00 00 0B")},
        {"int_array_count_below_minus_one", Hex("01 87 14 FF FF FF FE | 01 16 00 00 00 07")},
        {"text_array_count_past_the_section", Hex("01 87 15 7F FF FF FE 00 | 01 16 00 00 00 08")},
        {"text_array_element_past_the_section", Hex("01 87 15 00 00 00 00 05 41 | 01 16 00 00 00 09")},
        {"two_sections_one_name", kSectionA + kSectionB + Hex("01 16 00 00 00 07 | 01 14 00 00 00 0B")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(file(), row.bytes);
        {
            KorviaPrefs s(file(), "a");
            EXPECT_EQ(s.readStatus(), KorviaReadStatus::Damaged);
            EXPECT_TRUE(s.isEmpty());
            // Values can still be set in memory after a damaged read; the refusal comes at the
            // write, so that the user's bytes are not replaced by a file holding one section.
            ASSERT_TRUE(s.setValue("x", int32_t{9}));
            EXPECT_EQ(s.writeToFile().status, KorviaWriteResult::Status::Damaged);
        }
        // A valid file damaged later is refused at the write as well.
        std::filesystem::remove(file());
        {
            // The file is missing when this object reads, and the damaged bytes arrive afterwards.
            // The write therefore has to look at the file as it stands then and cannot rely on the
            // status from construction.
            KorviaPrefs s(file(), "a");
            s.setValue("x", int32_t{9});
            WriteFileBytes(file(), row.bytes);
            EXPECT_EQ(s.writeToFile().status, KorviaWriteResult::Status::Damaged);
            s.forgetChanges();
        }
        // A refused write must leave the damaged bytes exactly as they were, for whoever may want
        // to recover them.
        EXPECT_EQ(ReadFileBytes(file()), row.bytes);
    }
}

TEST_F(KorviaPrefsTest, UnreadableFileIsNeverRewritten)
{
    // A folder under the file's name cannot be read as a file by any user, root included, which
    // removing permissions would not ensure.
    std::filesystem::create_directory(file());
    KorviaPrefs s(file(), "a");
    EXPECT_EQ(s.readStatus(), KorviaReadStatus::Unreadable);
    s.setValue("x", int32_t{1});
    EXPECT_EQ(s.writeToFile().status, KorviaWriteResult::Status::ReadFailed);
    s.forgetChanges();
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(KorviaPrefsTest, MissingFileReadsEmptyAndIsNotCreated)
{
    {
        KorviaPrefs s(file(), "a");
        EXPECT_EQ(s.readStatus(), KorviaReadStatus::Missing);
        EXPECT_TRUE(s.isEmpty());
        EXPECT_FALSE(s.getBoolValue("k"));
        EXPECT_EQ(s.getIntValue("k"), 0);
        EXPECT_EQ(s.getDblValue("k"), 0);
        EXPECT_EQ(s.getStrValue("k"), "");
        // Array getters give an empty array and not a null pointer for a missing key, so callers
        // may dereference the result.
        EXPECT_TRUE(s.getIntArrValue("k")->arr.empty());
        EXPECT_TRUE(s.getStringArrValue("k")->arr.empty());
        EXPECT_EQ(s.getVariantValue("k"), KorviaPrefsValue(std::string()));
        // A missing date has a recent default, not zero. 3.6e9 seconds are about 114 years, so a
        // count that passes 2018 there starts at 1904.
        EXPECT_GT(s.getDateValue("k")->TotalSeconds, 3.6e9); // after 2018
    }
    // Asking for a missing key must not store its default, or the destructor would have created
    // the file.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(KorviaPrefsTest, GetterOfAnotherKindGivesItsDefault)
{
    KorviaPrefs s(file(), "a");
    auto texts = std::make_shared<PrefStringArray>();
    texts->arr = {"one"};
    s.setValue("texts", texts);
    s.setValue("text", std::string("12"));
    s.setValue("int", int32_t{3});
    EXPECT_TRUE(s.getIntArrValue("texts")->arr.empty());
    // Comparing shared pointers compares identity, so a change made through the returned array
    // also changes the stored value.
    EXPECT_EQ(s.getStringArrValue("texts"), texts); // the stored object itself
    EXPECT_EQ(s.getIntValue("text"), 0);
    EXPECT_EQ(s.getStrValue("int"), "");
    EXPECT_FALSE(s.getBoolValue("int"));
    // The one conversion among these: an integer is given as a double, while a text of digits is
    // not turned into an integer.
    EXPECT_EQ(s.getDblValue("int"), 3.0);
    s.forgetChanges();
}

TEST_F(KorviaPrefsTest, RefusesWhatTheFileCannotHold)
{
    struct Row
    {
        const char* name;
        std::string key;
        KorviaPrefsValue value;
        bool accepted;
    };
    auto longElement = std::make_shared<PrefStringArray>();
    longElement->arr = {std::string(256, 'x')};
    auto badElement = std::make_shared<PrefStringArray>();
    // The lone first byte of a two-byte UTF-8 sequence, which is not valid text by itself.
    badElement->arr = {"\xC3"};
    // The limits come from the length fields: one byte for a key or an array element allows 255,
    // and a signed two-byte count for a text allows 32767. They apply after conversion to Mac
    // Roman, at one byte a letter, so 32767 times é is accepted although it takes 65534 bytes in
    // UTF-8. A letter that Mac Roman lacks is refused, not replaced.
    const std::vector<Row> rows = {
        {"euro_sign_is_mac_roman", "€", std::string("ﬁ ™ Ÿ"), true},
        {"arrow_in_text", "k", std::string("a → b"), false},
        {"emoji_in_key", "😀", int32_t{1}, false},
        {"cjk_in_text", "k", std::string("漢字"), false},
        {"invalid_utf8_text", "k", std::string("\xFF"), false},
        {"key_of_255", std::string(255, 'k'), int32_t{1}, true},
        {"key_of_256", std::string(256, 'k'), int32_t{1}, false},
        {"text_of_32768", "k", std::string(32768, 't'), false},
        {"accented_text_counts_one_byte_a_letter", "k", Repeat("é", 32767), true},
        {"accented_text_one_letter_too_long", "k", Repeat("é", 32768), false},
        {"text_array_element_of_256", "k", longElement, false},
        {"text_array_invalid_utf8", "k", badElement, false},
        {"null_array", "k", std::shared_ptr<PrefsIntArray>(), false},
        {"null_date", "k", std::shared_ptr<KorviaDate>(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KorviaPrefs s(file(), "a");
        EXPECT_EQ(s.setValue(row.key, row.value), row.accepted);
        // A refused value must leave nothing behind, neither the key nor a shortened text.
        EXPECT_EQ(s.isEmpty(), !row.accepted);
        s.forgetChanges();
    }
    // A section name that cannot be stored is reported only by the write; the constructor has no
    // result to report it with.
    KorviaPrefs badName(file(), "a → b");
    badName.setValue("k", int32_t{1});
    EXPECT_EQ(badName.writeToFile().status, KorviaWriteResult::Status::NotStorable);
    badName.forgetChanges();
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(KorviaPrefsTest, DestructionWritesUnsavedChangesOnce)
{
    {
        KorviaPrefs s(file(), "a");
        // There is no explicit write here: the end of the scope has to save the value.
        s.setValue("x", int32_t{1});
    }
    EXPECT_EQ(ReadFileBytes(file()), kSectionA + Hex("01 16 00 00 00 07"));
    {
        KorviaPrefs s(file(), "a");
        s.setValue("x", int32_t{2});
        ASSERT_TRUE(s.writeToFile());
        // A successful write clears the mark that the destructor goes by.
        EXPECT_FALSE(s.hasChanges());
        // Changed behind the object's back: a second write at destruction would undo this.
        WriteFileBytes(file(), kThreeSections);
    }
    EXPECT_EQ(ReadFileBytes(file()), kThreeSections);
}

TEST_F(KorviaPrefsTest, RemovingAllValuesAtDestructionRemovesTheSection)
{
    WriteFileBytes(file(), kThreeSections);
    {
        KorviaPrefs s(file(), "c");
        // No values left counts as a change to save, so the destructor takes section c and its
        // directory entry out of the file.
        s.removeAllValues();
    }
    EXPECT_EQ(ReadFileBytes(file()), kSectionA + kSectionB + Hex("01 16 00 00 00 07 | 01 26 00 00 00 0B"));
}

TEST_F(KorviaPrefsTest, CopyingConstructor)
{
    struct Row
    {
        const char* name;
        const char* section;
        const char* source;
        bool imported;
        std::string after;
    };
    // The copy of a is 7 bytes placed where the directory was, at 18, so section d ends at 25, hex
    // 19. Values already in the target section win over the source, and then the file stays as it
    // is.
    const std::vector<Row> rows = {
        {"copies_into_a_new_section", "d", "a", true,
         kThreeSections.substr(0, 18) + kSectionA
             + Hex("01 16 00 00 00 07 | 01 26 00 00 00 0B | 01 36 00 00 00 12 | 01 46 00 00 00 19")},
        {"section_with_values_copies_nothing", "b", "a", false, kThreeSections},
        {"missing_source_writes_nothing", "d", "zz", false, kThreeSections},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFileBytes(file(), kThreeSections);
        {
            KorviaPrefs copy(file(), row.section, row.source);
            EXPECT_EQ(copy.Imported, row.imported);
            // The copy is already written when the constructor returns, so nothing is left for the
            // destructor to save.
            EXPECT_FALSE(copy.hasChanges());
        }
        const auto bytes = ReadFileBytes(file());
        EXPECT_EQ(bytes, row.after) << FirstDifference(bytes, row.after);
    }
}

TEST_F(KorviaPrefsTest, ReadOnlyFileIsWrittenAndLeftWritable)
{
    WriteFileBytes(file(), kThreeSections);
    // The owner may not write to this file, yet the save has to succeed and leave it writable,
    // with the group's read permission kept.
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    {
        KorviaPrefs s(file(), "a");
        s.setValue("x", int32_t{5});
        ASSERT_TRUE(s.writeToFile());
    }
    const auto perms = std::filesystem::status(file()).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    EXPECT_NE(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
    KorviaPrefs back(file(), "a");
    EXPECT_EQ(back.getIntValue("x"), 5);
}

TEST_F(KorviaPrefsTest, FailedWriteLeavesThePreviousFile)
{
    WriteFileBytes(file(), kThreeSections);
    KorviaPrefs s(file(), "a");
    // The record for this text alone takes 1 + 1 + 1 + 2 + 100 = 105 bytes, well past the limit of
    // 64 set below. Without SIGXFSZ ignored, passing the limit would end the test program instead
    // of giving an error.
    s.setValue("x", std::string(100, 'x'));
    // A file size limit makes the write fail even for a user who may write anywhere.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered, so that the previous one can be restored without privileges.
    // That happens before the checks, since the limit holds for every file the process writes.
    rlimit tight = previous;
    tight.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    const auto result = s.writeToFile();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(result.status, KorviaWriteResult::Status::WriteFailed);
    EXPECT_FALSE(result.detail.empty());
    // After a failed write the changes stay pending and can be tried again. They have to be
    // dropped here, because the destructor would succeed now that the limit is lifted and would
    // replace the file compared below.
    EXPECT_TRUE(s.hasChanges());
    s.forgetChanges();
    EXPECT_EQ(ReadFileBytes(file()), kThreeSections);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(KorviaPrefsTest, WriteIntoMissingFolderFails)
{
    KorviaPrefs s(folder / "no such folder" / "Replace Presets", "a");
    s.setValue("x", int32_t{1});
    // The write does not create missing folders; it reports the failure.
    EXPECT_EQ(s.writeToFile().status, KorviaWriteResult::Status::WriteFailed);
    s.forgetChanges();
}

TEST(KorviaPrefsCorpus, EveryFuzzSeedIsAWholeFile)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SIVLO_TEST_DATA_DIR) / "corpus")) {
        SCOPED_TRACE(entry.path().filename().string());
        // The seeds are only read. With no changes made, the destructor leaves them untouched.
        KorviaPrefs section(entry.path(), "#general#");
        EXPECT_EQ(section.readStatus(), KorviaReadStatus::Ok) << section.readProblem();
        ++seeds;
    }
    // Without a minimum, an empty corpus folder would pass without checking anything.
    EXPECT_GE(seeds, 4);
}

TEST(PrefsArrays, CloneIsIndependent)
{
    PrefsIntArray ints;
    ints.arr = {1, 2};
    auto intCopy = ints.clone();
    // Writing into the copy would show in the original if both shared their elements.
    intCopy->arr[0] = 9;
    EXPECT_EQ(ints.arr, (std::vector<int32_t>{1, 2}));

    PrefStringArray texts;
    texts.arr = {"a"};
    auto textCopy = texts.clone();
    textCopy->arr.push_back("b");
    EXPECT_EQ(texts.arr, std::vector<std::string>{"a"});
}

TEST(KorviaPrefsDictionaryTest, KeysDifferingInCaseAreOneKey)
{
    KorviaPrefsDictionary d;
    // Simple folding maps one character to one character, so ß never matches SS. The four calls
    // therefore make two keys, and the later value wins for each: 4 under the spelling with ß and
    // 3 under the one with ss.
    d.set("Größe", int32_t{1});
    d.set("GRÖSSE", int32_t{2}); // not the same word under simple folding
    d.set("gröSSe", int32_t{3});
    d.set("größe", int32_t{4});
    ASSERT_EQ(d.size(), 2u);
    // Setting a key again in another case replaces the value but keeps the first spelling and its
    // place.
    EXPECT_EQ(d.entries()[0].first, "Größe");
    EXPECT_EQ(*d.find("GRÖßE"), KorviaPrefsValue(int32_t{4}));
    // Removal also ignores case, and takes out only the ß key; the other one must still be found.
    EXPECT_TRUE(d.remove("grÖße"));
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(*d.find("grösse"), KorviaPrefsValue(int32_t{3}));
}
} // namespace
