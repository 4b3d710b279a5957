// What a start of the program asks for, read from its arguments.

#include "platform/core/CommandLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace fs = std::filesystem;

namespace {

// Checks how program arguments and standard input turn into a request with a kind, files, text,
// messages and an action. The fixture gives each test its own temporary folder with two regular
// files and a FIFO, so accepted and refused paths both exist on disk. Most tests hand arguments to
// the parser and compare the returned fields, often from a table of rows. The size limit for
// standard input is tested with a stream that never ends, which counts the bytes it gives out. The
// last test calls the path check directly.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated suffix over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/sivlo-cmdline-XXXXXX";
        folder = ::mkdtemp(pattern);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test looks at it.
        std::ofstream(folder / "a.txt") << "a";
        std::ofstream(folder / "b.txt") << "b";
        ::mkfifo((folder / "pipe").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(folder); }

    // With the default input, a read of standard input meets its end at once. Tests that need
    // their own stream or a caller's rule call CommandLine::Parse directly.
    CommandLine Parse(std::vector<std::string> args, const std::string& input = "")
    {
        std::istringstream in(input);
        return CommandLine::Parse(args, in);
    }

    fs::path folder;
};

TEST_F(CommandLineTest, RequestTable)
{
    const std::string a = (folder / "a.txt").string();
    const std::string b = (folder / "b.txt").string();
    const std::string pipe = (folder / "pipe").string();
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        CommandLine::Kind kind;
        // One accepted file is enough for Open: {a, pipe} keeps a and adds one message, while
        // {pipe} alone leaves no file and gives Refused.
        std::vector<std::string> files;
        // Each invalid sequence in the rows becomes the three bytes EF BF BD (U+FFFD), so "a\xFF"
        // grows from two bytes to four. A lead byte cut off by the end of input, \xC3, is treated
        // alike, and CR LF stays as it is.
        std::string text;
        std::size_t messages;
        // The default lets rows that expect no action leave out this last member.
        std::string action = {};
    } rows[] = {
        {"no_argument_reopens", {}, "", CommandLine::Kind::Reopen, {}, "", 0},
        {"two_files", {a, b}, "", CommandLine::Kind::Open, {a, b}, "", 0},
        {"fifo_refused_others_kept", {a, pipe}, "", CommandLine::Kind::Open, {a}, "", 1},
        {"only_a_fifo", {pipe}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"folder_refused", {folder.string()}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"device_refused", {"/dev/null"}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"missing_refused", {(folder / "none").string()}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"unreadable_bytes_refused", {"/proc/self/mem"}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"text", {"--text", "hello"}, "", CommandLine::Kind::PlaceText, {}, "hello", 0},
        {"empty_text", {"--text", ""}, "", CommandLine::Kind::PlaceText, {}, "", 0},
        {"text_invalid_utf8", {"--text", "a\xFF"}, "", CommandLine::Kind::PlaceText, {}, "a\xEF\xBF\xBD", 0},
        {"text_from_input", {"--text", "-"}, "line\r\nnext\xC3", CommandLine::Kind::PlaceText, {}, "line\r\nnext\xEF\xBF\xBD", 0},
        {"text_missing", {"--text"}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"text_twice", {"--text", "a", "b"}, "", CommandLine::Kind::Refused, {}, "", 1},
        {"unknown_option", {"--bogus", a}, "", CommandLine::Kind::Open, {a}, "", 1},
        {"double_dash_ends_options", {"--", a}, "", CommandLine::Kind::Open, {a}, "", 0},
        {"action_new_window", {"--new-window"}, "", CommandLine::Kind::Action, {}, "", 0, "new-window"},
        {"action_clean_clipboard", {"--clean-clipboard-text"}, "", CommandLine::Kind::Action, {}, "", 0, "clean-clipboard-text"},
        {"action_collect", {"--collect-selected-text"}, "", CommandLine::Kind::Action, {}, "", 0, "collect-selected-text"},
        {"action_with_argument", {"--new-window", a}, "", CommandLine::Kind::Refused, {}, "", 1},
    };
    for (const auto& row : rows) {
        // Adds the row's name to a failure. The EXPECT checks don't stop the loop, so later rows
        // still run.
        SCOPED_TRACE(row.name);
        const CommandLine request = Parse(row.args, row.input);
        EXPECT_EQ(request.kind, row.kind);
        EXPECT_EQ(request.files, row.files);
        EXPECT_EQ(request.text, row.text);
        EXPECT_EQ(request.messages.size(), row.messages);
        EXPECT_EQ(request.action, row.action);
    }
}

TEST_F(CommandLineTest, RelativePathsBecomeAbsolute)
{
    const fs::path old = fs::current_path();
    fs::current_path(folder);
    const CommandLine request = Parse({"a.txt"});
    // The working directory belongs to the whole process. It is put back before the ASSERT, which
    // could leave the test early, and before TearDown removes the folder.
    fs::current_path(old);
    ASSERT_EQ(request.kind, CommandLine::Kind::Open);
    EXPECT_EQ(request.files, std::vector<std::string>{(folder / "a.txt").string()});
}

