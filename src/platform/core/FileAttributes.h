#pragma once

#include <sys/stat.h>

#include <filesystem>

// What a new file takes over from the user's file it replaces (AtomicFile::
// WriteUserFile), so that no one gains or loses access to it: its owner and
// group, its ACL and its extended attributes.
namespace AtomicFile {

// Gives the new file `fd` the owner and group of `old`, where they differ:
// 0, or the errno value (EPERM: the user may not give them).
int GiveOwner(int fd, const struct stat& old);

// Gives the new file `fd` the ACL and the extended attributes of the user's
// `target`, before its first byte: 0, or the errno value (the file is then
// to be written in place, which keeps them). An ACL that the new file took
// from its folder's default ACL, where the old file had none, goes: it
// could let in someone the old file kept out.
int CopyAttributes(const std::filesystem::path& target, int fd);

} // namespace AtomicFile
