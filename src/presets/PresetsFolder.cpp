/*
 * Locates the presets folder under the user's data home and creates it on request, turning a
 * failure into a message for the user.
 */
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
    // The program's own folder: the user's alone.
    std::string error;
    if (XdgFolders::CreateOwnFolder(folder, error))
        return true;
    PresetsAlerts::Show(PresetsAlerts::FolderNotCreated(folder, error));
    return false;
}
} // namespace PresetsFolder