TEST_F(CommandLineTest, RefusalNamesThePathAndTheReason)
{
    const CommandLine request = Parse({(folder / "pipe").string()});
    // Stops here if the count differs, because the next line indexes the first message.
    ASSERT_EQ(request.messages.size(), 1u);
    EXPECT_EQ(request.messages[0], "cannot open " + (folder / "pipe").string() + ": not a regular file");

    // A file the program does not open, by the caller's rule, in one line.
    std::istringstream noInput;
    // The third argument returns a reason to refuse a path, or nullopt to accept it. The reason
    // ends up after the colon in the message.
    const CommandLine refused = CommandLine::Parse(
        {(folder / "a.txt").string(), (folder / "b.txt").string()}, noInput,
        [](const fs::path& path) -> std::optional<std::string> {
            if (path.filename() == "b.txt") return "not a plain text file";
            return std::nullopt;
        });
    EXPECT_EQ(refused.kind, CommandLine::Kind::Open);
    EXPECT_EQ(refused.files, std::vector<std::string>{(folder / "a.txt").string()});
    EXPECT_EQ(refused.messages,
              std::vector<std::string>{"cannot open " + (folder / "b.txt").string() + ": not a plain text file"});
}

// An input that never ends, as `yes` gives: each byte handed out is counted.
class EndlessInput : public std::streambuf
{
public:
    // Counts whole refills, not bytes consumed, so it moves in steps of 4096.
    std::size_t handedOut = 0;

protected:
    // The stream calls this when its get area is empty. It never returns end of file, so only the
    // reader can stop.
    int_type underflow() override
    {
        std::fill(std::begin(buffer_), std::end(buffer_), 'y');
        setg(buffer_, buffer_, std::end(buffer_));
        handedOut += sizeof buffer_;
        // Returns the first byte without consuming it, as underflow must; the get area still
        // starts at that byte.
        return traits_type::to_int_type('y');
    }

private:
    char buffer_[4096];
};

// A text from standard input is taken up to the bound the running program
// takes, and refused past it without reading on: `yes | sivlo --text -` ends.
TEST_F(CommandLineTest, StandardInputIsReadNoFurtherThanTheBound)
{
    const std::size_t bound = CommandLine::kMaxTextBytes;
    // The istream doesn't own its buffer, so the buffer is declared first and outlives it.
    EndlessInput endless;
    std::istream never(&endless);
    const CommandLine refused = CommandLine::Parse({"--text", "-"}, never);
    EXPECT_EQ(refused.kind, CommandLine::Kind::Refused);
    EXPECT_EQ(refused.text, "");
    EXPECT_EQ(refused.messages, std::vector<std::string>{CommandLine::kTextTooLarge});
    EXPECT_GT(endless.handedOut, bound);
    // One byte past the bound is needed to tell "too large" from "exactly full", and the last
    // refill may overshoot by less than 4096. With a bound of 10000, reading 10001 bytes takes
    // three refills, 12288 bytes, within the limit of 14097.
    EXPECT_LE(endless.handedOut, bound + 1 + 4096) << "read on past the bound";

    struct Row
    {
        const char* name;
        std::size_t size;
        CommandLine::Kind kind;
    } rows[] = {
        {"one_byte_under", bound - 1, CommandLine::Kind::PlaceText},
        {"at_the_bound", bound, CommandLine::Kind::PlaceText},
        {"one_byte_over", bound + 1, CommandLine::Kind::Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(std::string(row.size, 'x'));
        const CommandLine request = CommandLine::Parse({"--text", "-"}, in);
        EXPECT_EQ(request.kind, row.kind);
        // The input is plain ASCII, so no byte is replaced and an accepted text keeps its size. A
        // refused one comes back empty, not cut to the bound.
        EXPECT_EQ(request.text.size(), row.kind == CommandLine::Kind::PlaceText ? row.size : 0u);
        EXPECT_EQ(request.messages.size(), row.kind == CommandLine::Kind::PlaceText ? 0u : 1u);
    }
}

// A refused text or action ends the start, also with no program running; a
// start whose files were all refused still starts the program.
TEST_F(CommandLineTest, WhichRefusalsEndTheStart)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        bool endsStart;
    } rows[] = {
        {"text_over_the_bound", {"--text", "-"}, std::string(CommandLine::kMaxTextBytes + 1, 'y'), true},
        {"text_missing", {"--text"}, "", true},
        {"text_twice", {"--text", "a", "b"}, "", true},
        {"action_with_argument", {"--new-window", "x"}, "", true},
        {"only_refused_files", {"/dev/null", (folder / "pipe").string()}, "", false},
        {"only_an_unknown_option", {"--bogus"}, "", false},
        {"a_text_taken", {"--text", "a"}, "", false},
        {"files_taken", {(folder / "a.txt").string()}, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine request = Parse(row.args, row.input);
        EXPECT_EQ(request.endsStart, row.endsStart);
        // The implication runs one way: ending the start means Refused with one message, but a
        // request with only refused files is Refused too and doesn't end it.
        if (row.endsStart) {
            EXPECT_EQ(request.kind, CommandLine::Kind::Refused);
            EXPECT_EQ(request.messages.size(), 1u);
        }
    }
}

TEST_F(CommandLineTest, ANameWithANulByteIsRefusedNotCut)
{
    // Cut at the NUL, the name would be that of a.txt, which exists.
    const std::string named = (folder / "a.txt").string() + std::string("\0zzz", 4);
    // The explicit length 4 above keeps the NUL and the three letters; without it the literal
    // would end at the NUL and add nothing.
    EXPECT_EQ(CommandLine::CheckReadableRegularFile(named), std::optional<std::string>("the name holds a NUL byte"));
    EXPECT_EQ(CommandLine::CheckReadableRegularFile(folder / "a.txt"), std::nullopt);
}

} // namespace
