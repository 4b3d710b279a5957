// sivlo_filter from the outside: a filter over standard input, counts from
// the preferences domain, and its refusals.

#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/PrefValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// A run that did not end in a normal exit keeps status -1, which no exit code from 0 to 255 can
// equal.
struct Result
{
    int status = -1;
    std::string out;
    std::string err;
};

class SivloFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it picks over the six X characters in place, so it needs this
        // writable, non-const string.
        std::string folder = (std::filesystem::temp_directory_path() / "sivlo-filter.XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        dir_ = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the program through the shell with its three standard streams tied to files in dir_.
    // args goes in unquoted, so the shell splits "--document TFRot13" into two arguments; it must
    // hold no character that the shell treats specially.
    Result Run(const std::string& args, const std::string& input)
    {
        const auto in = dir_ / "in", out = dir_ / "out", err = dir_ / "err";
        // The unnamed stream closes at the end of this statement, so the input is on disk before
        // the command starts.
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = std::string(SIVLO_FILTER_PATH) + " " + args + " < " + in.string() + " > " +
                                    out.string() + " 2> " + err.string();
        Result r;
        // system() gives a wait status, not the exit code: on Linux an exit with 2 comes back as
        // 512, which WEXITSTATUS turns into 2.
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    static std::string Slurp(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
};

TEST_F(SivloFilter, AppliesOneFilter)
{
    struct Row
    {
        const char* name;
        std::string args, input, out;
    };
    // The first two rows sort the same text: without --document LF does not part lines, so nothing
    // moves; with it the two lines trade places.
    const std::vector<Row> rows = {
        {"engine_way_keeps_lf_lines_as_one", "TFSortLinesAsc", "b\na\n", "b\na\n"},
        {"document_way_sorts_lf_lines", "--document TFSortLinesAsc", "b\na\n", "a\nb\n"},
        {"id_without_regard_to_case", "tfrot13", "Hello", "Uryyb"},
        {"fix_all", "SpecialTFFixAll", "> quoted\r>  text", "quoted text"},
        {"document_line_break_filter", "--document TFConvertLineBreaksCRLF", "a\nb", "a\r\nb"},
        {"document_empty_text", "--document TFRot13", "", ""},
    };
    for (const auto& r : rows) {
        const Result got = Run(r.args, r.input);
        EXPECT_EQ(got.status, 0) << r.name << ": " << got.err;
        EXPECT_EQ(got.out, r.out) << r.name;
    }
}

TEST_F(SivloFilter, ReadsCountsFromThePreferencesDomain)
{
    auto& prefs = CFPreferencesMBS::Shared();
    prefs.SetAppValue("MainWDShiftSpaces", PrefValue::MakeInteger(8), CFPreferencesMBS::kCurrentApplication);
    // The filter runs in another process, so a value must be written out before Run can see it.
    // The second round, with 2 in place of 8, shows that a new run picks up a changed count.
    ASSERT_TRUE(prefs.AppSynchronize(CFPreferencesMBS::kCurrentApplication)) << prefs.LastError();
    EXPECT_EQ(Run("CTFShiftTextRight", "x").out, "        x");
    prefs.SetAppValue("MainWDShiftSpaces", PrefValue::MakeInteger(2), CFPreferencesMBS::kCurrentApplication);
    ASSERT_TRUE(prefs.AppSynchronize(CFPreferencesMBS::kCurrentApplication));
    EXPECT_EQ(Run("CTFShiftTextRight", "x").out, "  x");
}

TEST_F(SivloFilter, RefusesUnknownIdsAndInvalidUtf8)
{
    Result r = Run("TFNoSuchFilter", "text");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no filter is registered under \"TFNoSuchFilter\""), std::string::npos) << r.err;

    // 0xC3 opens a two-byte character and needs a byte from 0x80 to 0xBF after it; "(" is 0x28.
    r = Run("TFRot13", "ab\xC3(cd");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not valid UTF-8"), std::string::npos) << r.err;

    r = Run("", "text");
    EXPECT_EQ(r.status, 2);
    r = Run("--nonsense TFRot13", "text");
    EXPECT_EQ(r.status, 2);
}

TEST_F(SivloFilter, ListsTheIds)
{
    const Result r = Run("--list", "");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("TFFixParagraphs\nTFFixSpaces\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nSpecialTFFixAll\n"), std::string::npos);
}

} // namespace
