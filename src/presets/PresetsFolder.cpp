#include "presets/PresetsFolder.h"

#include "presets/PresetsAlerts.h"
#include "platform/core/XdgFolders.h"

#include <system_error>

namespace PresetsFolder
{
std::filesystem::path Path()
{
    return XdgFolders::DataHome() / "Korvia" / "Sivlo";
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
