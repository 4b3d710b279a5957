#include "platform/core/CFPreferencesMBS.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/SetAside.h"
#include "platform/core/XdgFolders.h"

#include <plist/plist.h>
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

// Settings files that were edited by hand and saved as XML are still read.
PrefRef fromLibplist(plist_t node, int depth)
{
    if (!node || depth > 512)
        return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PrefValue::MakeBoolean(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return PrefValue::MakeInteger(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PrefValue::MakeReal(d);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PrefValue::MakeDate(sec + usec / 1e6);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        return PrefValue::MakeString(p ? std::string(p, len) : std::string());
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        return PrefValue::MakeData(p ? std::string(p, len) : std::string());
    }
    case PLIST_ARRAY: {
        PrefValue::Array items;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            PrefRef item = fromLibplist(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return nullptr;
            items.push_back(std::move(item));
        }
        return PrefValue::MakeArray(std::move(items));
    }
    case PLIST_DICT: {
        PrefValue::Dictionary items;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            std::string k(key);
            std::free(key);
            PrefRef item = fromLibplist(value, depth + 1);
            if (!item) {
                std::free(it);
                return nullptr;
            }
            items[k] = std::move(item);
        }
        std::free(it);
        return PrefValue::MakeDictionary(std::move(items));
    }
    default: return nullptr;
    }
}

PrefRef parseDomain(const std::string& bytes, std::string& why)
{
    if (bytes.compare(0, 6, "bplist") == 0)
        return BinaryPlist::Read(bytes, &why);
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        why = "file too large";
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        why = "not a property list";
        return nullptr;
    }
    PrefRef value = fromLibplist(root, 0);
    plist_free(root);
    if (!value)
        why = "unsupported value in the property list";
    return value;
}

// What reading a domain file gave: its values, or why not. A file that
// could not be read says nothing of what it holds; a damaged one will never
// be a settings file.
struct DomainRead
{
    enum class Outcome
    {
        Values,
        Missing,
        Damaged,
        Unread,
        // No file the program may take as its own: a link out of its folder,
        // a FIFO, a device, a folder.
        NotOurs,
    };
    Outcome outcome = Outcome::Missing;
    PrefValue::Dictionary values;
    std::string why;
};

