#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and all-or-nothing writes for the preset files.
namespace AtomicFile
{
enum class ReadStatus
{
    Ok,
    Missing,  // no file at the path
    TooLarge, // larger than the limit the caller gave
    Failed,   // exists but could not be read (permissions, a folder, an I/O error)
};

struct ReadResult
{
    ReadStatus status = ReadStatus::Failed;
    std::string bytes;
    std::string error; // the system's reason when Failed
};

ReadResult ReadWhole(const std::filesystem::path& path, std::size_t maxBytes);

// Writes `bytes` to a new file in the same folder and renames it over `path`, so
// that the previous file stays whole until the new one is complete. The new file
// keeps the old one's permissions, made writable for its owner; a symbolic link
// is written through to its target. False, with the system's reason, on failure;
// the previous file is then untouched.
bool Write(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// Removes the file; a missing file is no failure.
bool Remove(const std::filesystem::path& path, std::string& error);
} // namespace AtomicFile
