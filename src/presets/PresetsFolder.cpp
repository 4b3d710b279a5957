#include "presets/PresetsFolder.h"

#include "presets/PresetsAlerts.h"

#include <cstdlib>
#include <system_error>

namespace PresetsFolder
{
std::filesystem::path Path()
{
    std::filesystem::path data;
    // Only an absolute $XDG_DATA_HOME counts, as the base directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::filesystem::path(home) / ".local" / "share";
    else
        data = std::filesystem::current_path() / ".local" / "share";
    return data / "Korvia" / "Sivlo";
}

bool Ensure()
{
    const auto folder = Path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec))
        return true;
    if (!ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    PresetsAlerts::Show(PresetsAlerts::FolderNotCreated(folder, ec.message()));
    return false;
}
} // namespace PresetsFolder
