// The fast paths around every filter run agree with plain reference versions:
// line ends to carriage returns and back, and sivlo_filter reading a pipe as
// it reads a file.

#include "engine/LineEndRun.h"
#include "engine/strings/StringMethods.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReferenceReplaceLineEndings(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\r';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += '\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string RandomText(std::mt19937& random, std::size_t maxPieces)
{
    static const std::vector<std::string> pieces = {"a", "word ", "\r", "\n", "\r\n", "\n\r", "é", "😀",
                                                    "0123456789abcdef", "\t", " "};
    std::string text;
    const std::size_t count = random() % maxPieces;
    for (std::size_t i = 0; i < count; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

TEST(FastPaths, ReplaceLineEndingsAgreesWithReference)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomText(random, 60);
        ASSERT_EQ(StringMethods::ReplaceLineEndings(text), ReferenceReplaceLineEndings(text)) << "text of "
                                                                                              << text.size();
    }
}

TEST(FastPaths, LeaveGivesBackTheInputsLineEnd)
{
    struct Row
    {
        const char* name;
        std::string input;
        std::string result;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"lf_in_place", "a\nb\n", "x\ry\r\r", "x\ny\n\n"},
        {"cr_lf_grows", "a\r\nb", "x\ry", "x\r\ny"},
        {"cr_stays", "a\rb", "x\ry", "x\ry"},
        {"no_line_end_means_lf", "ab", "x\ry", "x\ny"},
        {"mixed_takes_the_first", "a\nb\r\nc", "1\r2\r3", "1\n2\n3"},
        {"emoji_before_the_line_end", "😀\n", "😀\r😀", "😀\n😀"},
    };
    for (const Row& row : rows) {
        LineEndRun run;
        run.enter(row.input);
        EXPECT_EQ(run.leave(row.result), row.expected) << row.name;
    }
}

#ifdef SIVLO_FILTER_PATH
std::string Slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FastPaths, SivloFilterReadsAPipeAsAFile)
{
    std::string folder = (std::filesystem::temp_directory_path() / "sivlo-fast.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path dir = folder;
    std::mt19937 random(5);
    std::string text;
    while (text.size() < 300000)
        text += RandomText(random, 40);
    std::ofstream(dir / "in", std::ios::binary) << text;
    for (const char* args : {"--document TFReverseWords", "TFUppercase", "--document TFConvertLineBreaksCRLF"}) {
        const std::string filter = std::string(SIVLO_FILTER_PATH) + " " + args;
        ASSERT_EQ(std::system((filter + " < " + (dir / "in").string() + " > " + (dir / "file").string()).c_str()), 0);
        ASSERT_EQ(std::system(("cat " + (dir / "in").string() + " | " + filter + " > " + (dir / "pipe").string()).c_str()), 0);
        const std::string fromFile = Slurp(dir / "file");
        EXPECT_FALSE(fromFile.empty()) << args;
        EXPECT_EQ(fromFile, Slurp(dir / "pipe")) << args;
    }
    std::filesystem::remove_all(dir);
}
#endif

} // namespace