DomainRead ReadDomain(const fs::path& file, std::uint64_t sizeLimit)
{
    using Outcome = DomainRead::Outcome;
    try {
        // Read where the program may write it, and nowhere else.
        std::string notOurs;
        const fs::path target = AtomicFile::OwnFileTarget(file, notOurs);
        if (target.empty())
            return {Outcome::NotOurs, {}, notOurs};
        // The saved session holds whole texts; anything past this is no settings file.
        const AtomicFile::ReadResult read = AtomicFile::ReadWhole(target, static_cast<std::size_t>(sizeLimit));
        if (read.status == AtomicFile::ReadStatus::Missing)
            return {};
        if (read.status == AtomicFile::ReadStatus::TooLarge)
            return {Outcome::Damaged, {}, "larger than " + CFPreferencesMBS::SizeText(sizeLimit)};
        if (read.status == AtomicFile::ReadStatus::Failed) {
            // Something put in its place since it was looked at will never
            // be a settings file; anything else may be readable at the next
            // start.
            struct stat there{};
            if (::lstat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
                return {Outcome::NotOurs, {}, read.error};
            return {Outcome::Unread, {}, read.error};
        }
        std::string why;
        PrefRef top = parseDomain(read.bytes, why);
        if (top && top->kind() != PrefValue::Kind::Dictionary)
            return {Outcome::Damaged, {}, "the top level is not a dictionary"};
        if (!top)
            return {Outcome::Damaged, {}, why};
        return {Outcome::Values, top->dictionaryValue(), {}};
    } catch (const std::bad_alloc&) {
        return {Outcome::Unread, {}, std::strerror(ENOMEM)};
    }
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

// A name that the store may remove beside the domain file: a plain name,
// never a path that leads elsewhere.
bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\0') == std::string::npos;
}

// Whether two looks at a name found the same file.
bool SameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes an owner's file beside the domain file, unless a start of the
// program holds it (open, with a shared lock) for a session that still names
// it without holding its text: the file then stays, for that start to name
// or to remove itself. The lock is held across the removal, so that a start
// taking its hold meanwhile finds the file gone rather than held.
// Only a regular file of the user's is removed, as the program writes them:
// what else has the name (a link, whatever it leads to, a FIFO, a device, a
// socket, a folder, another user's file) was put there by someone else, and
// stays as it is. Nothing else is opened, so that no device is woken.
void RemoveUnlessHeld(const fs::path& file)
{
    struct stat named{};
    if (::lstat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
        return;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat opened{};
    int locked = -1;
    if (::fstat(fd, &opened) == 0 && SameNode(opened, named)) {
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        // The name may have been given to another file meanwhile.
        if ((locked == 0 || errno != EWOULDBLOCK) && ::lstat(file.c_str(), &named) == 0 && SameNode(named, opened))
            ::unlink(file.c_str());
    }
    ::close(fd);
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

void CFPreferencesMBS::removeNoLongerNamed(Domain& d, const std::set<std::string>& named) const
{
    for (const std::string& name : d.namedOnDisk)
        if (!named.contains(name) && !d.kept.contains(name) && PlainName(name))
            RemoveUnlessHeld(folder_ / name);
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

bool CFPreferencesMBS::namedByKeptAside(const std::string& appID, Domain& d, std::set<std::string>& named) const
{
    const std::string aside = DomainFile(appID).filename().string() + ".bad";
    std::error_code ec;
    fs::directory_iterator entries(folder_, ec);
    if (ec)
        return false;
    for (const fs::directory_entry& entry : entries) {
        const fs::path path = entry.path();
        if (!path.filename().string().starts_with(aside))
            continue;
        const std::optional<FileStamp> stamp = StampOf(path);
        if (!stamp)
            return false;
        if (const auto cached = keptAsideNames_.find(path); cached != keptAsideNames_.end()
                                                           && cached->second.first == *stamp) {
            named.insert(cached->second.second.begin(), cached->second.second.end());
            continue;
        }
        // Read a piece at a time, each piece overlapping the one before by
        // the longest name: a damaged file of any size, in little memory.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0)
            return false;
        std::set<std::string> found;
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        constexpr std::size_t kOverlap = 255;
        std::string piece;
        bool failed = false;
        struct stat info{};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            failed = true;
        while (!failed) {
            const std::size_t kept = piece.size() > kOverlap ? kOverlap : piece.size();
            piece.erase(0, piece.size() - kept);
            piece.resize(kept + kPiece);
            const ssize_t got = ::read(fd, piece.data() + kept, kPiece);
            if (got < 0 && errno == EINTR) {
                piece.resize(kept);
                continue;
            }
            if (got < 0) {
                failed = true;
                break;
            }
            piece.resize(kept + static_cast<std::size_t>(got));
            if (got == 0)
                break;
            found.merge(d.namesIn(piece));
        }
        ::close(fd);
        if (failed)
            return false;
        named.insert(found.begin(), found.end());
        keptAsideNames_[path] = {*stamp, std::move(found)};
    }
    return true;
}

void CFPreferencesMBS::removeUnnamed(const std::string& appID, Domain& d, const std::set<std::string>& named) const
{
    // A start that could not read the settings file cannot know what it
    // named.
    if (!d.own || !d.namesIn || !d.damage.empty())
        return;
    std::set<std::string> keep = named;
    if (!namedByKeptAside(appID, d, keep))
        return;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (d.own(name) && !keep.contains(name) && !d.kept.contains(name) && PlainName(name))
            RemoveUnlessHeld(entry.path());
    }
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

void CFPreferencesMBS::SetNamedFiles(const std::string& appID, NamedFiles named, OwnFile own, NamesIn namesIn) const
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    // The first time only: later the domain may hold what no file holds yet.
    if (!d.named && named)
        d.namedOnDisk = named(d.values);
    d.named = std::move(named);
    d.own = std::move(own);
    d.namesIn = std::move(namesIn);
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

void CFPreferencesMBS::KeepFile(const std::string& appID, const std::string& name) const
{
    std::lock_guard lock(mutex_);
    domain(appID).kept.insert(name);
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
