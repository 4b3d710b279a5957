#pragma once

#include <filesystem>
#include <string>

// Moves a damaged file out of the way so that the user can look at it: it
// keeps its name with ".bad" appended, or ".bad.1", ".bad.2" ... when that
// name is taken, so that a file set aside earlier is never written over.
namespace SetAside
{
struct Result
{
    std::filesystem::path aside; // where the file went; empty when it did not
    std::string error;           // the system's reason, when it did not

    explicit operator bool() const { return !aside.empty(); }
};

Result Move(const std::filesystem::path& file);
} // namespace SetAside
