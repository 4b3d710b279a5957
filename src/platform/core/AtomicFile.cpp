#include "platform/core/AtomicFile.h"

#include "platform/core/FileAttributes.h"
#include "platform/core/FileCalls.h"
#include "platform/core/SafeCopies.h"
#include "platform/core/TemporaryFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile
{
namespace
{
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

enum class Kind
{
    ProgramFile, // Write
    UserFile,    // WriteUserFile
};

// What the new file `file` could not be given of the user's `target` (as
// `old` describes it): its owner and group, its ACL and attributes. 0 when
// it was given all; kInPlace where a new file would let in someone the old
// file kept out, or shut out someone it let in, so that the old file is to
// be written in place instead; else the errno value.
constexpr int kInPlace = -1;
int GiveWhatTheOldFileHad(const NewFile& file, const std::filesystem::path& target, const struct stat& old,
                          const FaultHook& fault)
{
    const int err = GiveOwner(file.fd.get(), old);
    if (err == EPERM || err == EINVAL)
        return kInPlace;
    if (err != 0)
        return err;
    const int injected = fault ? fault(Step::CopyAttributes) : 0;
    return (injected != 0 ? injected : CopyAttributes(target, file.fd.get())) != 0 ? kInPlace : 0;
}

// The new file of a write of `target` in its `folder`, created with `mode`,
// and its temporary name (`named`) where it has one from the start; -1 with
// `err` set when none could be made.
int OpenNewFile(const std::filesystem::path& target, const std::filesystem::path& folder, mode_t mode,
                const FaultHook& fault, std::filesystem::path& named, int& err)
{
    auto injected = [&](Step step) { return fault ? fault(step) : 0; };
    if ((err = injected(Step::CreateTemp)) != 0)
        return -1;
    // What an earlier write of this file left when it was killed on its way
    // (under a temporary name) goes first; a write running now holds its own.
    RemoveStaleTemporariesOf(target);
    // The temporary file's name, once it has one: from the start where the
    // file system has no files without a name, else only once it is
    // complete.
    const int raw = injected(Step::CreateUnnamed) ? -1 : OpenUnnamed(folder, mode);
    return raw >= 0 ? raw : OpenNamed(folder, TemporaryNames(target), mode, named, err);
}

// Fills the new file `file` from `source`, brings it to the disk and puts it
// in place of `target`; on a failure the new file goes.
bool FillAndRename(NewFile& file, const std::filesystem::path& target, const Source& source, std::string& error,
                   const FaultHook& fault)
{
    auto injected = [&](Step step) { return fault ? fault(step) : 0; };
    auto fail = [&](int err) {
        error = SystemError(err);
        if (!file.name.empty())
            ::unlink(file.name.c_str());
        return false;
    };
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
        if (const int err = NameUnnamed(lockHolder.get(), file.folder, TemporaryNames(target), file.name))
            return fail(err);
    }
    if (const int err = injected(Step::Rename))
        return fail(err);
    if (::rename(file.name.c_str(), target.c_str()) != 0)
        return fail(errno);

    // Makes the rename itself durable; a failure here loses nothing already written.
    SyncFolder(file.folder);
    return true;
}

bool WriteFile(const std::filesystem::path& target, Kind kind, const Source& source, std::string& error,
               const FaultHook& fault, Access access = Access::AsBefore)
{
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
    std::filesystem::path named;
    int createError = 0;
    const int raw = OpenNewFile(target, folder, createMode, fault, named, createError);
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
        const int err = GiveWhatTheOldFileHad(file, target, old, fault);
        if (err != 0 && err != kInPlace)
            return fail(err);
        if (err == kInPlace) {
            // The new file goes.
            if (!file.name.empty())
                ::unlink(file.name.c_str());
            file.fd.close();
            return WriteInPlace(target, old, source, error, fault);
        }
    }
    if ((exists || ownerOnly) && ::fchmod(file.fd.get(), mode) != 0)
        return fail(errno);
    return FillAndRename(file, target, source, error, fault);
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

bool Remove(const std::filesystem::path& path, std::string& error)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    error = SystemError(errno);
    return false;
}
} // namespace AtomicFile
