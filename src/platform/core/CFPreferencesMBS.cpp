#include "platform/core/CFPreferencesMBS.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/DomainRead.h"
#include "platform/core/SetAside.h"
#include "platform/core/XdgFolders.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

const std::string CFPreferencesMBS::kCurrentApplication = "com.korvia.Sivlo";

namespace {

std::unique_ptr<CFPreferencesMBS>& sharedHandle()
{
    static std::unique_ptr<CFPreferencesMBS> handle;
    return handle;
}

std::mutex& sharedMutex()
{
    static std::mutex m;
    return m;
}

// Whether two values under a key are the same (both absent included).
bool Same(const PrefRef& a, const PrefRef& b)
{
    return a == b || (a && b && *a == *b);
}

// The store's own writer: the atomic write without an injected fault, of a
// file that holds every window's text: the user's alone.
CFPreferencesMBS::Writer DefaultWriter()
{
    return [](const fs::path& path, std::string_view bytes, std::string& error) {
        return AtomicFile::Write(path, [bytes](const AtomicFile::Put& put) { return put(bytes); }, error, {},
                                 AtomicFile::Access::OwnerOnly);
    };
}

} // namespace

CFPreferencesMBS::CFPreferencesMBS(fs::path folder) : folder_(std::move(folder)), writer_(DefaultWriter()) {}

CFPreferencesMBS::~CFPreferencesMBS()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

fs::path CFPreferencesMBS::DefaultFolder()
{
    return XdgFolders::ConfigHome();
}

CFPreferencesMBS& CFPreferencesMBS::Shared()
{
    std::lock_guard lock(sharedMutex());
    auto& handle = sharedHandle();
    if (!handle)
        handle = std::make_unique<CFPreferencesMBS>();
    return *handle;
}

void CFPreferencesMBS::ResetShared()
{
    std::lock_guard lock(sharedMutex());
    sharedHandle() = std::make_unique<CFPreferencesMBS>();
}

fs::path CFPreferencesMBS::DomainFile(const std::string& appID) const
{
    return folder_ / (appID + ".plist");
}

CFPreferencesMBS::Domain& CFPreferencesMBS::domain(const std::string& appID) const
{
    Domain& d = domains_[appID];
    if (!d.loaded) {
        d.loaded = true;
        load(appID, d);
    }
    return d;
}

void CFPreferencesMBS::load(const std::string& appID, Domain& d) const
{
    const fs::path file = DomainFile(appID);
    // A save cut short by a kill left its temporary file, as large as the
    // settings: the first read, at start-up, clears them away.
    AtomicFile::RemoveStaleTemporaries(file);
    d.stamp = StampOf(file);
    DomainRead read = ReadDomain(file, sizeLimit_);
    if (read.outcome == DomainRead::Outcome::Missing)
        return;
    if (read.outcome == DomainRead::Outcome::Values) {
        d.existed = true;
        d.values = std::move(read.values);
        d.base = d.values;
        return;
    }

    if (read.outcome == DomainRead::Outcome::Unread) {
        // Nothing says the file is damaged: it stays for a start that can
        // read it, until a write of this handle would take its place.
        d.existed = true;
        d.asideAtWrite = true;
        lastError_ = "The settings file " + file.string() + " could not be read (" + read.why
                     + "). The program starts with its first settings; the file is left as it is until the "
                       "settings are saved, and then kept beside them under a name ending in \".bad\".";
        d.damage = lastError_;
        return;
    }

    // Keep the damaged file (or what stands in its place, as it is: a link
    // moved, never what it leads to) for the user to look at, beside any
    // kept before, and start afresh.
    const bool notOurs = read.outcome == DomainRead::Outcome::NotOurs;
    const std::string what = "The settings file " + file.string()
                             + (notOurs ? " is no file of the program's (" : " is damaged (") + read.why + ")";
    const SetAside::Result aside = SetAside::Move(file);
    if (!aside) {
        lastError_ = what + " and could not be kept aside: " + aside.error;
        d.damage = lastError_;
        d.existed = true;
        d.asideAtWrite = true;
        return;
    }
    d.keptAside = aside.aside;
    d.stamp.reset();
    lastError_ = notOurs ? what + " and was kept as " + aside.aside.string() + "."
                         : "The settings file " + file.string() + " was damaged (" + read.why + ") and was kept as "
                               + aside.aside.string() + ".";
    d.damage = lastError_;
}

PrefRef CFPreferencesMBS::CopyAppValue(const std::string& key, const std::string& appID) const
{
    std::lock_guard lock(mutex_);
    const Domain& d = domain(appID);
    auto it = d.values.find(key);
    return it == d.values.end() ? nullptr : it->second;
}

void CFPreferencesMBS::SetAppValue(const std::string& key, PrefRef value, const std::string& appID)
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    if (value)
        d.values[key] = std::move(value);
    else
        d.values.erase(key);
}

