#include "platform/core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile
{
namespace
{
std::string SystemError(int err)
{
    return std::strerror(err);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a late write error
    // can show up only here).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::filesystem::path WriteTarget(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto target = std::filesystem::canonical(path, ec);
        if (!ec)
            return target;
    }
    return path;
}

constexpr char kSuffixDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 8;

std::string RandomSuffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    std::string suffix;
    for (std::size_t i = 0; i < kSuffixLength; ++i)
        suffix += kSuffixDigits[generator() % (sizeof kSuffixDigits - 1)];
    return suffix;
}

// The temporary files of `target` are named "." + its name + ".tmp-" and a
// random suffix.
std::string TemporaryPrefix(const std::filesystem::path& target)
{
    return "." + target.filename().string() + ".tmp-";
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string_view digits(kSuffixDigits, sizeof kSuffixDigits - 1);
    return name.find_first_not_of(digits, prefix.size()) == std::string::npos;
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

// A new file with no name in `folder`, or -1 where the file system (or the
// folder) allows none.
int OpenUnnamed(const std::filesystem::path& folder, mode_t mode)
{
    if (!CanNameUnnamedFiles())
        return -1;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    // Locked as a named temporary file is, so that once it has its name for
    // the rename, a clean-up in another process leaves it alone. No other
    // process can reach a file without a name: the lock cannot be taken.
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// A new file under a temporary name of `target`, locked; -1 with `err` set
// when none could be made.
int OpenNamed(const std::filesystem::path& folder, const std::filesystem::path& target,
              std::filesystem::path& temp, int& err, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder / (TemporaryPrefix(target) + RandomSuffix());
        const int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (raw < 0 && errno != EEXIST) {
            err = errno;
            temp.clear();
            return -1;
        }
        // The lock tells RemoveStaleTemporaries that this file is being
        // written; it goes with the process, so a killed save's file is free.
        // A file the clean-up took first (locked, or already unlinked) is left
        // to it, and another name is tried. Where the file system keeps no
        // locks at all the write goes on without one.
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

// Gives the complete file without a name, open as `fd` (and locked), a
// temporary name of `target`: 0, or the errno value.
int NameUnnamed(int fd, const std::filesystem::path& folder, const std::filesystem::path& target,
                std::filesystem::path& temp)
{
    if (fd < 0)
        return EBADF;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path name = folder / (TemporaryPrefix(target) + RandomSuffix());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}
} // namespace

ReadResult ReadWhole(const std::filesystem::path& path, std::size_t maxBytes)
{
    ReadResult result;
    // O_NONBLOCK: opening a FIFO (or a device) must not wait for a writer; such
    // a file is refused below, and the flag changes nothing for a regular file.
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0) {
        const int err = errno;
        result.status = err == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        result.error = SystemError(err);
        return result;
    }
    FileDescriptor fd(raw);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) {
        result.error = SystemError(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = "not a regular file";
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.error = SystemError(errno);
            return result;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > maxBytes) {
            result.status = ReadStatus::TooLarge;
            return result;
        }
    }
    result.status = ReadStatus::Ok;
    result.bytes = std::move(bytes);
    return result;
}

bool Write(const std::filesystem::path& path, std::string_view bytes, std::string& error)
{
    return Write(path, bytes, error, FaultHook());
}

bool Write(const std::filesystem::path& path, std::string_view bytes, std::string& error, const FaultHook& fault)
{
    return Write(path, std::span<const std::string_view>(&bytes, 1), error, fault);
}

bool Write(const std::filesystem::path& path, std::span<const std::string_view> pieces, std::string& error,
           const FaultHook& fault)
{
    return Write(path, [pieces](const Put& put) {
        for (const std::string_view piece : pieces)
            if (!put(piece))
                return false;
        return true;
    }, error, fault);
}

bool Write(const std::filesystem::path& path, const Source& source, std::string& error, const FaultHook& fault,
           Access access)
{
    auto injected = [&](Step step) { return fault ? fault(step) : 0; };
    const auto target = WriteTarget(path);
    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    mode_t mode = 0;
    bool keepMode = false;
    struct stat old{};
    // 0666 lets the user's umask decide the permissions of a new file.
    const mode_t createMode = access == Access::OwnerOnly ? 0600 : 0666;
    if (access == Access::OwnerOnly) {
        // Set again once written: a umask that takes the owner's own rights
        // would leave a file its owner cannot write next time.
        mode = 0600;
        keepMode = true;
    } else if (::stat(target.c_str(), &old) == 0) {
        // An old file that was read-only for its owner stays writable after the
        // write, as the program always unlocked a locked presets file.
        mode = (old.st_mode & 07777) | S_IWUSR;
        keepMode = true;
    }

    if (const int err = injected(Step::CreateTemp)) {
        error = SystemError(err);
        return false;
    }
    // What an earlier write of this file left when it was killed on its way
    // (under a temporary name) goes first; a write running now holds its own.
    RemoveStaleTemporaries(target);
    // The temporary file's name, once it has one: from the start where the
    // file system has no files without a name, else only once it is complete.
    std::filesystem::path temp;
    int raw = injected(Step::CreateUnnamed) ? -1 : OpenUnnamed(folder, createMode);
    const bool unnamed = raw >= 0;
    if (!unnamed) {
        int err = 0;
        raw = OpenNamed(folder, target, temp, err, createMode);
        if (raw < 0) {
            error = SystemError(err);
            return false;
        }
    }
    FileDescriptor fd(raw);
    auto fail = [&](int err) {
        error = SystemError(err);
        if (!temp.empty())
            ::unlink(temp.c_str());
        return false;
    };

    if (const int err = injected(Step::WriteBytes))
        return fail(err);
    int writeError = 0;
    const auto put = [&](std::string_view bytes) {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                writeError = errno;
                return false;
            }
            written += static_cast<std::size_t>(put);
        }
        return true;
    };
    if (!source(put) || writeError != 0)
        return fail(writeError != 0 ? writeError : EIO);
    if (keepMode && ::fchmod(fd.get(), mode) != 0)
        return fail(errno);
    if (const int err = injected(Step::Sync))
        return fail(err);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    // The close reports a late write error before the old file is replaced;
    // a second descriptor keeps the lock until the file has its final name.
    const FileDescriptor lockHolder(::dup(fd.get()));
    if (!fd.close())
        return fail(errno);
    if (unnamed) {
        // Named only now that it is whole, for the one step to its place.
        if (const int err = injected(Step::Link))
            return fail(err);
        if (const int err = NameUnnamed(lockHolder.get(), folder, target, temp))
            return fail(err);
    }
    if (const int err = injected(Step::Rename))
        return fail(err);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);

    // Makes the rename itself durable; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& path)
{
    const auto target = WriteTarget(path);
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

bool Remove(const std::filesystem::path& path, std::string& error)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    error = SystemError(errno);
    return false;
}
} // namespace AtomicFile
