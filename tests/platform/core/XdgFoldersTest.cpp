// The base folders: an absolute XDG variable is taken as it is; an unset,
// empty or relative one falls back to the folder under HOME.

#include "platform/core/XdgFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The folders the program makes are the user's alone (0700), whatever the
// umask; a level there already keeps its mode, but for the program's own
// folder, which is made the user's alone too, never through a link.
TEST(XdgFolders, TheFoldersTheProgramMakesAreTheUsersAlone)
{
    const mode_t umaskBefore = ::umask(0);
    const fs::path base = fs::path(std::getenv("HOME")) / "folders";
    fs::create_directories(base / "there");
    fs::permissions(base / "there", fs::perms(0755));
    std::string error;
    ASSERT_TRUE(XdgFolders::CreateFolders(base / "there" / "made" / "too", error)) << error;
    EXPECT_EQ(fs::status(base / "there").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(base / "there" / "made").permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(base / "there" / "made" / "too").permissions(), fs::perms(0700));

    ASSERT_TRUE(XdgFolders::CreateOwnFolder(base / "there", error)) << error;
    EXPECT_EQ(fs::status(base / "there").permissions(), fs::perms(0700));
    fs::create_directories(base / "shared");
    fs::permissions(base / "shared", fs::perms(0755));
    fs::create_directory_symlink(base / "shared", base / "link");
    ASSERT_TRUE(XdgFolders::CreateOwnFolder(base / "link", error)) << error;
    EXPECT_EQ(fs::status(base / "shared").permissions(), fs::perms(0755));

    std::ofstream(base / "a file") << "x";
    EXPECT_FALSE(XdgFolders::CreateFolders(base / "a file", error));
    EXPECT_EQ(error, "Not a directory");
    EXPECT_FALSE(XdgFolders::CreateFolders(base / "a file" / "below", error));
    ::umask(umaskBefore);
}

} // namespace
