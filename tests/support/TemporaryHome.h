#pragma once

#include <gtest/gtest.h>

#include <filesystem>

// Every test binary runs in a home of its own: a fresh temporary folder set as
// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR,
// with the C.UTF-8 locale and, unless a platform is chosen, Qt's offscreen
// one. So a test run from a debugger or by hand, without CTest's launcher,
// never reads or writes a real user's settings or presets. The folder is made
// (and the variables set) when the environment is made, before any
// application object exists, and removed when the tests are over.
class TemporaryHome : public ::testing::Environment
{
public:
    TemporaryHome();
    ~TemporaryHome() override;
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }

    // Makes one and hands it to GoogleTest; every test main calls this first.
    static void Install();

private:
    std::filesystem::path folder_;
};
