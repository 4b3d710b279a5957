// The plain-text file as Open reads it and Save As writes it, byte for byte,
// and what a failed save leaves behind.

#include "document/core/TextFile.h"

#include "FileSizeLimit.h"
#include "TextFileFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Hex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Files written by hand, each with the text that opening it must give.
struct OpenRow
{
    const char* name;
    std::string bytes;
    std::string text;
};

const OpenRow kOpenRows[] = {
    {"empty_file", std::string(), ""},
    {"one_byte", "a", "a"},
    {"one_zero_byte_is_utf16_with_a_cut_unit", std::string(1, '\0'), "\xEF\xBF\xBD"},
    {"two_bytes", "ab", "ab"},
    {"three_bytes_ascii", "abc", "abc"},
    {"utf8_without_mark", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {"utf8_with_mark", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},
    {"utf8_mark_only", "\xEF\xBB\xBF", ""},
    {"utf8_only_the_first_mark_is_dropped", "\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"utf8_lf_kept", "a\nb\n", "a\nb\n"},
    {"utf8_cr_kept", "a\rb\r", "a\rb\r"},
    {"utf8_crlf_kept", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"utf8_mixed_line_ends_kept", "a\rb\nc\r\nd", "a\rb\nc\r\nd"},
    {"utf8_tabs_kept", "a\tb", "a\tb"},
    {"windows_latin1", "caf\xE9 \x80 na\xEFve", "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve"},
    {"windows_latin1_undefined_bytes_kept", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    {"windows_latin1_crlf_kept", "\xE9\r\n\xE8\r", "\xC3\xA9\r\n\xC3\xA8\r"},
    {"invalid_utf8_after_mark_is_latin1", "\xEF\xBB\xBF\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
    {"utf16_be_with_mark", std::string("\xFE\xFF\x00h\x00\xE9\xD8\x3D\xDE\x00", 10), "h\xC3\xA9\xF0\x9F\x98\x80"},
    {"utf16_le_with_mark", std::string("\xFF\xFEh\x00\xE9\x00\x3D\xD8\x00\xDE", 10), "h\xC3\xA9\xF0\x9F\x98\x80"},
    {"utf16_le_crlf_kept", std::string("\xFF\xFE" "a\x00\r\x00\n\x00" "b\x00\r\x00", 12), "a\r\nb\r"},
    {"utf16_be_without_mark", std::string("\x00h\x00i", 4), "hi"},
    {"utf16_lone_surrogate", std::string("\xFE\xFF\xD8\x3D\x00x", 6), "\xEF\xBF\xBDx"},
    {"utf16_odd_last_byte", std::string("\xFE\xFF\x00x\x00", 5), "x\xEF\xBF\xBD"},
    {"utf16_mark_only", "\xFF\xFE", ""},
    {"ff_fe_00_00_is_utf16", std::string("\xFF\xFE\x00\x00", 4), std::string(1, '\0')},
    {"ucs4_be_with_mark", std::string("\x00\x00\xFE\xFF\x00\x00\x00h\x00\x01\xF6\x00", 12), "h\xF0\x9F\x98\x80"},
    {"ucs4_swapped_halves_mark", std::string("\x00\x00\xFF\xFE\x00\x00h\x00\x01\x00\x00\xF6", 12), "h\xF0\x9F\x98\x80"},
    {"ucs4_out_of_range", std::string("\x00\x00\xFE\xFF\x00\x11\x00\x00", 8), "\xEF\xBF\xBD"},
    {"ucs4_cut_last_unit", std::string("\x00\x00\xFE\xFF\x00\x00", 6), "\xEF\xBF\xBD"},
    {"zero_in_first_four_bytes_is_utf16", std::string("a\x00" "b\x00", 4), "ab"},
    // Without a mark, the zero bytes of the letters below U+0100 tell the
    // byte order: second in each unit, little-endian; first, big-endian.
    {"hello_utf16_le_without_mark", std::string("H\0e\0l\0l\0o\0 \0t\0h\0e\0r\0e\0", 22), "Hello there"},
    {"hello_utf16_be_without_mark", std::string("\0H\0e\0l\0l\0o\0 \0t\0h\0e\0r\0e", 22), "Hello there"},
    {"hello_utf16_le_with_mark", std::string("\xFF\xFEH\0e\0l\0l\0o\0 \0t\0h\0e\0r\0e\0", 24), "Hello there"},
    {"hello_utf16_be_with_mark", std::string("\xFE\xFF\0H\0e\0l\0l\0o\0 \0t\0h\0e\0r\0e", 24), "Hello there"},
    // "- Ελλάς, мир, 日本\r\n": letters whose units hold no zero byte, between
    // punctuation and spaces whose units do.
    {"non_latin_utf16_le_without_mark",
     std::string("-\0 \0\x95\x03\xBB\x03\xBB\x03\xAC\x03\xC2\x03,\0 \0\x3C\x04\x38\x04\x40\x04,\0 \0"
                 "\xE5\x65\x2C\x67\r\0\n\0", 36),
     "- \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCF\x82, \xD0\xBC\xD0\xB8\xD1\x80, \xE6\x97\xA5\xE6\x9C\xAC\r\n"},
    {"non_latin_utf16_be_without_mark",
     std::string("\0-\0 \x03\x95\x03\xBB\x03\xBB\x03\xAC\x03\xC2\0,\0 \x04\x3C\x04\x38\x04\x40\0,\0 "
                 "\x65\xE5\x67\x2C\0\r\0\n", 36),
     "- \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCF\x82, \xD0\xBC\xD0\xB8\xD1\x80, \xE6\x97\xA5\xE6\x9C\xAC\r\n"},
    {"utf16_le_without_mark_odd_length", std::string("H\0i\0!", 5), "Hi\xEF\xBF\xBD"},
    {"utf16_le_without_mark_emoji", std::string("a\0b\0=\xD8\0\xDE", 8), "ab\xF0\x9F\x98\x80"},
    {"short_file_ending_in_zero", std::string("\x00", 1) + "a", "a"},
};

TEST(TextFileTest, OpenTableFromFiles)
{
    TempFolder folder;
    for (const auto& row : kOpenRows) {
        SCOPED_TRACE(row.name);
        const auto file = folder.file(std::string(row.name) + ".txt");
        WriteBytes(file, row.bytes);
        const auto read = TextFile::Read(file);
        ASSERT_EQ(read.status, TextFile::ReadStatus::Ok) << read.error;
        EXPECT_EQ(Hex(read.text), Hex(row.text)) << "file bytes " << Hex(row.bytes);
    }
}

// Saved text with the exact bytes on disk; opening the saved file gives the text.
struct SaveRow
{
    const char* name;
    std::string text;
    std::string bytes;
};

const SaveRow kSaveRows[] = {
    {"empty_text", "", "\xEF\xBB\xBF"},
    {"abc", "abc", "\xEF\xBB\xBF" "abc"},
    {"lf", "a\nb\n", "\xEF\xBB\xBF" "a\nb\n"},
    {"cr", "a\rb", "\xEF\xBB\xBF" "a\rb"},
    {"crlf", "a\r\nb\r\n", "\xEF\xBB\xBF" "a\r\nb\r\n"},
    {"accents_and_emoji", "caf\xC3\xA9 \xF0\x9F\x98\x80", "\xEF\xBB\xBF" "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {"leading_mark_in_text", "\xEF\xBB\xBFx", "\xEF\xBB\xBF\xEF\xBB\xBFx"},
};

TEST(TextFileTest, SaveTableExactBytesAndReopen)
{
    TempFolder folder;
    for (const auto& row : kSaveRows) {
        SCOPED_TRACE(row.name);
        const auto file = folder.file(std::string(row.name) + ".txt");
        std::string error;
        ASSERT_TRUE(TextFile::Save(file, row.text, error)) << error;
        EXPECT_EQ(Hex(ReadBytes(file)), Hex(row.bytes));
        const auto read = TextFile::Read(file);
        ASSERT_EQ(read.status, TextFile::ReadStatus::Ok);
        EXPECT_EQ(Hex(read.text), Hex(row.text));
    }
}

TEST(TextFileTest, SavingOverALongerFileLeavesNoTraceOfIt)
{
    TempFolder folder;
    const auto file = folder.file("old.txt");
    WriteBytes(file, std::string(10000, 'z'));
    std::string error;
    ASSERT_TRUE(TextFile::Save(file, "new", error)) << error;
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFnew");
}

TEST(TextFileTest, Windows1252FileSavedAndReopenedKeepsEveryLetter)
{
    TempFolder folder;
    const auto file = folder.file("legacy.txt");
    WriteBytes(file, "d\xE9j\xE0 vu\r\n");
    const auto read = TextFile::Read(file);
    ASSERT_EQ(read.status, TextFile::ReadStatus::Ok);
    std::string error;
    ASSERT_TRUE(TextFile::Save(file, read.text, error)) << error;
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF" "d\xC3\xA9j\xC3\xA0 vu\r\n");
}

// Only a readable regular file is opened; nothing else makes Read wait or fail badly.
TEST(TextFileTest, RefusesWhatIsNotARegularFile)
{
    TempFolder folder;
    const auto fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row
    {
        const char* name;
        fs::path path;
    } rows[] = {
        {"fifo_with_no_writer", fifo},
        {"folder", folder.path()},
        {"device", "/dev/null"},
        {"missing", folder.file("missing.txt")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = TextFile::Read(row.path);
        EXPECT_EQ(read.status, TextFile::ReadStatus::CannotOpen);
        EXPECT_TRUE(read.text.empty());
    }
}

TEST(TextFileTest, AFileAboveTheLimitAsksFirst)
{
    TempFolder folder;
    const auto file = folder.file("large.txt");
    {
        std::ofstream out(file, std::ios::binary);
        out << "x";
    }
    // A sparse file: large on paper, nothing written to the disk.
    fs::resize_file(file, TextFile::kAskAboveBytes + 1);
    const auto read = TextFile::Read(file);
    EXPECT_EQ(read.status, TextFile::ReadStatus::TooLarge);
    EXPECT_TRUE(read.text.empty());
}

// A failed save reports the failure and leaves the previous file as it was,
// with no temporary file behind. Permissions are injected, since the tests may
// run as root, which ignores them. (A folder the user may not write, holding a
// file the user may write, is no failure: see TextFileKeepsTest.)
TEST(TextFileTest, FailedSaveKeepsTheOldFile)
{
    struct Row
    {
        const char* name;
        AtomicFile::Step step;
        int err;
    } rows[] = {
        {"read_only_file_system", AtomicFile::Step::CreateTemp, EROFS},
        {"disk_full", AtomicFile::Step::WriteBytes, ENOSPC},
        {"quota_exceeded", AtomicFile::Step::WriteBytes, EDQUOT},
        {"io_error_on_flush", AtomicFile::Step::Sync, EIO},
        {"link_refused", AtomicFile::Step::Link, EMLINK},
        {"rename_refused", AtomicFile::Step::Rename, EPERM},
    };
    // Written without a name until complete, and (a file system that has no
    // such files) under a temporary name from the start.
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            if (!unnamed && row.step == AtomicFile::Step::Link)
                continue; // a named file is never linked
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            const auto file = folder.file("kept.txt");
            WriteBytes(file, "old content");
            std::string error;
            const bool saved = TextFile::Save(file, "new content", error, [&](AtomicFile::Step step) {
                if (step == AtomicFile::Step::CreateUnnamed && !unnamed)
                    return EOPNOTSUPP;
                return step == row.step ? row.err : 0;
            });
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, std::strerror(row.err));
            EXPECT_EQ(ReadBytes(file), "old content");
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
        }
    }
    // A new file in a folder the user may not write cannot be made.
    TempFolder folder;
    std::string error;
    EXPECT_FALSE(TextFile::Save(folder.file("new.txt"), "new content", error, [](AtomicFile::Step step) {
        return step == AtomicFile::Step::CreateTemp ? EACCES : 0;
    }));
    EXPECT_EQ(error, std::strerror(EACCES));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// What the folder holds after a save that was killed while it wrote the
// text (the process ends there, as SIGKILL ends the program): the old file
// alone where the file system has files without a name; elsewhere the
// killed save's temporary file too, until the next save of the same file
// removes it.
TEST(TextFileTest, ASaveKilledWhileWritingLeavesTheOldFileAlone)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        TempFolder folder;
        const auto file = folder.file("old.txt");
        WriteBytes(file, "old content");
        const auto noUnnamedFiles = [&](AtomicFile::Step step) {
            return step == AtomicFile::Step::CreateUnnamed && !unnamed ? EOPNOTSUPP : 0;
        };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string error;
            const std::string piece(1 << 20, 'x');
            TextFile::Save(file, [&](const AtomicFile::Put& put) {
                for (int i = 0; i < 8; ++i)
                    if (!put(piece)) return false;
                ::raise(SIGKILL); // half way through the text
                return true;
            }, error, noUnnamedFiles);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(ReadBytes(file), "old content");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        if (unnamed) {
            EXPECT_EQ(names, std::vector<std::string>{"old.txt"});
            continue;
        }
        ASSERT_EQ(names.size(), 2u);
        // The next save of the file takes the killed one's leftover away.
        std::string error;
        ASSERT_TRUE(TextFile::Save(file, "saved again", error, noUnnamedFiles)) << error;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
        EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFsaved again");
    }
}

// A save removes the temporary files that killed saves of the same file
// left, and no other: not another file's, not one that a save running now
// (in this or another program) holds, not a link or a folder of such a name.
TEST(TextFileTest, ASaveRemovesWhatKilledSavesOfTheSameFileLeft)
{
    TempFolder folder;
    const auto file = folder.file("old.txt");
    WriteBytes(file, "old content");
    const struct
    {
        const char* name;
        bool removed;
    } rows[] = {
        {".old.txt.tmp-k3v9x0ab", true},
        {".old.txt.tmp-00000000", true},
        {".old.txt.tmp-busy0123", false}, // being written: locked below
        {".old.txt.tmp-abc", false},      // no name a save makes
        {".old.txt.tmp-ABCDEFGH", false},
        {".other.txt.tmp-abcdefgh", false},
        {"old.txt.tmp-abcdefgh", false},
    };
    for (const auto& row : rows)
        WriteBytes(folder.file(row.name), "half a text");
    fs::create_symlink(folder.file("old.txt"), folder.file(".old.txt.tmp-linklink"));
    fs::create_directory(folder.file(".old.txt.tmp-folderab"));
    const int busy = ::open(folder.file(".old.txt.tmp-busy0123").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);
    std::string error;
    ASSERT_TRUE(TextFile::Save(file, "new content", error)) << error;
    ::close(busy);
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFnew content");
    for (const auto& row : rows)
        EXPECT_EQ(fs::exists(folder.file(row.name)), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_symlink(folder.file(".old.txt.tmp-linklink")));
    EXPECT_TRUE(fs::is_directory(folder.file(".old.txt.tmp-folderab")));
}

TEST(TextFileTest, TargetReplacedByAFolderIsReportedAndKept)
{
    TempFolder folder;
    const auto target = folder.file("now-a-folder.txt");
    fs::create_directory(target);
    WriteBytes(target / "inside", "kept");
    std::string error;
    EXPECT_FALSE(TextFile::Save(target, "text", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(ReadBytes(target / "inside"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A real write failure from the kernel: the file-size limit makes write()
// fail part-way, as a full disk does.
TEST(TextFileTest, RealWriteFailureKeepsTheOldFile)
{
    TempFolder folder;
    const auto file = folder.file("kept.txt");
    WriteBytes(file, "old content");
    std::string error;
    bool saved = true;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        saved = TextFile::Save(file, std::string(100000, 'n'), error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(ReadBytes(file), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// Saving a text handed over in pieces (as the window hands its text area's
// text) writes the same bytes as saving it whole; a piece that cannot be
// written stops the save with the system's reason and keeps the old file.
TEST(TextFileTest, SaveInPiecesWritesTheSameBytes)
{
    TempFolder folder;
    const std::string pieces[] = {"caf\xC3\xA9 ", "", "\xF0\x9F\x98\x80\r\n", std::string(200000, 'x'), "end"};
    const auto source = [&](const AtomicFile::Put& put) {
        for (const auto& piece : pieces)
            if (!put(piece)) return false;
        return true;
    };
    std::string whole;
    for (const auto& piece : pieces)
        whole += piece;
    const auto file = folder.file("pieces.txt");
    std::string error;
    ASSERT_TRUE(TextFile::Save(file, source, error)) << error;
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF" + whole);

    const auto kept = folder.file("kept.txt");
    WriteBytes(kept, "old content");
    int piecesAsked = 0;
    bool saved = true;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        saved = TextFile::Save(kept, [&](const AtomicFile::Put& put) {
            for (const auto& piece : pieces) {
                ++piecesAsked;
                if (!put(piece)) return false;
            }
            return true;
        }, error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(piecesAsked, 4); // stopped at the piece that failed
    EXPECT_EQ(ReadBytes(kept), "old content");
}

// A source that gives up without a write failure is still a failed save.
TEST(TextFileTest, ASourceThatGivesUpFailsTheSave)
{
    TempFolder folder;
    const auto file = folder.file("kept.txt");
    WriteBytes(file, "old content");
    std::string error;
    EXPECT_FALSE(TextFile::Save(file, [](const AtomicFile::Put& put) { return put("half") && false; }, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(file), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A large valid UTF-8 file comes back as it is (read without a second copy).
TEST(TextFileTest, LargeUtf8FileReadsBackExactly)
{
    TempFolder folder;
    std::string text;
    while (text.size() < (3u << 20))
        text += "line caf\xC3\xA9 \xF0\x9F\x98\x80\r\n";
    const auto plain = folder.file("plain.txt");
    WriteBytes(plain, text);
    EXPECT_EQ(TextFile::Read(plain).text, text);
    const auto marked = folder.file("marked.txt");
    WriteBytes(marked, "\xEF\xBB\xBF" + text);
    EXPECT_EQ(TextFile::Read(marked).text, text);
}

} // namespace
