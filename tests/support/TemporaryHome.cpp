/*
 * Builds a throwaway home folder and points the process's environment at it. The work is done in
 * the constructor rather than in GoogleTest's SetUp(), so the variables already hold when
 * Install() returns, before a main creates its application object.
 */
#include "TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

TemporaryHome::TemporaryHome()
{
    std::string pattern = (fs::temp_directory_path() / "sivlo-test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("sivlo tests: cannot make a temporary home");
        std::abort();
    }
    folder_ = pattern;
    const struct {
        const char* variable;
        const char* subfolder;
    } folders[] = {
        {"HOME", ""},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& f : folders) {
        const fs::path path = *f.subfolder ? folder_ / f.subfolder : folder_;
        fs::create_directories(path);
        setenv(f.variable, path.c_str(), 1);
    }
    // The XDG rules require a runtime folder that only its owner can enter.
    fs::permissions(folder_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("LANGUAGE", "", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LC_MESSAGES", "", 1);
    setenv("LANG", "C.UTF-8", 1);
    // The final 0 keeps a platform the caller has already set, whereas the 1 in the calls above
    // overwrites.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

TemporaryHome::~TemporaryHome()
{
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void TemporaryHome::Install()
{
    ::testing::AddGlobalTestEnvironment(new TemporaryHome);
}
