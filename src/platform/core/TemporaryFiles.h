#pragma once

#include "platform/core/FileCalls.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// The new files that the atomic writes (AtomicFile) fill before they put
// them in place: without a name until they are whole where the file system
// allows it, else under a temporary name; each locked while it is written,
// so that a clean-up in any process leaves it alone.
namespace AtomicFile {

// The new file of a write: open, locked, with or without a name yet.
struct NewFile
{
    explicit NewFile(int raw) : fd(raw) {}
    FileDescriptor fd;
    std::filesystem::path folder;
    std::filesystem::path name; // empty while it has none
    bool unnamed = false;
};

// A fresh name for a new file in a folder (tried again while one is taken).
using NameMaker = std::function<std::string()>;
// The names of the temporary files of `target`: "." + its name + ".tmp-"
// and a random id.
NameMaker TemporaryNames(const std::filesystem::path& target);

// A new file with no name in `folder`, created with `mode`, or -1 where the
// file system (or the folder) allows none. Open for reading too: a safe copy
// is read back when it has to put a file back.
int OpenUnnamed(const std::filesystem::path& folder, mode_t mode);
// A new file in `folder` under a name from `nameFor`, created with `mode`,
// locked (and open for reading too, as OpenUnnamed's); -1 with `err` set
// when none could be made.
int OpenNamed(const std::filesystem::path& folder, const NameMaker& nameFor, mode_t mode,
              std::filesystem::path& temp, int& err);
// Gives the complete file without a name, open as `fd` (and locked), a name
// from `nameFor` in `folder`: 0, or the errno value.
int NameUnnamed(int fd, const std::filesystem::path& folder, const NameMaker& nameFor, std::filesystem::path& temp);

// Removes what killed writes of `target` (links already followed) left.
std::size_t RemoveStaleTemporariesOf(const std::filesystem::path& target);

} // namespace AtomicFile
