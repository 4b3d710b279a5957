// The base folders: an absolute XDG variable is taken as it is; an unset,
// empty or relative one falls back to the folder under HOME.

#include "platform/core/XdgFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets (or unsets, for nullopt) one variable for the scope, then restores it.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Row {
    const char* name;
    std::optional<std::string> value;
    // Relative to HOME when `underHome`, else the value itself.
    bool underHome;
};

const Row kRows[] = {
    {"unset", std::nullopt, true},
    {"empty", std::string(), true},
    {"relative", std::string("relative/folder"), true},
    {"dot_relative", std::string("./folder"), true},
    {"absolute", std::string("/somewhere/else"), false},
};

TEST(XdgFolders, ConfigHomeFallsBackToDotConfigUnderHome)
{
    const ScopedVariable home("HOME", "/home/tester");
    for (const auto& row : kRows) {
        const ScopedVariable variable("XDG_CONFIG_HOME", row.value);
        EXPECT_EQ(XdgFolders::ConfigHome(), row.underHome ? fs::path("/home/tester/.config") : fs::path(*row.value))
            << row.name;
    }
}

TEST(XdgFolders, DataHomeFallsBackToLocalShareUnderHome)
{
    const ScopedVariable home("HOME", "/home/tester");
    for (const auto& row : kRows) {
        const ScopedVariable variable("XDG_DATA_HOME", row.value);
        EXPECT_EQ(XdgFolders::DataHome(), row.underHome ? fs::path("/home/tester/.local/share") : fs::path(*row.value))
            << row.name;
    }
}

// The test main gives every test binary a temporary home of its own, also
// when the binary runs without CTest's launcher.
TEST(XdgFolders, TestsRunInATemporaryHomeOfTheirOwn)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const fs::path homePath(home);
    EXPECT_EQ(homePath.filename().string().rfind("sivlo-test.", 0), 0u) << home;
    EXPECT_TRUE(fs::is_directory(homePath));
    EXPECT_EQ(XdgFolders::ConfigHome(), homePath / "config");
    EXPECT_EQ(XdgFolders::DataHome(), homePath / "data");
}

} // namespace
