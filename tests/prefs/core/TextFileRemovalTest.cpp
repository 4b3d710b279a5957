// What a save removes beside the settings file: only regular files of the
// user's with the name of a text's own file. Anything else with such a name
// (a FIFO, a link, a folder, a socket, a device, another user's file) is no
// file the program wrote, and stays as it is, whether no settings file ever
// named it or it took the place of a file that the session no longer names.

#include "PrefsTestSupport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <iostream>
#include <vector>

using namespace PrefsTest;

namespace {

constexpr std::uint64_t kSmallLimit = 64 * 1024;

// An accented text past the small limit: it goes to a file of its own.
std::string BigText(char letter)
{
    return std::string(40000, letter) + "\xC3\xA9";
}

SavedSession WithTexts(const std::vector<std::string>& texts)
{
    SavedSession open;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SessionWindow w;
        w.MainWDLeft = 10 + static_cast<std::int32_t>(i);
        w.MainWDLastTextModified = texts[i];
        w.MainWDTitle = i == 0 ? "Sivlo" : "Sivlo " + std::to_string(i);
        open.order.insert(open.order.begin(), w.MainWDTitle);
        open.windows.push_back(std::move(w));
    }
    return open;
}

// A socket bound at `path`, closed again: the entry stays.
bool MakeSocket(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof(address.sun_path))
        return false;
    path.native().copy(address.sun_path, path.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// What stands at a path, as lstat sees it, without following a link: its
// kind, and the link's target or the regular file's bytes.
std::string Entry(const fs::path& path)
{
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0)
        return "nothing";
    if (S_ISLNK(info.st_mode))
        return "link to " + fs::read_symlink(path).string();
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    if (S_ISSOCK(info.st_mode))
        return "socket";
    if (S_ISCHR(info.st_mode))
        return "device";
    if (S_ISDIR(info.st_mode))
        return "folder";
    return "file of " + std::to_string(info.st_uid) + ": " + ReadFile(path);
}

struct OtherKind
{
    const char* name;
    // Makes the entry at `at`; false where this machine cannot (a device
    // node or another user's file, for a user other than root).
    bool (*make)(const fs::path& at, const fs::path& elsewhere, const fs::path& beside);
};

const OtherKind kOtherKinds[] = {
    {"fifo", [](const fs::path& at, const fs::path&, const fs::path&) { return ::mkfifo(at.c_str(), 0600) == 0; }},
    {"link_to_a_file_elsewhere",
     [](const fs::path& at, const fs::path& elsewhere, const fs::path&) {
         return ::symlink(elsewhere.c_str(), at.c_str()) == 0;
     }},
    {"link_to_a_file_in_the_folder",
     [](const fs::path& at, const fs::path&, const fs::path& beside) {
         return ::symlink(beside.filename().c_str(), at.c_str()) == 0;
     }},
    {"folder", [](const fs::path& at, const fs::path&, const fs::path&) { return fs::create_directory(at); }},
    {"socket", [](const fs::path& at, const fs::path&, const fs::path&) { return MakeSocket(at); }},
    // A node of the test's own, like /dev/null: only root makes one.
    {"device",
     [](const fs::path& at, const fs::path&, const fs::path&) {
         return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
     }},
    {"another_users_file",
     [](const fs::path& at, const fs::path&, const fs::path&) {
         WriteFile(at, "another user's");
         ::chmod(at.c_str(), 0600);
         return ::chown(at.c_str(), 65534, 65534) == 0;
     }},
};

class TextFileRemoval : public PrefsCore
{
protected:
    void SetUp() override
    {
        PrefsCore::SetUp();
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        WriteFile(elsewhere, "a file of the user's elsewhere");
        WriteFile(beside, "a file of the user's in the settings folder");
    }

    void RestartLimited()
    {
        Restart();
        Prefs().SetSizeLimit(kSmallLimit);
    }

    // The one text's own file that the session saved names.
    fs::path SaveOneTextInItsFile(char letter)
    {
        const Globals::SaveResult saved = Globals::SavePreferences(Prefs(), WithTexts({"zero", BigText(letter)}));
        EXPECT_TRUE(saved.ok) << saved.error;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("com.korvia.Sivlo.text-"))
                files.push_back(entry.path());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? fs::path() : files[0];
    }

    fs::path elsewhere = folder.parent_path() / "elsewhere.txt";
    fs::path beside = folder / "notes.txt";
};

} // namespace

// Entries that no settings file names, there when the program starts: the
// next save removes the regular file the program wrote (0600, the user's)
// and leaves every other kind as it is, the files the links lead to too.
TEST_F(TextFileRemoval, AnEntryNoSettingsFileNamesGoesOnlyWhenItIsARegularFileOfTheUsers)
{
    const fs::path named = SaveOneTextInItsFile('n');
    const fs::path orphan = folder / "com.korvia.Sivlo.text-0rphan00.txt";
    WriteFile(orphan, "left by a save that never ended");
    fs::permissions(orphan, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::pair<fs::path, std::string>> kept;
    for (std::size_t i = 0; i < std::size(kOtherKinds); ++i) {
        const fs::path at = folder / ("com.korvia.Sivlo.text-kind000" + std::to_string(i) + ".txt");
        if (kOtherKinds[i].make(at, elsewhere, beside))
            kept.emplace_back(at, Entry(at));
        else
            std::cout << "[ SKIPPED  ] " << kOtherKinds[i].name << ": cannot be made here\n";
    }
    ASSERT_GE(kept.size(), 5u);

    RestartLimited();
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    EXPECT_EQ(report.session.warning, "");
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
    EXPECT_EQ(Entry(orphan), "nothing");
    EXPECT_EQ(Entry(named), "file of " + std::to_string(::geteuid()) + ": " + BigText('n'));
    for (const auto& [at, was] : kept)
        EXPECT_EQ(Entry(at), was) << at;
    EXPECT_EQ(ReadFile(elsewhere), "a file of the user's elsewhere");
    EXPECT_EQ(ReadFile(beside), "a file of the user's in the settings folder");
}

// A text's file that the session read names, replaced by an entry of another
// kind while the program runs: the save after the window's text changed no
// longer names it, and leaves what now stands there as it is.
TEST_F(TextFileRemoval, AnEntryInThePlaceOfAFileNoLongerNamedStays)
{
    for (const OtherKind& kind : kOtherKinds) {
        SCOPED_TRACE(kind.name);
        SetUp();
        const fs::path named = SaveOneTextInItsFile('a');
        RestartLimited();
        const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
        ASSERT_EQ(report.session.windows.size(), 2u);
        ASSERT_TRUE(report.session.windows[1].MainWDLastTextModified == BigText('a'));
        fs::remove(named);
        if (!kind.make(named, elsewhere, beside)) {
            std::cout << "[ SKIPPED  ] " << kind.name << ": cannot be made here\n";
            continue;
        }
        const std::string was = Entry(named);
        ASSERT_TRUE(Globals::SavePreferences(Prefs(), WithTexts({"zero", BigText('b')})).ok);
        EXPECT_EQ(Entry(named), was);
        EXPECT_EQ(ReadFile(elsewhere), "a file of the user's elsewhere");
        EXPECT_EQ(ReadFile(beside), "a file of the user's in the settings folder");
    }
}
