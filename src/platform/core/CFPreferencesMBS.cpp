#include "platform/core/CFPreferencesMBS.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/SetAside.h"
#include "platform/core/XdgFolders.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// A size as the user reads it: "1 GB" for the usual limit.
std::string SizeText(std::uint64_t bytes)
{
    if (bytes % CFPreferencesMBS::kMaxFileBytes == 0)
        return std::to_string(bytes / CFPreferencesMBS::kMaxFileBytes) + " GB";
    return std::to_string(bytes) + " bytes";
}

// The store's own writer: the atomic write without an injected fault.
CFPreferencesMBS::Writer DefaultWriter()
{
    return [](const fs::path& path, std::string_view bytes, std::string& error) {
        return AtomicFile::Write(path, bytes, error);
    };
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
    std::string why;
    // The saved session holds whole texts; anything past this is no settings file.
    AtomicFile::ReadResult read = AtomicFile::ReadWhole(file, static_cast<std::size_t>(sizeLimit_));
    d.stamp = StampOf(file);
    if (read.status == AtomicFile::ReadStatus::Missing)
        return;
    if (read.status == AtomicFile::ReadStatus::TooLarge)
        why = "larger than " + SizeText(sizeLimit_);
    else if (read.status == AtomicFile::ReadStatus::Failed)
        why = read.error;
    const std::string& bytes = read.bytes;
    PrefRef top;
    if (why.empty()) {
        top = parseDomain(bytes, why);
        if (top && top->kind() != PrefValue::Kind::Dictionary) {
            top = nullptr;
            why = "the top level is not a dictionary";
        }
    }
    if (top) {
        d.existed = true;
        d.values = top->dictionaryValue();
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
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::string error;
    if (ec)
        error = ec.message();
    else if (writer_(file, bytes, error)) {
        d.stamp = StampOf(file);
        return true;
    }
    lastError_ = "Could not write " + file.string() + ": " + error;
    return false;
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
