#include "platform/core/AtomicFile.h"

#include "platform/core/XdgFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A new file with no name in `folder`, created with `mode`, or -1 where the
// file system (or the folder) allows none. Open for reading too: a safe copy
// is read back when it has to put a file back.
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

// A fresh name for a new file in a folder (tried again while one is taken).
using NameMaker = std::function<std::string()>;

// The names of the temporary files of `target`.
NameMaker TemporaryNames(const std::filesystem::path& target)
{
    return [prefix = TemporaryPrefix(target)] { return prefix + RandomSuffix(); };
}

// A new file in `folder` under a name from `nameFor`, created with `mode`,
// locked (and open for reading too, as OpenUnnamed's); -1 with `err` set
// when none could be made.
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

// Gives the complete file without a name, open as `fd` (and locked), a name
// from `nameFor` in `folder`: 0, or the errno value.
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

// The file that a save of the user's `path` writes: every symbolic link on
// the way followed, each relative to its own folder; a link that leads to
// no file gives the path of the file it names. 0, or the errno value.
int FollowLinks(std::filesystem::path path, std::filesystem::path& target)
{
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return errno;
            target = path;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = path;
            return 0;
        }
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec)
            return ec.value();
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return ELOOP;
}

// The folder a path names, as the system finds it: every link on its way
// followed; empty when there is none.
std::filesystem::path RealFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(folder.empty() ? "." : folder, ec);
    return ec ? std::filesystem::path() : real;
}

// Why what stands at `path` (as lstat found it) is no file of the program's
// to replace.
std::string NotAFileToReplace(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? SystemError(EISDIR) : std::string("not a regular file");
}

// Why the user's existing file `target` (as `old` describes it) is not to be
// written over; nothing when it may be. Root may write every file, yet a
// file that grants no one write permission has been made read-only on
// purpose, and root's save leaves it alone too.
std::string Refusal(const std::filesystem::path& target, const struct stat& old)
{
    if (S_ISDIR(old.st_mode))
        return SystemError(EISDIR);
    if (!S_ISREG(old.st_mode))
        return "not a regular file";
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return SystemError(errno);
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return SystemError(EACCES);
    return {};
}

bool SameFile(int fd, const struct stat& old)
{
    struct stat info{};
    return ::fstat(fd, &info) == 0 && info.st_dev == old.st_dev && info.st_ino == old.st_ino;
}

// Gives the new file `fd` the owner and group of `old`, where they differ:
// 0, or the errno value (EPERM: the user may not give them).
int GiveOwner(int fd, const struct stat& old)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (info.st_uid == old.st_uid && info.st_gid == old.st_gid)
        return 0;
    const uid_t uid = info.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    const gid_t gid = info.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
    return ::fchown(fd, uid, gid) == 0 ? 0 : errno;
}

// Writes all of `bytes` to `fd`: 0, or the errno value.
int WriteAll(int fd, std::string_view bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

// Copies what `from` holds from its current offset to its end to `to`, at
// its current offset; `copied` counts the bytes. 0, or the errno value.
int CopyRest(int from, int to, off_t& copied)
{
    copied = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int err = WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(got))))
            return err;
        copied += got;
    }
}

