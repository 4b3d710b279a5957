/*
 * Helpers for the preset tests: they turn hand-written hex into bytes, write and read whole files
 * in binary, describe where two byte strings part, and give a test its own temporary folder. The
 * functions are inline because several test sources include them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

// Bytes from hand-written hex ("0D 05 27 | 56"); blanks and bars are ignored.
inline std::string Hex(std::string_view text)
{
    std::string bytes;
    // The first digit of a pair waits here; -1 means none is waiting.
    int high = -1;
    for (const char ch : text) {
        // Skips whatever is not a hex digit, not just blanks and bars. A prefix such as 0x would
        // lose its x but leave its 0 as a digit.
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            continue;
        const int nibble = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
        if (high < 0) {
            high = nibble;
        } else {
            // For "27" this is 2 << 4 | 7, which is 39.
            bytes += static_cast<char>(high << 4 | nibble);
            high = -1;
        }
    }
    // A digit left over is reported and not added to the result.
    EXPECT_LT(high, 0) << "odd number of hex digits in fixture";
    return bytes;
}

inline std::string ToHex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        // Unsigned, so that bytes from 80 upwards give an index from 0 to 15 and not a negative
        // one.
        const auto b = static_cast<unsigned char>(ch);
        if (!out.empty())
            out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Where two byte strings first differ, for failure messages.
inline std::string FirstDifference(std::string_view actual, std::string_view expected)
{
    std::size_t i = 0;
    // Stops at the end of the shorter string: "ab" and "abc" differ at offset 2.
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    if (i == actual.size() && i == expected.size())
        return "equal";
    std::ostringstream out;
    out << "first difference at offset " << i << " (sizes " << actual.size() << " and " << expected.size()
        << ")\n  actual:   " << ToHex(actual) << "\n  expected: " << ToHex(expected);
    return out.str();
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The folder must already exist.
inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty folder for one test, inside the test process's own data home.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        std::filesystem::path base = data && *data ? data : std::filesystem::temp_directory_path();
        // mkdtemp needs the six X at the end and writes the final name over them, so the string
        // must be modifiable.
        std::string pattern = (base / "presets-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives the owner rights back first, so that a folder a test made read-only can be
        // emptied. Errors go to ec and do not throw.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;
};
