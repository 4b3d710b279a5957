#include "platform/core/SetAside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Far more names than anyone keeps damaged files; past them, the move fails.
constexpr int kMostNames = 1000;

// Renames `from` to `to` unless `to` exists, in one step; 0 or an errno.
int RenameIfFree(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    // A file system without the flag: a hard link fails when the name is
    // taken as well; the old name goes once the new one holds the file.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}
} // namespace

namespace SetAside
{
Result Move(const std::filesystem::path& file)
{
    Result result;
    for (int n = 0; n < kMostNames; ++n) {
        std::filesystem::path candidate = file;
        candidate += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        const int error = RenameIfFree(file, candidate);
        if (error == 0) {
            result.aside = std::move(candidate);
            return result;
        }
        if (error != EEXIST) {
            result.error = std::strerror(error);
            return result;
        }
    }
    result.error = "every name for a damaged copy is taken";
    return result;
}
} // namespace SetAside