void SyncFolder(const std::filesystem::path& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The ACL of a file, as the system keeps it among its extended attributes.
constexpr char kAclAttribute[] = "system.posix_acl_access";
// The capabilities of a program file: any write drops them, as the system
// itself does when a file is written in place.
constexpr char kCapabilitiesAttribute[] = "security.capability";

// Reads a list or a value of extended attributes through `get` (called with
// a buffer and its size, answering as listxattr and getxattr do), growing
// the buffer as the value grows meanwhile: 0, or the errno value.
template <typename Get>
int ReadAttributeBytes(const Get& get, std::string& bytes)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno;
        bytes.assign(static_cast<std::size_t>(size), '\0');
        if (size == 0)
            return 0;
        const ssize_t got = get(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

// The names of the extended attributes of `file` (itself, never a link's
// target): 0, or the errno value. A file system without them has none.
int AttributeNames(const std::filesystem::path& file, std::vector<std::string>& names)
{
    std::string list;
    const int err = ReadAttributeBytes(
        [&](char* buffer, std::size_t size) { return ::llistxattr(file.c_str(), buffer, size); }, list);
    if (err == ENOTSUP)
        return 0;
    if (err != 0)
        return err;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (stop > at)
            names.emplace_back(list, at, stop - at);
        at = stop + 1;
    }
    return 0;
}

// Gives the new file `fd` the ACL and the extended attributes of the user's
// `target`, before its first byte: 0, or the errno value (the file is then
// to be written in place, which keeps them). An ACL that the new file took
// from its folder's default ACL, where the old file had none, goes: it
// could let in someone the old file kept out.
int CopyAttributes(const std::filesystem::path& target, int fd)
{
    std::vector<std::string> names;
    if (const int err = AttributeNames(target, names))
        return err;
    for (const std::string& name : names) {
        if (name == kCapabilitiesAttribute)
            continue;
        std::string value;
        const int err = ReadAttributeBytes(
            [&](char* buffer, std::size_t size) { return ::lgetxattr(target.c_str(), name.c_str(), buffer, size); },
            value);
        if (err == ENODATA)
            continue; // gone meanwhile
        if (err != 0)
            return err;
        // What the new file has already (a security label the system gave
        // it) needs no right to set it again.
        std::string present;
        const auto readPresent = [&](char* buffer, std::size_t size) {
            return ::fgetxattr(fd, name.c_str(), buffer, size);
        };
        if (ReadAttributeBytes(readPresent, present) == 0 && present == value)
            continue;
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    }
    if (std::find(names.begin(), names.end(), kAclAttribute) == names.end() && ::fremovexattr(fd, kAclAttribute) != 0
        && errno != ENODATA && errno != ENOTSUP)
        return errno;
    return 0;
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

namespace
{
// Removes what killed writes of `target` (links already followed) left.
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

// The new file of a write: open, locked, with or without a name yet.
struct NewFile
{
    explicit NewFile(int raw) : fd(raw) {}
    FileDescriptor fd;
    std::filesystem::path folder;
    std::filesystem::path name; // empty while it has none
    bool unnamed = false;
};

// Puts the content that `copy` holds (a safe copy, from its start) back
// into `target`, in place: 0, or the errno value.
int PutBack(const std::filesystem::path& target, const struct stat& old, int copy, const FaultHook& fault)
{
    if (const int err = fault ? fault(Step::Restore) : 0)
        return err;
    const int raw = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0)
        return errno;
    FileDescriptor file(raw);
    if (!SameFile(file.get(), old))
        return ESTALE;
    if (::lseek(copy, 0, SEEK_SET) != 0)
        return errno;
    off_t length = 0;
    if (const int err = CopyRest(copy, file.get(), length))
        return err;
    if (::ftruncate(file.get(), length) != 0 || ::fsync(file.get()) != 0)
        return errno;
    return file.close() ? 0 : errno;
}

// The safe copies: "ID-NAME", ID 8 letters or digits and NAME the file's
// name (its end, where it is too long for a name beside the ID), and the
// record "ID.record" beside it.
constexpr char kRecordSuffix[] = ".record";
constexpr std::size_t kLongestCopiedName = 200;
// A record holds a path; anything longer is no record of ours.
constexpr std::size_t kLongestRecord = 65536;

std::string CopiedName(const std::filesystem::path& target)
{
    std::string name = target.filename().string();
    if (name.size() > kLongestCopiedName) {
        std::size_t cut = name.size() - kLongestCopiedName;
        // Never in the middle of a UTF-8 character.
        while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            ++cut;
        name.erase(0, cut);
    }
    return name;
}

bool IsId(std::string_view text)
{
    const std::string_view digits(kSuffixDigits, sizeof kSuffixDigits - 1);
    return text.size() == kSuffixLength && text.find_first_not_of(digits) == std::string_view::npos;
}

bool IsSafeCopyName(const std::string& name)
{
    return name.size() > kSuffixLength + 1 && IsId(std::string_view(name).substr(0, kSuffixLength))
           && name[kSuffixLength] == '-';
}

std::filesystem::path RecordOf(const std::filesystem::path& copy)
{
    return copy.parent_path() / (copy.filename().string().substr(0, kSuffixLength) + kRecordSuffix);
}

// Writes the record `record` of a safe copy, naming `target`, to the disk:
// 0, or the errno value (and no record).
int WriteRecord(const std::filesystem::path& record, const std::filesystem::path& target)
{
    const int raw = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0)
        return errno;
    FileDescriptor fd(raw);
    int err = WriteAll(fd.get(), target.string());
    if (err == 0 && ::fsync(fd.get()) != 0)
        err = errno;
    if (err == 0 && !fd.close())
        err = errno;
    if (err != 0)
        ::unlink(record.c_str());
    return err;
}

// The path a record holds: 0, or the errno value (ENOENT: there is none).
int ReadRecord(const std::filesystem::path& record, std::filesystem::path& target)
{
    const int raw = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return errno;
    FileDescriptor fd(raw);
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode) || info.st_size <= 0 || static_cast<std::size_t>(info.st_size) > kLongestRecord)
        return EINVAL;
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EINVAL;
        got += static_cast<std::size_t>(n);
    }
    if (bytes.find('\0') != std::string::npos || bytes.front() != '/')
        return EINVAL;
    target = bytes;
    return 0;
}

