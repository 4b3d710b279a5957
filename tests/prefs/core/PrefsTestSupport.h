#pragma once

#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/GlobalsPreferences.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/SettingsTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace PrefsTest {

namespace fs = std::filesystem;

inline const std::string& app = CFPreferencesMBS::kCurrentApplication;

// A desktop for the first-run values: the theme font, a main screen whose
// available area lies below a 27-pixel panel, and a stopped clock.
inline constexpr double kNow = 3'900'000'000.25;
inline PreferencesEnvironment Desktop()
{
    PreferencesEnvironment env;
    env.ThemeSystemFont = "Cantarell";
    env.ThemeSystemFontSize = 11;
    env.MainScreenAvailable = {0, 27, 1920, 1053};
    env.Now = [] { return kNow; };
    return env;
}

// The settings globals as the module starts them: zero, False or empty, with
// SUCheckAtStartup True.
inline void ResetGlobals()
{
    for (const auto& s : SettingsTable::kSettings)
        std::visit([](auto* global) { *global = {}; }, s.global);
    Globals::SUCheckAtStartup = true;
    Globals::PageSetupSettings = "kept from an earlier test";
    Globals::isStatVisible = false;
}

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Each test starts with no settings file and the module's initial values.
class PrefsCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder);
        CFPreferencesMBS::ResetShared();
        ResetGlobals();
    }

    // The program's one handle, as the settings routines use it.
    static CFPreferencesMBS& Prefs() { return CFPreferencesMBS::Shared(); }
    // A new handle over the same folder: what the next start reads from the file.
    static void Restart()
    {
        CFPreferencesMBS::ResetShared();
        ResetGlobals();
    }

    fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME"));
    fs::path file = folder / "com.korvia.Sivlo.plist";
};

} // namespace PrefsTest
