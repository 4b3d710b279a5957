#include "platform/core/CFPreferencesMBS.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/SetAside.h"
#include "platform/core/XdgFolders.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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

} // namespace

CFPreferencesMBS::CFPreferencesMBS(fs::path folder) : folder_(std::move(folder)), writer_(DefaultWriter()) {}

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
    // Why the file is damaged, or why it could not be read at all: the
    // latter says nothing of what it holds.
    std::string why;
    std::string unread;
    PrefRef top;
    try {
        // The saved session holds whole texts; anything past this is no settings file.
        const AtomicFile::ReadResult read = AtomicFile::ReadWhole(file, static_cast<std::size_t>(sizeLimit_));
        d.stamp = StampOf(file);
        if (read.status == AtomicFile::ReadStatus::Missing)
            return;
        if (read.status == AtomicFile::ReadStatus::TooLarge)
            why = "larger than " + SizeText(sizeLimit_);
        else if (read.status == AtomicFile::ReadStatus::Failed) {
            // A folder or a device in its place will never be a settings
            // file; anything else may be readable at the next start.
            std::error_code ec;
            const fs::file_status there = fs::status(file, ec);
            if (!ec && fs::exists(there) && !fs::is_regular_file(there))
                why = read.error;
            else
                unread = read.error;
        }
        else {
            top = parseDomain(read.bytes, why);
            if (top && top->kind() != PrefValue::Kind::Dictionary) {
                top = nullptr;
                why = "the top level is not a dictionary";
            }
        }
    } catch (const std::bad_alloc&) {
        top = nullptr;
        unread = std::strerror(ENOMEM);
    }
    if (top) {
        d.existed = true;
        d.values = top->dictionaryValue();
        return;
    }

    if (!unread.empty()) {
        // Nothing says the file is damaged: it stays for a start that can
        // read it, until a write of this handle would take its place.
        d.existed = true;
        d.asideAtWrite = true;
        lastError_ = "The settings file " + file.string() + " could not be read (" + unread
                     + "). The program starts with its first settings; the file is left as it is until the "
                       "settings are saved, and then kept beside them under a name ending in \".bad\".";
        d.damage = lastError_;
        return;
    }

    // Keep the damaged file for the user to look at, beside any kept
    // before, and start afresh.
    const SetAside::Result aside = SetAside::Move(file);
    if (!aside) {
        lastError_ = "The settings file " + file.string() + " is damaged (" + why
                     + ") and could not be kept aside: " + aside.error;
        d.damage = lastError_;
        d.existed = true;
        d.asideAtWrite = true;
        return;
    }
    d.keptAside = aside.aside;
    d.stamp.reset();
    lastError_ = "The settings file " + file.string() + " was damaged (" + why + ") and was kept as "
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
            ::unlink((folder_ / name).c_str());
}

bool CFPreferencesMBS::AppSynchronize(const std::string& appID)
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    const fs::path file = DomainFile(appID);
    const std::string bytes = BinaryPlist::Write(*PrefValue::MakeDictionary(d.values));
    if (bytes.size() > sizeLimit_) {
        // The next start would refuse it and lose every setting: the file
        // there now stays.
        lastError_ = "Could not write " + file.string() + ": the settings would take " + SizeText(bytes.size())
                     + ", more than the " + SizeText(sizeLimit_) + " that are read back.";
        return false;
    }
    if (keepNewerFile_) {
        const std::optional<FileStamp> now = StampOf(file);
        if (now && now != d.stamp) {
            lastError_ = "Could not write " + file.string() + ": another start of Sivlo has saved its settings and "
                         "windows there since this one lost its connection to the session bus, and that newer "
                         "file is kept.";
            return false;
        }
    }
    std::string error;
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
    // The file in place now names what the domain names: what the one it
    // replaced named, and this one does not, is no one's any more.
    if (d.named) {
        std::set<std::string> named = d.named(d.values);
        removeNoLongerNamed(d, named);
        d.namedOnDisk = std::move(named);
    }
    return true;
}

void CFPreferencesMBS::SetNamedFiles(const std::string& appID, NamedFiles named) const
{
    std::lock_guard lock(mutex_);
    Domain& d = domain(appID);
    // The first time only: later the domain may hold what no file holds yet.
    if (!d.named && named)
        d.namedOnDisk = named(d.values);
    d.named = std::move(named);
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