bool CFPreferencesMBS::setAsideBeforeWrite(const std::string& appID, Domain& d)
{
    if (!d.asideAtWrite)
        return true;
    const fs::path file = DomainFile(appID);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
        // Gone meanwhile: nothing left to keep.
        d.asideAtWrite = false;
        return true;
    }
    const SetAside::Result aside = SetAside::Move(file);
    if (!aside) {
        lastError_ = "Could not write " + file.string() + ": the file there, which could not be used, could not be "
                     "kept aside (" + aside.error + ").";
        return false;
    }
    d.keptAside = aside.aside;
    d.asideAtWrite = false;
    return true;
}

bool CFPreferencesMBS::readNewer(const std::string& appID, Domain& d, std::string& error) const
{
    const fs::path file = DomainFile(appID);
    const std::optional<FileStamp> now = StampOf(file);
    // As this handle left it, or gone: nothing to take in. Nor in what no
    // start of the program writes (a link out of the folder, a folder in its
    // place): the write meets it and fails.
    std::string notOurs;
    if (!now || now == d.stamp || AtomicFile::OwnFileTarget(file, notOurs).empty()) {
        d.newerStamp.reset();
        d.newer.clear();
        return true;
    }
    if (now == d.newerStamp)
        return true;
    d.newerStamp.reset();
    d.newer.clear();
    DomainRead read = ReadDomain(file, sizeLimit_);
    switch (read.outcome) {
    case DomainRead::Outcome::Missing: return true;
    case DomainRead::Outcome::Values:
        d.newer = std::move(read.values);
        d.newerStamp = now;
        // The file that could not be read at the start is no longer there:
        // another start has kept it aside or written over it.
        d.asideAtWrite = false;
        return true;
    case DomainRead::Outcome::Unread:
        error = "Could not write " + file.string() + ": another start of Sivlo has saved its settings and windows "
                "there since this one read them, and that file could not be read (" + read.why
                + "); it is left as it is.";
        return false;
    case DomainRead::Outcome::NotOurs: return true;
    case DomainRead::Outcome::Damaged: break;
    }
    // Damaged as a start would find it: kept aside, and the write goes on.
    const SetAside::Result aside = SetAside::Move(file);
    if (!aside) {
        error = "Could not write " + file.string() + ": the file there is damaged (" + read.why
                + ") and could not be kept aside (" + aside.error + ").";
        return false;
    }
    d.keptAside = aside.aside;
    return true;
}

void CFPreferencesMBS::takeInNewer(Domain& d) const
{
    if (!d.newerStamp)
        return;
    // Every key this handle has not changed since it last read or wrote the
    // file takes the newer file's value (absent there, it goes); every key
    // it changed keeps its own.
    PrefValue::Dictionary merged;
    auto take = [&](const std::string& key) {
        if (merged.contains(key))
            return;
        auto at = [&key](const PrefValue::Dictionary& values) -> PrefRef {
            const auto it = values.find(key);
            return it == values.end() ? nullptr : it->second;
        };
        const PrefRef ours = at(d.values);
        PrefRef kept = Same(ours, at(d.base)) ? at(d.newer) : ours;
        if (kept)
            merged.emplace(key, std::move(kept));
    };
    for (const auto* values : {&d.values, &d.base, &d.newer})
        for (const auto& entry : *values)
            take(entry.first);
    if (d.merge)
        d.merge(merged, d.values, d.base, d.newer, d.keptValues, keepNewerFile_);
    d.values = std::move(merged);
    // The file this write replaces is the newer one: what it names is named
    // on disk too.
    if (d.named)
        d.namedOnDisk.merge(d.named(d.newer));
}

CFPreferencesMBS::WriteLock::WriteLock(WriteLock&& other) noexcept
    : prefs_(std::exchange(other.prefs_, nullptr)), error_(std::move(other.error_))
{
}

CFPreferencesMBS::WriteLock::~WriteLock()
{
    if (prefs_)
        prefs_->unlock();
}

