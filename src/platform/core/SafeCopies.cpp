#include "platform/core/SafeCopies.h"

#include "platform/core/FileCalls.h"
#include "platform/core/TemporaryFiles.h"
#include "platform/core/XdgFolders.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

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


bool IsSafeCopyName(const std::string& name)
{
    return name.size() > kIdLength + 1 && IsId(std::string_view(name).substr(0, kIdLength))
           && name[kIdLength] == '-';
}

std::filesystem::path RecordOf(const std::filesystem::path& copy)
{
    return copy.parent_path() / (copy.filename().string().substr(0, kIdLength) + kRecordSuffix);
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
    const NameMaker names = [name = CopiedName(target)] { return RandomId() + "-" + name; };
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

std::filesystem::path SafeCopyFolder()
{
    return XdgFolders::DataHome() / "Korvia" / "Sivlo" / "Safe Copies";
}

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
        else if (name.size() == kIdLength + sizeof kRecordSuffix - 1 && name.ends_with(kRecordSuffix)
                 && IsId(std::string_view(name).substr(0, kIdLength)))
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
        if (err != 0 || copy.filename().string().substr(kIdLength + 1) != CopiedName(file)) {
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
        const std::string id = record.filename().string().substr(0, kIdLength);
        struct stat info{};
        if (::lstat((folder / (id + "-" + CopiedName(file))).c_str(), &info) != 0 && errno == ENOENT)
            ::unlink(record.c_str());
    }
    return left;
}

} // namespace AtomicFile
