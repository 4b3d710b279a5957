/*
 * Ties a uniquely named folder under /tmp to the lifetime of an object, and writes and reads whole
 * files byte for byte.
 */
#pragma once

// Folders and files for the text-file tests, made and read without the code
// under test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp fills in the X's in place, so this must be a writable array.
        char pattern[] = "/tmp/sivlo-textfile-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // A test may leave the folder without write permission (0555, say), which would stop an
        // ordinary owner from emptying it.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would delete the folder under the other object.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string, as an empty file does.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
