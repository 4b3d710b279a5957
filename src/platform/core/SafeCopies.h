#pragma once

#include "platform/core/AtomicFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

// A write of the user's file in place (AtomicFile::WriteUserFile, where a
// new file in its place would not be the same file to the user), kept safe
// by a copy of its old content (see AtomicFile::SafeCopyFolder).
namespace AtomicFile {

// Writes the user's existing file `target` (as `old` describes it) in
// place, so that it stays the same file (its other names, its owner, its
// ACL and attributes, in a folder the user may not write): first its old
// content goes to a safe copy, which reaches the disk with its record
// before the file is touched; then the new content is written over the old,
// and once it is on the disk the copy goes. A failure on the way puts the
// old content back from the copy; where even that fails, the copy stays and
// the error names it. The copy stays locked for as long as the write runs.
bool WriteInPlace(const std::filesystem::path& target, const struct stat& old, const Source& source,
                  std::string& error, const FaultHook& fault);

} // namespace AtomicFile