// The safe copy of a write in place: its file (open and locked for as long
// as the write runs) and, once the copy is whole, its record.
struct SafeCopy
{
    std::unique_ptr<NewFile> file;
    std::filesystem::path record;
    // Both go: the file holds the content it is meant to hold.
    void Drop()
    {
        // The record first: a record never names a copy that is gone.
        if (!record.empty())
            ::unlink(record.c_str());
        if (file && !file->name.empty())
            ::unlink(file->name.c_str());
    }
};

// Makes the safe copy of the user's `target` (as `old` describes it) in
// SafeCopyFolder: the copy whole on the disk, then its record. 0, or the
// errno value (`error` then says why, where the errno value cannot).
int MakeSafeCopy(const std::filesystem::path& target, const struct stat& old, SafeCopy& copy, std::string& error,
                 const FaultHook& fault)
{
    auto injected = [&](Step step) { return fault ? fault(step) : 0; };
    if (const int err = injected(Step::Backup))
        return err;
    const std::filesystem::path folder = SafeCopyFolder();
    if (!XdgFolders::CreateOwnFolder(folder, error))
        return -1;
    const NameMaker names = [name = CopiedName(target)] { return RandomSuffix() + "-" + name; };
    int raw = injected(Step::CreateUnnamed) ? -1 : OpenUnnamed(folder, 0600);
    std::filesystem::path named;
    if (raw < 0) {
        int err = 0;
        raw = OpenNamed(folder, names, 0600, named, err);
        if (raw < 0)
            return err;
    }
    copy.file = std::make_unique<NewFile>(raw);
    NewFile& file = *copy.file;
    file.folder = folder;
    file.name = named;
    file.unnamed = named.empty();
    {
        const int in = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (in < 0)
            return errno;
        const FileDescriptor source(in);
        // Another file put there since the save began is not the file whose
        // content the copy must hold.
        if (!SameFile(source.get(), old))
            return ESTALE;
        off_t copied = 0;
        if (const int err = CopyRest(source.get(), file.fd.get(), copied))
            return err;
    }
    if (::fsync(file.fd.get()) != 0)
        return errno;
    if (file.unnamed) {
        if (const int err = injected(Step::Link))
            return err;
        if (const int err = NameUnnamed(file.fd.get(), folder, names, file.name))
            return err;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
    const std::filesystem::path record = RecordOf(file.name);
    if (const int err = WriteRecord(record, ec ? target : absolute))
        return err;
    copy.record = record;
    SyncFolder(folder);
    return 0;
}

// Writes the user's existing file `target` in place, so that it stays the
// same file (its other names, its owner, its ACL and attributes, in a
// folder the user may not write): first its old content goes to a safe
// copy (SafeCopyFolder), which reaches the disk with its record before the
// file is touched; then the new content is written over the old, and once
// it is on the disk the copy goes. A failure on the way puts the old
// content back from the copy; where even that fails, the copy stays and the
// error names it. The copy stays locked for as long as the write runs.
bool WriteInPlace(const std::filesystem::path& target, const struct stat& old, const Source& source,
                  std::string& error, const FaultHook& fault)
{
    auto injected = [&](Step step) { return fault ? fault(step) : 0; };
    SafeCopy copy;
    auto fail = [&](int err) {
        error = SystemError(err);
        copy.Drop();
        return false;
    };
    {
        std::string why;
        if (const int err = MakeSafeCopy(target, old, copy, why, fault)) {
            copy.Drop();
            error = err > 0 ? SystemError(err) : why;
            return false;
        }
    }

    const int raw = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0)
        return fail(errno);
    FileDescriptor file(raw);
    if (!SameFile(file.get(), old))
        return fail(ESTALE);
    int err = injected(Step::WriteBytes);
    off_t length = 0;
    if (err == 0) {
        int writeError = 0;
        const auto put = [&](std::string_view bytes) {
            writeError = WriteAll(file.get(), bytes);
            length += static_cast<off_t>(bytes.size());
            return writeError == 0;
        };
        if (!source(put) || writeError != 0)
            err = writeError != 0 ? writeError : EIO;
    }
    if (err == 0 && ::ftruncate(file.get(), length) != 0)
        err = errno;
    if (err == 0)
        err = injected(Step::Sync);
    if (err == 0 && ::fsync(file.get()) != 0)
        err = errno;
    if (err == 0 && !file.close())
        err = errno;
    if (err == 0) {
        copy.Drop();
        return true;
    }
    if (PutBack(target, old, copy.file->fd.get(), fault) == 0)
        return fail(err);
    error = SystemError(err) + "; the file's previous content is kept in " + copy.file->name.string();
    return false;
}

