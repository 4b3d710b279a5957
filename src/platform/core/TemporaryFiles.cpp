#include "platform/core/TemporaryFiles.h"

#include "platform/core/AtomicFile.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

// The temporary files of `target` are named "." + its name + ".tmp-" and a
// random id.
std::string TemporaryPrefix(const std::filesystem::path& target)
{
    return "." + target.filename().string() + ".tmp-";
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix)
{
    return name.size() == prefix.size() + kIdLength && name.compare(0, prefix.size(), prefix) == 0
           && IsId(std::string_view(name).substr(prefix.size()));
}

// Whether the open file still has a name: a temporary file that the start-up
// clean-up removed between its creation and its lock has none.
bool StillLinked(int fd)
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// A file without a name is given one through its descriptor's entry in /proc
// (linking it by the descriptor itself needs a privilege): without /proc,
// every write takes a temporary name from the start.
bool CanNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

} // namespace

int OpenUnnamed(const std::filesystem::path& folder, mode_t mode)
{
    if (!CanNameUnnamedFiles())
        return -1;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // Locked as a named temporary file is, so that once it has its name for
    // the rename, a clean-up in another process leaves it alone. No other
    // process can reach a file without a name: the lock cannot be taken.
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

NameMaker TemporaryNames(const std::filesystem::path& target)
{
    return [prefix = TemporaryPrefix(target)] { return prefix + RandomId(); };
}

int OpenNamed(const std::filesystem::path& folder, const NameMaker& nameFor, mode_t mode,
              std::filesystem::path& temp, int& err)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder / nameFor();
        const int raw = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (raw < 0 && errno != EEXIST) {
            err = errno;
            temp.clear();
            return -1;
        }
        // The lock tells RemoveStaleTemporaries (and LeftSafeCopies) that
        // this file is being written; it goes with the process, so a killed
        // save's file is free. A file the clean-up took first (locked, or
        // already unlinked) is left to it, and another name is tried. Where
        // the file system keeps no locks at all the write goes on without one.
        if (raw >= 0 && ((::flock(raw, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || !StillLinked(raw))) {
            ::close(raw);
            continue;
        }
        if (raw >= 0)
            return raw;
    }
    err = EEXIST;
    temp.clear();
    return -1;
}

int NameUnnamed(int fd, const std::filesystem::path& folder, const NameMaker& nameFor, std::filesystem::path& temp)
{
    if (fd < 0)
        return EBADF;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = folder / nameFor();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

std::size_t RemoveStaleTemporariesOf(const std::filesystem::path& target)
{
    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string prefix = TemporaryPrefix(target);
    std::size_t removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsTemporaryOf(name, prefix))
            continue;
        // Never through a link, never a FIFO's wait: only a regular file of
        // that name, and the very file that was opened.
        const int raw = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (raw < 0)
            continue;
        FileDescriptor fd(raw);
        struct stat opened{}, named{};
        if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // A save that is writing it holds the lock; a save that was killed
        // left it free. Held while unlinking, so that a save starting on the
        // same name meanwhile sees its file gone and takes another.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::lstat(entry.path().c_str(), &named) != 0 || named.st_dev != opened.st_dev
            || named.st_ino != opened.st_ino)
            continue;
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& path)
{
    std::string ignored;
    const std::filesystem::path target = OwnFileTarget(path, ignored);
    return RemoveStaleTemporariesOf(target.empty() ? path : target);
}

} // namespace AtomicFile
