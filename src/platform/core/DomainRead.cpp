/*
 * Turns a preferences file into a dictionary of values, or into an outcome that says why there is
 * none. ReadDomain resolves the target, reads it whole within the limit and passes the bytes to
 * parseDomain, which tells binary from XML by the first six bytes. XML goes through libplist,
 * whose tree fromLibplist copies into PrefValue objects. A null PrefRef means failure at each
 * step, so one unsupported node refuses a whole XML file instead of silently losing a setting.
 */
#include "platform/core/DomainRead.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/BinaryPlist.h"
#include "platform/core/CFPreferencesMBS.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Settings files that were edited by hand and saved as XML are still read.
PrefRef fromLibplist(plist_t node, int depth)
{
    // Bounds the recursion, so that deeply nested XML cannot exhaust the stack. The root has depth
    // 0: a node at depth 512 is still read, one at 513 fails the file.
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
        // The cast keeps the 64 bits, so 18446744073709551615 becomes -1.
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
        // The microseconds become the fraction: 10 and 500000 give 10.5.
        return PrefValue::MakeDate(sec + usec / 1e6);
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        // The pointer leads into the node, which is freed with the tree, hence the copy.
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
            // Skipping a bad item instead would shift the index of those after it.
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
            // A null key marks the end. A key that is returned is the caller's to free, as is the
            // iterator, on both ways out.
            if (!key)
                break;
            std::string k(key);
            std::free(key);
            PrefRef item = fromLibplist(value, depth + 1);
            if (!item) {
                std::free(it);
                return nullptr;
            }
            // A key that comes twice keeps its last value.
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
    // libplist takes a 32-bit length: without this check, a file of 4 GiB and 10 bytes would be
    // parsed as its first 10 bytes.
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

} // namespace

DomainRead ReadDomain(const std::filesystem::path& file, std::uint64_t sizeLimit)
{
    using Outcome = DomainRead::Outcome;
    try {
        // Read where the program may write it, and nowhere else.
        std::string notOurs;
        const std::filesystem::path target = AtomicFile::OwnFileTarget(file, notOurs);
        if (target.empty())
            return {Outcome::NotOurs, {}, notOurs};
        // The saved session holds whole texts; anything past this is no settings file.
        const AtomicFile::ReadResult read = AtomicFile::ReadWhole(target, static_cast<std::size_t>(sizeLimit));
        // A default DomainRead already says Missing.
        if (read.status == AtomicFile::ReadStatus::Missing)
            return {};
        if (read.status == AtomicFile::ReadStatus::TooLarge)
            return {Outcome::Damaged, {}, "larger than " + CFPreferencesMBS::SizeText(sizeLimit)};
        if (read.status == AtomicFile::ReadStatus::Failed) {
            // Something put in its place since it was looked at will never
            // be a settings file; anything else may be readable at the next
            // start.
            struct stat there{};
            // lstat looks at the name itself, so a link counts as not regular. If lstat fails too,
            // the answer stays Unread.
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
        // A lack of memory says nothing about the file, so it is Unread and not Damaged.
        return {Outcome::Unread, {}, std::strerror(ENOMEM)};
    }
}