enum class Kind
{
    ProgramFile, // Write
    UserFile,    // WriteUserFile
};

bool WriteFile(const std::filesystem::path& target, Kind kind, const Source& source, std::string& error,
               const FaultHook& fault, Access access = Access::AsBefore)
{
    auto injected = [&](Step step) { return fault ? fault(step) : 0; };
    const bool userFile = kind == Kind::UserFile;
    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    struct stat old{};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && userFile && errno != ENOENT) {
        error = SystemError(errno);
        return false;
    }
    if (exists && userFile) {
        error = Refusal(target, old);
        if (!error.empty())
            return false;
    }
    // A file of the program's own replaces nothing but a file of its kind.
    if (exists && !userFile && !S_ISREG(old.st_mode)) {
        error = NotAFileToReplace(old);
        return false;
    }
    // The user's file keeps its permissions as they were. An old file of the
    // program's own that was read-only for its owner becomes writable, as
    // the program always unlocked a locked presets file.
    // A file that holds the user's texts unasked is the user's alone, whatever
    // the old one allowed: also set when the umask took the owner's own
    // rights, which would leave a file its owner cannot write next time.
    const bool ownerOnly = access == Access::OwnerOnly;
    const mode_t mode = ownerOnly ? 0600 : exists ? (old.st_mode & 07777) | (userFile ? 0 : S_IWUSR) : 0;
    // A file that replaces another is made private, and gets the old file's
    // owner and permissions before its first byte: a private file's text is
    // never readable by others, not even while it is written. A new file
    // takes what the system gives every new file (the umask, a folder's
    // default permissions) from the start.
    const mode_t createMode = exists || ownerOnly ? 0600 : 0666;

    // An existing file of the user's is written in place where a new file
    // in its place would not be the same file to the user.
    const bool usersOwn = exists && userFile;
    // Its other names would keep the old text.
    if (usersOwn && old.st_nlink > 1) {
        RemoveStaleTemporariesOf(target);
        return WriteInPlace(target, old, source, error, fault);
    }
    int raw = -1;
    int createError = injected(Step::CreateTemp);
    std::filesystem::path named;
    if (createError == 0) {
        // What an earlier write of this file left when it was killed on its
        // way (under a temporary name) goes first; a write running now holds
        // its own.
        RemoveStaleTemporariesOf(target);
        // The temporary file's name, once it has one: from the start where
        // the file system has no files without a name, else only once it is
        // complete.
        raw = injected(Step::CreateUnnamed) ? -1 : OpenUnnamed(folder, createMode);
        if (raw < 0)
            raw = OpenNamed(folder, TemporaryNames(target), createMode, named, createError);
    }
    if (raw < 0) {
        // A folder the user may not write, holding a file the user may.
        if (usersOwn && (createError == EACCES || createError == EPERM))
            return WriteInPlace(target, old, source, error, fault);
        error = SystemError(createError);
        return false;
    }
    NewFile file(raw);
    file.folder = folder;
    file.name = named;
    file.unnamed = named.empty();
    auto fail = [&](int err) {
        error = SystemError(err);
        if (!file.name.empty())
            ::unlink(file.name.c_str());
        return false;
    };

    if (usersOwn) {
        // A new file that cannot be given the old one's owner or group, or
        // its ACL and attributes, would let in someone the old file kept
        // out, or shut out someone it let in: the old file is written in
        // place instead, and the new one goes.
        const int err = GiveOwner(file.fd.get(), old);
        bool inPlace = err == EPERM || err == EINVAL;
        if (err != 0 && !inPlace)
            return fail(err);
        if (!inPlace) {
            const int injectedError = injected(Step::CopyAttributes);
            inPlace = (injectedError != 0 ? injectedError : CopyAttributes(target, file.fd.get())) != 0;
        }
        if (inPlace) {
            if (!file.name.empty())
                ::unlink(file.name.c_str());
            file.fd.close();
            return WriteInPlace(target, old, source, error, fault);
        }
    }
    if ((exists || ownerOnly) && ::fchmod(file.fd.get(), mode) != 0)
        return fail(errno);

    if (const int err = injected(Step::WriteBytes))
        return fail(err);
    int writeError = 0;
    const auto put = [&](std::string_view bytes) {
        writeError = WriteAll(file.fd.get(), bytes);
        return writeError == 0;
    };
    if (!source(put) || writeError != 0)
        return fail(writeError != 0 ? writeError : EIO);
    if (const int err = injected(Step::Sync))
        return fail(err);
    if (::fsync(file.fd.get()) != 0)
        return fail(errno);
    // The close reports a late write error before the old file is replaced;
    // a second descriptor keeps the lock until the file has its final name.
    const FileDescriptor lockHolder(::dup(file.fd.get()));
    if (!file.fd.close())
        return fail(errno);
    if (file.unnamed) {
        // Named only now that it is whole, for the one step to its place.
        if (const int err = injected(Step::Link))
            return fail(err);
        if (const int err = NameUnnamed(lockHolder.get(), folder, TemporaryNames(target), file.name))
            return fail(err);
    }
    if (const int err = injected(Step::Rename))
        return fail(err);
    if (::rename(file.name.c_str(), target.c_str()) != 0)
        return fail(errno);

    // Makes the rename itself durable; a failure here loses nothing already written.
    SyncFolder(folder);
    return true;
}
} // namespace