CFPreferencesMBS::WriteLock CFPreferencesMBS::LockForWrite() const
{
    writeMutex_.lock();
    if (lockDepth_++ > 0)
        return WriteLock(this, {});
    // The folder itself is locked: no file of the lock's own beside the
    // settings. Where it cannot be (no folder yet, a file system without
    // locks), the write goes on alone and meets any failure itself.
    std::string ignored;
    XdgFolders::CreateFolders(folder_, ignored);
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return WriteLock(this, {});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFd_ = fd;
            return WriteLock(this, {});
        }
        if (errno == EINTR)
            continue;
        const bool busy = errno == EWOULDBLOCK;
        if (!busy || std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            if (!busy)
                return WriteLock(this, {});
            unlock();
            return WriteLock(nullptr, "another start of Sivlo has been writing its settings there for "
                                          + std::to_string(kLockWaitMs / 1000) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CFPreferencesMBS::unlock() const
{
    if (--lockDepth_ == 0 && lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    writeMutex_.unlock();
}

bool CFPreferencesMBS::NewerFile(const std::string& appID, std::optional<Newer>& newer, std::string& error) const
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    newer.reset();
    if (!readNewer(appID, d, error))
        return false;
    if (d.newerStamp)
        newer = Newer{d.base, d.newer};
    return true;
}

bool CFPreferencesMBS::AppSynchronize(const std::string& appID)
{
    const WriteLock writing = LockForWrite();
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    const fs::path file = DomainFile(appID);
    if (!writing) {
        lastError_ = "Could not write " + file.string() + ": " + writing.Error() + ".";
        return false;
    }
    std::string error;
    if (!readNewer(appID, d, error)) {
        lastError_ = error;
        return false;
    }
    takeInNewer(d);
    const std::string bytes = BinaryPlist::Write(*PrefValue::MakeDictionary(d.values));
    if (bytes.size() > sizeLimit_) {
        // The next start would refuse it and lose every setting: the file
        // there now stays.
        lastError_ = "Could not write " + file.string() + ": the settings would take " + SizeText(bytes.size())
                     + ", more than the " + SizeText(sizeLimit_) + " that are read back.";
        return false;
    }
    if (!XdgFolders::CreateFolders(folder_, error)) {
        lastError_ = "Could not write " + file.string() + ": " + error;
        return false;
    }
    const bool wasThere = d.asideAtWrite;
    if (!setAsideBeforeWrite(appID, d))
        return false;
    if (!writer_(file, bytes, error)) {
        lastError_ = "Could not write " + file.string() + ": " + error;
        // The file that could not be used goes back to its place, for the
        // next start to try again, as if this write had not begun.
        if (wasThere && !d.asideAtWrite && !d.keptAside.empty()
            && ::renameat2(AT_FDCWD, d.keptAside.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) {
            d.keptAside.clear();
            d.asideAtWrite = true;
        }
        return false;
    }
    d.stamp = StampOf(file);
    d.base = d.values;
    d.newerStamp.reset();
    d.newer.clear();
    // The file in place now names what the domain names: what the one it
    // replaced named, and this one does not, is no one's any more; nor is
    // a file of the owner's that no file names.
    if (d.named) {
        std::set<std::string> named = d.named(d.values);
        removeNoLongerNamed(d, named);
        removeUnnamed(appID, d, named);
        d.namedOnDisk = std::move(named);
    }
    return true;
}

void CFPreferencesMBS::SetMerge(const std::string& appID, Merge merge) const
{
    std::lock_guard lock(mutex_);
    domain(appID).merge = std::move(merge);
}

PrefRef CFPreferencesMBS::CopyKeptValue(const std::string& key, const std::string& appID) const
{
    std::lock_guard lock(mutex_);
    const Domain& d = domain(appID);
    const auto it = d.keptValues.find(key);
    return it == d.keptValues.end() ? nullptr : it->second;
}

void CFPreferencesMBS::SetKeptValue(const std::string& key, PrefRef value, const std::string& appID)
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    if (value)
        d.keptValues[key] = std::move(value);
    else
        d.keptValues.erase(key);
}

std::string CFPreferencesMBS::SizeText(std::uint64_t bytes)
{
    if (bytes % kMaxFileBytes == 0)
        return std::to_string(bytes / kMaxFileBytes) + " GB";
    return std::to_string(bytes) + " bytes";
}

void CFPreferencesMBS::KeepNewerFile()
{
    std::lock_guard lock(mutex_);
    keepNewerFile_ = true;
}

bool CFPreferencesMBS::NewerFileFirst() const
{
    std::lock_guard lock(mutex_);
    return keepNewerFile_;
}

std::optional<CFPreferencesMBS::FileStamp> CFPreferencesMBS::StampOf(const fs::path& file)
{
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

std::uint64_t CFPreferencesMBS::SizeLimit() const
{
    std::lock_guard lock(mutex_);
    return sizeLimit_;
}

void CFPreferencesMBS::SetSizeLimit(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    sizeLimit_ = bytes;
}

std::uint64_t CFPreferencesMBS::FileSizeBound(const std::string& appID) const
{
    std::lock_guard lock(mutex_);
    return BinaryPlist::SizeBound(*PrefValue::MakeDictionary(domain(appID).values));
}

void CFPreferencesMBS::SetWriter(Writer writer)
{
    std::lock_guard lock(mutex_);
    writer_ = writer ? std::move(writer) : DefaultWriter();
}

std::string CFPreferencesMBS::DamageReport(const std::string& appID) const
{
    std::lock_guard lock(mutex_);
    return domain(appID).damage;
}

std::string CFPreferencesMBS::LastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool CFPreferencesMBS::DomainFileExisted(const std::string& appID) const
{
    std::lock_guard lock(mutex_);
    return domain(appID).existed;
}

fs::path CFPreferencesMBS::KeptAsideFile(const std::string& appID) const
{
    std::lock_guard lock(mutex_);
    return domain(appID).keptAside;
}
