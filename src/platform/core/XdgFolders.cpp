#include "platform/core/XdgFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path homeFolder()
{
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