std::filesystem::path OwnFileTarget(const std::filesystem::path& path, std::string& why)
{
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path at = path;
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat info{};
        if (::lstat(at.c_str(), &info) != 0)
            // Nothing there yet (or nothing that can be looked at: the write
            // meets that itself).
            return at;
        if (S_ISREG(info.st_mode))
            return at;
        if (!S_ISLNK(info.st_mode)) {
            why = NotAFileToReplace(info);
            return {};
        }
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::read_symlink(at, ec);
        if (ec) {
            why = ec.message();
            return {};
        }
        const std::filesystem::path next = link.is_absolute() ? link : at.parent_path() / link;
        const std::filesystem::path name = next.filename();
        const std::filesystem::path real = RealFolder(folder);
        if (name.empty() || name == "." || name == ".." || real.empty() || RealFolder(next.parent_path()) != real) {
            why = "it is a symbolic link that leads out of its folder";
            return {};
        }
        at = next;
    }
    why = SystemError(ELOOP);
    return {};
}

bool Write(const std::filesystem::path& path, const Source& source, std::string& error, const FaultHook& fault,
           Access access)
{
    const std::filesystem::path target = OwnFileTarget(path, error);
    if (target.empty())
        return false;
    return WriteFile(target, Kind::ProgramFile, source, error, fault, access);
}

