/*
 * Finds the base folders from the environment and creates folders with private modes. Both lookups
 * share one helper that falls back to a path under the home folder, and nothing is cached, so each
 * call reads the environment afresh. CreateOwnFolder runs CreateFolders first, then tightens a
 * folder that already existed.
 */
#include "platform/core/XdgFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path homeFolder()
{
    // An empty HOME counts as unset, so the password database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return fs::temp_directory_path();
}

// Only an absolute path counts, as the base directory rules say.
fs::path fromEnvironment(const char* variable, const fs::path& fallback)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return homeFolder() / fallback;
}

} // namespace

namespace XdgFolders {

fs::path ConfigHome() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }

fs::path DataHome() { return fromEnvironment("XDG_DATA_HOME", fs::path(".local") / "share"); }

} // namespace XdgFolders

namespace XdgFolders {

bool CreateFolders(const fs::path& folder, std::string& error)
{
    // From the outermost missing level down, each made 0700 itself: a
    // create_directories would leave every level it makes as the umask says.
    fs::path made;
    for (const fs::path& level : folder.lexically_normal()) {
        made /= level;
        // A trailing slash yields an empty last level; the root needs no mkdir.
        if (level.empty() || made == made.root_path())
            continue;
        // EEXIST also comes for a plain file, so the stat after the loop decides.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

bool CreateOwnFolder(const fs::path& folder, std::string& error)
{
    if (!CreateFolders(folder, error))
        return false;
    struct stat info{};
    // lstat reports a link as itself, so S_ISDIR rejects it; a real folder's 0755 becomes 0700.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), info.st_mode & 07700);
    return true;
}

} // namespace XdgFolders
