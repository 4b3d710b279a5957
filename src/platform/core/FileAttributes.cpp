#include "platform/core/FileAttributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

namespace AtomicFile {

namespace {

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

} // namespace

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

} // namespace AtomicFile