bool WriteUserFile(const std::filesystem::path& path, const Source& source, std::string& error,
                   const FaultHook& fault)
{
    std::filesystem::path target;
    if (const int err = FollowLinks(path, target)) {
        error = SystemError(err);
        return false;
    }
    return WriteFile(target, Kind::UserFile, source, error, fault);
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& path)
{
    std::string ignored;
    const std::filesystem::path target = OwnFileTarget(path, ignored);
    return RemoveStaleTemporariesOf(target.empty() ? path : target);
}

std::filesystem::path SafeCopyFolder()
{
    return XdgFolders::DataHome() / "Korvia" / "Sivlo" / "Safe Copies";
}

namespace
{
// Whether the open regular files `a` and `b` hold the same bytes.
bool SameContent(int a, int b)
{
    struct stat infoA{}, infoB{};
    if (::fstat(a, &infoA) != 0 || ::fstat(b, &infoB) != 0 || infoA.st_size != infoB.st_size)
        return false;
    // Read in whole blocks: a short read of a regular file is its end.
    std::vector<char> bufferA(65536), bufferB(65536);
    for (;;) {
        const ssize_t gotA = ::read(a, bufferA.data(), bufferA.size());
        const ssize_t gotB = ::read(b, bufferB.data(), bufferB.size());
        if (gotA < 0 || gotB < 0 || gotA != gotB)
            return false;
        if (gotA == 0)
            return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(gotA)) != 0)
            return false;
    }
}

// Whether the file `file` holds the content of the open copy `copy`. The
// record names the file itself, every link followed: something else put
// there since (a link, a device) is not looked into.
bool HoldsCopy(const std::filesystem::path& file, int copy)
{
    const int raw = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return false;
    const FileDescriptor fd(raw);
    struct stat info{};
    return ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && ::lseek(copy, 0, SEEK_SET) == 0
           && SameContent(fd.get(), copy);
}
} // namespace

std::vector<LeftSafeCopy> LeftSafeCopies()
{
    std::vector<LeftSafeCopy> left;
    const std::filesystem::path folder = SafeCopyFolder();
    std::vector<std::filesystem::path> copies, records;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsSafeCopyName(name))
            copies.push_back(entry.path());
        else if (name.size() == kSuffixLength + sizeof kRecordSuffix - 1 && name.ends_with(kRecordSuffix)
                 && IsId(std::string_view(name).substr(0, kSuffixLength)))
            records.push_back(entry.path());
    }
    std::sort(copies.begin(), copies.end());
    for (const std::filesystem::path& copy : copies) {
        // Never through a link, never a FIFO's wait; only a regular file.
        const int raw = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (raw < 0)
            continue;
        const FileDescriptor fd(raw);
        struct stat opened{}, named{};
        if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // A write in place holds its copy locked until it is done.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::lstat(copy.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
            continue;
        const std::filesystem::path record = RecordOf(copy);
        std::filesystem::path file;
        const int err = ReadRecord(record, file);
        if (err == ENOENT) {
            // Cut short before its record: the file was never touched.
            ::unlink(copy.c_str());
            continue;
        }
        if (err != 0 || copy.filename().string().substr(kSuffixLength + 1) != CopiedName(file)) {
            // A record that cannot be read: the copy is told of all the same.
            left.push_back({std::filesystem::path(), copy});
            continue;
        }
        if (HoldsCopy(file, fd.get())) {
            ::unlink(record.c_str());
            ::unlink(copy.c_str());
            continue;
        }
        left.push_back({file, copy});
    }
    // The records of copies the user has removed.
    for (const std::filesystem::path& record : records) {
        std::filesystem::path file;
        if (ReadRecord(record, file) != 0)
            continue;
        const std::string id = record.filename().string().substr(0, kSuffixLength);
        struct stat info{};
        if (::lstat((folder / (id + "-" + CopiedName(file))).c_str(), &info) != 0 && errno == ENOENT)
            ::unlink(record.c_str());
    }
    return left;
}

bool Remove(const std::filesystem::path& path, std::string& error)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    error = SystemError(errno);
    return false;
}
} // namespace AtomicFile
