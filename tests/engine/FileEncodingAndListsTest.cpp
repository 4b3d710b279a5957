// The file-encoding guess and the two list searches.

#include "engine/Globals.h"

#include "EngineTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Globals::FileEncoding;

// Each row is checked twice, once on the bytes in memory and once on a file holding them, so both
// entry points must agree. The rows also fix the precedence: a byte order mark outranks the
// zero-byte rule, so EF BB BF 00 is still UTF8, and FF FE 00 00 counts as UTF16, not UCS4.
TEST(GuessFileEncoding, DecidesFromTheFirstFourBytes)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        FileEncoding expected;
    };
    using namespace std::string_literals;
    // The s suffix keeps embedded zeros. As a plain literal, "A\0B\0" would end at its first zero
    // and become the one-byte text "A", which expects UTF8 instead of UTF16.
    const std::vector<Row> rows = {
        {"utf8_bom_then_zero", "\xEF\xBB\xBF\0"s, FileEncoding::UTF8},
        {"utf16_be_bom", "\xFE\xFF\0A"s, FileEncoding::UTF16},
        {"utf16_le_bom", "\xFF\xFE" "A\0"s, FileEncoding::UTF16},
        {"utf16_le_bom_before_ucs4_rule", "\xFF\xFE\0\0"s, FileEncoding::UTF16},
        {"ucs4_be_bom", "\0\0\xFE\xFF"s, FileEncoding::UCS4},
        {"ucs4_le_bom", "\0\0\xFF\xFE"s, FileEncoding::UCS4},
        {"zero_byte_means_utf16", "A\0B\0"s, FileEncoding::UTF16},
        {"plain_ascii", "Hello"s, FileEncoding::UTF8},
        {"empty_file", ""s, FileEncoding::UTF8},
        {"short_file_without_zero", "ab"s, FileEncoding::UTF8},
        {"one_byte_file", "a"s, FileEncoding::UTF8},
        {"short_bom_utf16", "\xFF\xFE"s, FileEncoding::UTF16},
        {"short_file_with_zero", "a\0"s, FileEncoding::UTF16},
        {"three_byte_utf8_bom", "\xEF\xBB\xBF"s, FileEncoding::UTF8},
    };
    // A folder of this test's own, removed at the end.
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "sivlo-encoding.XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the path may be copied to folder only after this
    // call. ASSERT ends the test here on failure, since no row could write its file.
    ASSERT_NE(mkdtemp(folderTemplate.data()), nullptr);
    const std::filesystem::path folder = folderTemplate;
    for (const auto& r : rows) {
        EXPECT_EQ(Globals::GuessFileEncodingOfBytes(r.bytes), r.expected) << "bytes, row " << r.name;
        const auto file = folder / (std::string(r.name) + ".txt");
        {
            // The inner block closes the stream, which flushes the bytes before the guess reads
            // the file.
            std::ofstream out(file, std::ios::binary);
            out << r.bytes;
        }
        EXPECT_EQ(Globals::GuessFileEncoding(file), r.expected) << "file, row " << r.name;
    }
    // A failed EXPECT does not leave the test, so the folder is removed even when rows fail.
    std::filesystem::remove_all(folder);
}

TEST(GuessFileEncoding, UnreadableFileGivesNothing)
{
    // A file that can't be read gives an empty optional, distinct from an empty file, which gives
    // UTF8.
    EXPECT_EQ(Globals::GuessFileEncoding("/nonexistent/folder/file.txt"), std::nullopt);
}

TEST(ListSearch, FindsARowWithoutRegardToCase)
{
    const std::vector<std::string> rows = {"Helvetica", "Times", "Courier"};
    EXPECT_EQ(Globals::Search(rows, "times"), 1);
    EXPECT_EQ(Globals::Search(rows, "Arial"), -1);
    EXPECT_EQ(Globals::Search({}, "x"), -1);
}

TEST(ListSearch, BinarySearchOfASortedList)
{
    const std::vector<std::string> names = {"Anna", "Bert", "Carl", "Dora", "Emil",
                                            "Fritz", "Gina", "Hugo", "Ida", "Jan"};
    // Looking up all ten names reaches both ends of the list, where a wrong bound in the halving
    // would show first.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Globals::SearchWithListSorted(names, names[i]), static_cast<std::int32_t>(i)) << names[i];
    // The misses fall between two entries (Bob, after Bert and before Carl), before the first and
    // after the last.
    EXPECT_EQ(Globals::SearchWithListSorted(names, "Bob"), -1);
    EXPECT_EQ(Globals::SearchWithListSorted(names, "Aaron"), -1);
    EXPECT_EQ(Globals::SearchWithListSorted(names, "Zoe"), -1);
    // Case counts here, unlike in Search, where "times" finds "Times".
    EXPECT_EQ(Globals::SearchWithListSorted(names, "anna"), -1);
    EXPECT_EQ(Globals::SearchWithListSorted({}, "Anna"), -1);
}

} // namespace
