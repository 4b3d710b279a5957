// What saving over a file keeps of it: its mode, its owner and group, its
// ACL and extended attributes, the links that lead to it and its other
// names; the file in a folder the user may not write; the safe copy of a
// save in place, which outlives a kill until the user has been told; and
// the files a save leaves alone because the user may not write them. Saved
// as root (the tests run so), and as the user "nobody", whom permissions do
// stop.

#include "document/core/TextFile.h"

#include "FilePermissionsHold.h"
#include "FileSizeLimit.h"
#include "TextFileFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

struct Facts
{
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

Facts FactsOf(const fs::path& file)
{
    struct stat info{};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return {info.st_mode & 07777, info.st_uid, info.st_gid, info.st_ino, info.st_nlink};
}

// Where the link leads, as its text says; nothing when it is no link.
std::string LinkText(const fs::path& link)
{
    std::error_code ec;
    const fs::path text = fs::read_symlink(link, ec);
    return ec ? std::string() : text.string();
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

uid_t NobodyUid()
{
    const passwd* user = ::getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

gid_t NogroupGid()
{
    const group* g = ::getgrnam("nogroup");
    return g ? g->gr_gid : 65534;
}

// A file of `mode`, owner and group as given, holding `bytes`.
void MakeFile(const fs::path& file, std::string_view bytes, mode_t mode, uid_t uid, gid_t gid)
{
    WriteBytes(file, bytes);
    ASSERT_EQ(::chown(file.c_str(), uid, gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0) << std::strerror(errno);
}

// The umask that the tests expect while they live (a user's usual one).
class Umask
{
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// The file that a save is writing now, found as another program of the
// same user would find it: in the folder under its temporary name, or,
// while it has none yet, among this process's open files.
// The files without a name this process has open (a library's own among
// them), so that the one a save makes can be told from them.
std::set<ino_t> OpenUnnamedFiles()
{
    std::set<ino_t> inodes;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        struct stat info{};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0)
            inodes.insert(info.st_ino);
    }
    return inodes;
}

std::optional<struct stat> FileBeingWritten(const fs::path& folder, const std::string& name,
                                            const std::set<ino_t>& openBefore = {})
{
    struct stat folderInfo{};
    if (::stat(folder.c_str(), &folderInfo) != 0)
        return std::nullopt;
    const std::string prefix = "." + name + ".tmp-";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.path().filename().string().starts_with(prefix))
            continue;
        struct stat info{};
        if (::lstat(entry.path().c_str(), &info) == 0)
            return info;
    }
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        struct stat info{};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0
            && info.st_dev == folderInfo.st_dev && !openBefore.contains(info.st_ino))
            return info;
    }
    return std::nullopt;
}

// Whether the file system of /tmp has files without a name: where it has
// none, the "unnamed" rows below are written under a name all the same.
AtomicFile::FaultHook Files(bool unnamed)
{
    return [unnamed](AtomicFile::Step step) { return step == AtomicFile::Step::CreateUnnamed && !unnamed ? EOPNOTSUPP : 0; };
}

// The extended attributes of a file (itself, not a link's target) that a
// user may read, by name, with their values; the system's own security
// labels aside (a new file gets its own).
std::map<std::string, std::string> Attributes(const fs::path& file)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t size = ::llistxattr(file.c_str(), names.data(), names.size());
    if (size < 0)
        return attributes;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.starts_with("security."))
            continue;
        std::string value(65536, '\0');
        const ssize_t got = ::lgetxattr(file.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        attributes[name] = value;
    }
    return attributes;
}

// An ACL as the system keeps it in "system.posix_acl_access" (and
// "system.posix_acl_default"): version 2, then each entry's tag and
// permissions (16 bits) and id (32 bits), little-endian, sorted by tag and id.
enum AclTag : std::uint16_t
{
    kUserObj = 0x01,
    kUser = 0x02,
    kGroupObj = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOther = 0x20,
};
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
struct AclEntry
{
    AclTag tag;
    std::uint16_t permissions; // 4 read, 2 write, 1 execute
    std::uint32_t id = kNoId;
};

std::string Acl(std::initializer_list<AclEntry> entries)
{
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

void SetAttribute(const fs::path& file, const char* name, std::string_view value)
{
    ASSERT_EQ(::setxattr(file.c_str(), name, value.data(), value.size(), 0), 0)
        << name << " on " << file << ": " << std::strerror(errno);
}

// Why the file system of the temporary folders cannot hold what the ACL
// tests need (ACLs and "user." attributes); nothing when it can.
std::optional<std::string> NoAclsOrUserAttributes()
{
    TempFolder folder;
    const auto probe = folder.file("probe");
    WriteBytes(probe, "");
    const std::string acl = Acl({{kUserObj, 6}, {kGroupObj, 4}, {kOther, 0}});
    if (::setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        return "the file system of /tmp keeps no ACLs: " + std::string(std::strerror(errno));
    if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
        return "the file system of /tmp keeps no user extended attributes: " + std::string(std::strerror(errno));
    return std::nullopt;
}

// What `what` answers (0 to 255) when it runs in a child process that has
// become the user `uid` of the one group `gid`; -1 when the child could not.
int AsUser(uid_t uid, gid_t gid, const std::function<int()>& what)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            std::_Exit(255);
        std::_Exit(what());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

// 0 when the user may open the file so, else the errno value.
int OpenAs(uid_t uid, gid_t gid, const fs::path& file, int flags)
{
    return AsUser(uid, gid, [&] {
        const int fd = ::open(file.c_str(), flags);
        if (fd < 0)
            return errno;
        ::close(fd);
        return 0;
    });
}

// What the program's folder of safe copies holds.
std::set<std::string> SafeCopyNames()
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(AtomicFile::SafeCopyFolder(), ec))
        names.insert(entry.path().filename().string());
    return names;
}

// A save over a file keeps its mode, its owner and its group: the program
// writes a new file and puts it in place of the old one, and gives it what
// the old one had. Owners other than root's own need root.
TEST(TextFileKeepsTest, SavingOverAFileKeepsItsModeOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    const uid_t nobody = NobodyUid();
    const gid_t nogroup = NogroupGid();
    const struct
    {
        const char* name;
        mode_t mode;
        uid_t uid;
        gid_t gid;
    } rows[] = {
        {"private_0600", 0600, 0, 0},
        {"shared_with_a_group_0660", 0660, 0, nogroup},
        {"group_may_read_0640", 0640, 0, nogroup},
        {"executable_0755", 0755, 0, 0},
        {"only_the_group_may_write_0464", 0464, 0, nogroup},
        {"another_users_file_0644", 0644, nobody, nogroup},
        {"another_users_private_file_0600", 0600, nobody, nogroup},
        {"set_group_id_02755", 02755, 0, nogroup},
    };
    const Umask mask(022);
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            const auto file = folder.file("kept.txt");
            MakeFile(file, "old content", row.mode, row.uid, row.gid);
            std::string error;
            ASSERT_TRUE(TextFile::Save(file, "new content", error, Files(unnamed))) << error;
            EXPECT_EQ(ReadBytes(file), std::string(kMark) + "new content");
            const Facts after = FactsOf(file);
            EXPECT_EQ(after.mode, row.mode) << std::oct << after.mode;
            EXPECT_EQ(after.uid, row.uid);
            EXPECT_EQ(after.gid, row.gid);
            EXPECT_EQ(Names(folder.path()), std::set<std::string>{"kept.txt"});
        }
    }
}

// While the new text is being written, the new file is no more readable
// than the old one: it has the old file's mode, owner and group before its
// first byte (a private file's text never sits in a file that others may
// read, not even for the time of the save).
TEST(TextFileKeepsTest, NoOneElseCanReadTheTextWhileItIsWritten)
{
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* name;
        mode_t mode;
        gid_t gid;
        bool needsRoot;
    } rows[] = {
        {"private_0600", 0600, ::getegid(), false},
        {"group_may_read_0640", 0640, NogroupGid(), true},
        {"shared_with_a_group_0660", 0660, NogroupGid(), true},
    };
    const Umask mask(022);
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            if (row.needsRoot && !root)
                continue;
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            const auto file = folder.file("private.txt");
            MakeFile(file, "old secret", row.mode, ::geteuid(), row.gid);
            std::optional<struct stat> seen;
            std::string error;
            const std::set<ino_t> openBefore = OpenUnnamedFiles();
            ASSERT_TRUE(TextFile::Save(file, "new secret", error, [&](AtomicFile::Step step) {
                if (step == AtomicFile::Step::CreateUnnamed && !unnamed)
                    return EOPNOTSUPP;
                if (step == AtomicFile::Step::WriteBytes)
                    seen = FileBeingWritten(folder.path(), "private.txt", openBefore);
                return 0;
            })) << error;
            ASSERT_TRUE(seen.has_value()) << "the file being written was not found";
            EXPECT_EQ(seen->st_size, 0) << "looked at before the first byte";
            EXPECT_EQ(seen->st_mode & 07777, row.mode) << std::oct << (seen->st_mode & 07777);
            EXPECT_EQ(seen->st_uid, ::geteuid());
            EXPECT_EQ(seen->st_gid, row.gid);
        }
    }
}

// A save keeps the file's ACL and its extended attributes: a file that the
// ACL shuts its owning group out of and opens to a named user stays so
// (the group bits of its mode are the ACL's mask, and would otherwise let
// the group in), and "user." attributes stay as they were. A file with two
// names, and one whose attributes the new file could not take, keep them
// by being written in place.
TEST(TextFileKeepsTest, ASaveKeepsTheFilesAclAndExtendedAttributes)
{
    if (const auto why = NoAclsOrUserAttributes())
        GTEST_SKIP() << *why;
    const bool root = ::geteuid() == 0;
    // The file's group, which its ACL shuts out, and a member of it.
    const gid_t shutOut = root ? 4242 : ::getegid();
    const uid_t member = 4343;
    const uid_t named = NobodyUid();
    const std::string acl =
        Acl({{kUserObj, 6}, {kUser, 6, named}, {kGroupObj, 0}, {kMask, 6}, {kOther, 0}});
    const struct
    {
        const char* name;
        bool acl;
        bool attributes;
        bool twoNames;
        bool attributesRefused;
    } rows[] = {
        {"acl_shuts_the_owning_group_out", true, false, false, false},
        {"user_attributes", false, true, false, false},
        {"acl_and_user_attributes", true, true, false, false},
        {"acl_and_user_attributes_two_names", true, true, true, false},
        {"attributes_the_new_file_cannot_take", true, true, false, true},
    };
    const Umask mask(022);
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
            const auto file = folder.file("notes.txt");
            MakeFile(file, "old secret", 0640, ::geteuid(), shutOut);
            if (row.acl)
                SetAttribute(file, "system.posix_acl_access", acl);
            if (row.attributes) {
                SetAttribute(file, "user.origin", "https://example.org/notes");
                SetAttribute(file, "user.empty", "");
            }
            if (row.twoNames)
                fs::create_hard_link(file, folder.file("second.txt"));
            const auto attributes = Attributes(file);
            const Facts before = FactsOf(file);
            EXPECT_EQ(before.mode, row.acl ? 0660u : 0640u) << std::oct << before.mode;
            std::string error;
            ASSERT_TRUE(TextFile::Save(file, "new secret", error, [&](AtomicFile::Step step) {
                if (step == AtomicFile::Step::CreateUnnamed && !unnamed)
                    return EOPNOTSUPP;
                return step == AtomicFile::Step::CopyAttributes && row.attributesRefused ? EOPNOTSUPP : 0;
            })) << error;
            EXPECT_EQ(ReadBytes(file), std::string(kMark) + "new secret");
            EXPECT_EQ(Attributes(file), attributes);
            const Facts after = FactsOf(file);
            EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode;
            EXPECT_EQ(after.gid, before.gid);
            if (row.twoNames || row.attributesRefused) {
                EXPECT_EQ(after.inode, before.inode);
            }
            if (row.acl && root) {
                EXPECT_EQ(OpenAs(member, shutOut, file, O_RDONLY), EACCES) << "the group the ACL shuts out";
                EXPECT_EQ(OpenAs(named, NogroupGid(), file, O_RDWR), 0) << "the user the ACL lets in";
            }
            EXPECT_EQ(Names(folder.path()).size(), row.twoNames ? 2u : 1u);
            EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});
        }
    }
}

// A folder's default ACL gives a new file an ACL of its own: a save does not
// hand it on to a file that had none (it could let in a user the old file
// kept out), nor mix it into a file's own ACL.
TEST(TextFileKeepsTest, AFoldersDefaultAclLetsNoOneIntoASavedFile)
{
    if (const auto why = NoAclsOrUserAttributes())
        GTEST_SKIP() << *why;
    const bool root = ::geteuid() == 0;
    const uid_t named = NobodyUid();
    const std::string ownAcl = Acl({{kUserObj, 6}, {kUser, 4, 4444}, {kGroupObj, 0}, {kMask, 4}, {kOther, 0}});
    for (const bool ownAclToo : {false, true}) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(ownAclToo ? "a file with an ACL" : "a file without an ACL")
                         + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
            const auto file = folder.file("notes.txt");
            MakeFile(file, "old secret", 0640, ::geteuid(), root ? 4242 : ::getegid());
            if (ownAclToo)
                SetAttribute(file, "system.posix_acl_access", ownAcl);
            // Set after the file was made, which it would have given an ACL.
            SetAttribute(folder.path(), "system.posix_acl_default",
                         Acl({{kUserObj, 7}, {kUser, 6, named}, {kGroupObj, 5}, {kMask, 7}, {kOther, 5}}));
            const auto attributes = Attributes(file);
            const Facts before = FactsOf(file);
            std::string error;
            ASSERT_TRUE(TextFile::Save(file, "new secret", error, Files(unnamed))) << error;
            EXPECT_EQ(ReadBytes(file), std::string(kMark) + "new secret");
            EXPECT_EQ(Attributes(file), attributes);
            EXPECT_EQ(FactsOf(file).mode, before.mode);
            if (root) {
                EXPECT_EQ(OpenAs(named, NogroupGid(), file, O_RDONLY), EACCES) << "the folder's user";
            }
        }
    }
}

// A save through a symbolic link writes the file the link leads to, and the
// link stays as it was: also a relative one (relative to its own folder, not
// to where the program runs), a chain of links, and a link that leads to no
// file yet (the file is made where the link points).
TEST(TextFileKeepsTest, ASaveThroughALinkWritesWhereTheLinkLeads)
{
    const struct
    {
        const char* name;
        const char* link;      // in the folder
        const char* linkText;  // "@" stands for the folder's path
        const char* target;    // the file written, in the folder
        bool targetExists;
        const char* secondLink = nullptr; // a further link of a chain, and its text
        const char* secondText = nullptr;
    } rows[] = {
        {"absolute_link", "link.txt", "@/target.txt", "target.txt", true},
        {"relative_link_into_a_subfolder", "link.txt", "sub/target.txt", "sub/target.txt", true},
        {"relative_link_up_from_a_subfolder", "sub/link.txt", "../target.txt", "target.txt", true},
        {"dangling_relative_link", "link.txt", "new.txt", "new.txt", false},
        {"dangling_relative_link_into_a_subfolder", "sub/link.txt", "../made/new.txt", "made/new.txt", false},
        {"dangling_absolute_link", "link.txt", "@/sub/new.txt", "sub/new.txt", false},
        {"chain_of_links", "link.txt", "sub/second.txt", "target.txt", true, "sub/second.txt", "../target.txt"},
        {"chain_ending_in_no_file", "link.txt", "second.txt", "sub/new.txt", false, "second.txt", "@/sub/new.txt"},
    };
    // Relative links must not be taken relative to the program's folder.
    const fs::path startedIn = fs::current_path();
    fs::current_path("/");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        fs::create_directory(folder.file("sub"));
        fs::create_directory(folder.file("made"));
        const auto text = [&](const char* t) {
            std::string s = t;
            if (s.starts_with("@"))
                s = folder.path().string() + s.substr(1);
            return s;
        };
        if (row.targetExists)
            MakeFile(folder.file(row.target), "old content", 0640, ::geteuid(), ::getegid());
        fs::create_symlink(text(row.linkText), folder.file(row.link));
        if (row.secondLink)
            fs::create_symlink(text(row.secondText), folder.file(row.secondLink));
        std::string error;
        ASSERT_TRUE(TextFile::Save(folder.file(row.link), "new content", error)) << error;
        EXPECT_TRUE(fs::is_symlink(folder.file(row.link)));
        EXPECT_EQ(LinkText(folder.file(row.link)), text(row.linkText));
        if (row.secondLink) {
            EXPECT_TRUE(fs::is_symlink(folder.file(row.secondLink)));
            EXPECT_EQ(LinkText(folder.file(row.secondLink)), text(row.secondText));
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.file(row.target))));
        EXPECT_EQ(ReadBytes(folder.file(row.target)), std::string(kMark) + "new content");
        if (row.targetExists) {
            EXPECT_EQ(FactsOf(folder.file(row.target)).mode, 0640u);
        }
    }
    fs::current_path(startedIn);
}

// A file with several names (hard links) is written in place, so that every
// name shows the new text; what the file is (mode, owner, inode) stays.
TEST(TextFileKeepsTest, ASaveKeepsTheFilesOtherNames)
{
    for (const bool throughALink : {false, true}) {
        SCOPED_TRACE(throughALink ? "saved through a symbolic link" : "saved by one of its names");
        TempFolder folder;
        fs::create_directory(folder.file("sub"));
        const auto first = folder.file("first.txt");
        MakeFile(first, std::string(5000, 'o'), 0640, ::geteuid(), ::getegid());
        fs::create_hard_link(first, folder.file("second.txt"));
        fs::create_hard_link(first, folder.file("sub/third.txt"));
        if (throughALink)
            fs::create_symlink("second.txt", folder.file("link.txt"));
        const Facts before = FactsOf(first);
        std::string error;
        ASSERT_TRUE(TextFile::Save(folder.file(throughALink ? "link.txt" : "first.txt"), "new", error)) << error;
        for (const char* name : {"first.txt", "second.txt", "sub/third.txt"}) {
            EXPECT_EQ(ReadBytes(folder.file(name)), std::string(kMark) + "new") << name;
            const Facts after = FactsOf(folder.file(name));
            EXPECT_EQ(after.inode, before.inode) << name;
            EXPECT_EQ(after.links, 3u) << name;
            EXPECT_EQ(after.mode, 0640u) << name;
        }
        std::set<std::string> expected{"first.txt", "second.txt", "sub"};
        if (throughALink)
            expected.insert("link.txt");
        EXPECT_EQ(Names(folder.path()), expected);
    }
}

// The file with two names that the two tests below save over.
struct TwoNames
{
    explicit TwoNames(const TempFolder& folder) : first(folder.file("first.txt")), second(folder.file("second.txt"))
    {
        MakeFile(first, old, 0640, ::geteuid(), ::getegid());
        fs::create_hard_link(first, second);
    }
    // Both names show `content`; the folder holds the two and `others` more.
    void Expect(std::string_view content, std::size_t others = 0) const
    {
        EXPECT_EQ(ReadBytes(first), content);
        EXPECT_EQ(ReadBytes(second), content);
        EXPECT_EQ(FactsOf(first).links, 2u);
        EXPECT_EQ(Names(first.parent_path()).size(), 2 + others);
    }
    // The safe copy of the file in the program's folder, if one is left.
    static std::optional<fs::path> SafeCopy()
    {
        for (const std::string& name : SafeCopyNames())
            if (name.ends_with("-first.txt"))
                return AtomicFile::SafeCopyFolder() / name;
        return std::nullopt;
    }
    fs::path first, second;
    const std::string old = std::string(1000, 'o') + "\r\nold end";
};

// A save in place that fails on its way leaves both names with the old
// content and nothing beside them or in the program's folder: a real write
// failure part-way (the file-size limit, as a full disk does) and each step
// made to fail. Where even putting the old content back fails, the safe
// copy stays with the old content, the error names it, and it is kept,
// also by the next save, until the user removes it.
TEST(TextFileKeepsTest, AFailedSaveInPlaceLeavesEveryNameAsItWas)
{
    const struct
    {
        const char* name;
        AtomicFile::Step step;
        int err;
    } rows[] = {
        {"safe_copy_refused", AtomicFile::Step::Backup, EACCES},
        {"safe_copy_not_named", AtomicFile::Step::Link, EMLINK},
        {"disk_full", AtomicFile::Step::WriteBytes, ENOSPC},
        {"io_error_on_flush", AtomicFile::Step::Sync, EIO},
    };
    const std::string large(100000, 'n');
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            if (!unnamed && row.step == AtomicFile::Step::Link)
                continue; // a copy with a name from the start
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            const TwoNames file(folder);
            std::string error;
            EXPECT_FALSE(TextFile::Save(file.first, large, error, [&](AtomicFile::Step step) {
                if (step == AtomicFile::Step::CreateUnnamed && !unnamed)
                    return EOPNOTSUPP;
                return step == row.step ? row.err : 0;
            }));
            EXPECT_EQ(error, std::strerror(row.err));
            file.Expect(file.old);
            EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});
        }
        SCOPED_TRACE(unnamed ? "write failure, unnamed" : "write failure, named");
        TempFolder folder;
        const TwoNames file(folder);
        std::string error;
        bool saved = true;
        {
            const FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.Active());
            saved = TextFile::Save(file.first, large, error, Files(unnamed));
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, std::strerror(EFBIG));
        file.Expect(file.old);

        EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});

        // Putting back fails too: the copy stays, and the next save keeps it.
        {
            const FileSizeLimit limit(4096);
            saved = TextFile::Save(file.first, large, error, [&](AtomicFile::Step step) {
                if (step == AtomicFile::Step::CreateUnnamed && !unnamed)
                    return EOPNOTSUPP;
                return step == AtomicFile::Step::Restore ? EIO : 0;
            });
        }
        EXPECT_FALSE(saved);
        const auto copy = file.SafeCopy();
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(ReadBytes(*copy), file.old);
        EXPECT_EQ(FactsOf(*copy).mode, 0600u);
        EXPECT_TRUE(error.starts_with(std::strerror(EFBIG))) << error;
        EXPECT_NE(error.find(copy->string()), std::string::npos) << error;
        ASSERT_TRUE(TextFile::Save(file.first, "saved again", error, Files(unnamed))) << error;
        file.Expect(std::string(kMark) + "saved again");
        EXPECT_EQ(ReadBytes(*copy), file.old);
        const auto left = AtomicFile::LeftSafeCopies();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].file, file.first);
        EXPECT_EQ(left[0].copy, *copy);
        fs::remove(*copy);
        EXPECT_TRUE(AtomicFile::LeftSafeCopies().empty());
        EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});
    }
}

// A save in place killed on its way (as SIGKILL ends the program) leaves the
// safe copy of the old content and its record in the program's folder:
// once the file has been written to, they are found again as a save cut
// short, and they stay (also through the next save of the file, which
// leaves the file whole) until the user removes the copy. One killed
// before it touched the file leaves nothing the user could miss, and what
// it left goes when the copies are looked for.
TEST(TextFileKeepsTest, ASaveInPlaceKilledOnItsWayLeavesTheSafeCopy)
{
    const struct
    {
        const char* name;
        bool writing;
    } rows[] = {
        {"killed_while_writing_the_file", true},
        {"killed_before_writing_the_file", false},
    };
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            fs::remove_all(AtomicFile::SafeCopyFolder());
            TempFolder folder;
            const TwoNames file(folder);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::string error;
                const std::string piece(1 << 20, 'x');
                TextFile::Save(file.first, [&](const AtomicFile::Put& put) {
                    for (int i = 0; i < 4; ++i)
                        if (!put(piece)) return false;
                    ::raise(SIGKILL); // half way through the text
                    return true;
                }, error, [&](AtomicFile::Step step) {
                    if (step == AtomicFile::Step::CreateUnnamed && !unnamed)
                        return EOPNOTSUPP;
                    if (step == AtomicFile::Step::WriteBytes && !row.writing)
                        ::raise(SIGKILL); // the copy made, the file not yet touched
                    return 0;
                });
                std::_Exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            const auto copy = file.SafeCopy();
            ASSERT_TRUE(copy.has_value());
            EXPECT_EQ(ReadBytes(*copy), file.old);
            EXPECT_EQ(FactsOf(*copy).mode, 0600u);
            EXPECT_EQ(SafeCopyNames().size(), 2u) << "the copy and its record";
            const auto left = AtomicFile::LeftSafeCopies();
            if (!row.writing) {
                file.Expect(file.old);
                EXPECT_TRUE(left.empty());
                EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});
                continue;
            }
            EXPECT_TRUE(ReadBytes(file.first).starts_with(std::string(kMark) + "xxxx")) << "torn";
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].file, file.first);
            EXPECT_EQ(left[0].copy, *copy);
            // Found again at every look, and kept by the next save.
            EXPECT_EQ(AtomicFile::LeftSafeCopies().size(), 1u);
            std::string error;
            ASSERT_TRUE(TextFile::Save(file.first, "saved again", error, Files(unnamed))) << error;
            file.Expect(std::string(kMark) + "saved again");
            EXPECT_EQ(ReadBytes(*copy), file.old);
            EXPECT_EQ(AtomicFile::LeftSafeCopies().size(), 1u);
            fs::remove(*copy);
            EXPECT_TRUE(AtomicFile::LeftSafeCopies().empty());
            EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});
        }
    }
}

// A save in place under way holds its safe copy: a look for left copies
// meanwhile (as a second start of the program makes) neither reports nor
// removes it.
TEST(TextFileKeepsTest, ASafeCopyInUseIsNoLeftover)
{
    TempFolder folder;
    const TwoNames file(folder);
    std::size_t reported = 99;
    std::set<std::string> kept;
    std::string error;
    ASSERT_TRUE(TextFile::Save(file.first, [&](const AtomicFile::Put& put) {
        if (!put("half a text"))
            return false;
        reported = AtomicFile::LeftSafeCopies().size();
        kept = SafeCopyNames();
        return put(", then the rest");
    }, error)) << error;
    EXPECT_EQ(reported, 0u);
    EXPECT_EQ(kept.size(), 2u);
    file.Expect(std::string(kMark) + "half a text, then the rest");
    EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});
}

// What a look for left safe copies (at each start of the program) tells and
// what it takes away, in the folder as killed writes, stopped machines and
// the user leave it: only what holds nothing the user could miss goes.
TEST(TextFileKeepsTest, LeftSafeCopiesTellWhatMayBeMissed)
{
    TempFolder folder;
    const fs::path copies = AtomicFile::SafeCopyFolder();
    fs::remove_all(copies);
    fs::create_directories(copies);
    const struct
    {
        const char* name;
        const char* copy;   // in the folder of safe copies; nullptr: none
        const char* record; // the same
        const char* file;   // the file the record names, in `folder`
        const char* fileContent; // nullptr: no such file
        bool told;
        bool kept;
        bool locked = false;
    } rows[] = {
        {"file_torn", "aaaaaaa1-torn.txt", "aaaaaaa1.record", "torn.txt", "half new", true, true},
        {"file_gone", "aaaaaaa2-gone.txt", "aaaaaaa2.record", "gone.txt", nullptr, true, true},
        {"file_never_touched", "aaaaaaa3-same.txt", "aaaaaaa3.record", "same.txt", "old text", false, false},
        {"copy_without_its_record", "aaaaaaa4-early.txt", nullptr, "early.txt", "old text", false, false},
        {"record_of_a_copy_the_user_removed", nullptr, "aaaaaaa5.record", "removed.txt", "half new", false, false},
        {"copy_of_a_save_under_way", "aaaaaaa6-busy.txt", "aaaaaaa6.record", "busy.txt", "half new", false, true, true},
        {"no_name_a_save_makes", "notes.txt", nullptr, "notes.txt", "half new", false, true},
    };
    std::vector<int> locks;
    for (const auto& row : rows) {
        const fs::path file = folder.file(row.file);
        if (row.fileContent)
            WriteBytes(file, row.fileContent);
        if (row.copy) {
            WriteBytes(copies / row.copy, "old text");
            if (row.locked) {
                locks.push_back(::open((copies / row.copy).c_str(), O_RDONLY));
                ASSERT_EQ(::flock(locks.back(), LOCK_EX | LOCK_NB), 0);
            }
        }
        if (row.record)
            WriteBytes(copies / row.record, file.string());
    }
    std::map<std::string, std::string> told;
    for (const AtomicFile::LeftSafeCopy& left : AtomicFile::LeftSafeCopies())
        told[left.copy.filename().string()] = left.file.string();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.copy) {
            EXPECT_EQ(told.contains(row.copy), row.told);
            if (row.told) {
                EXPECT_EQ(told[row.copy], folder.file(row.file).string());
            }
            EXPECT_EQ(fs::exists(copies / row.copy), row.kept);
        }
        if (row.record) {
            EXPECT_EQ(fs::exists(copies / row.record), row.kept);
        }
    }
    EXPECT_EQ(told.size(), 2u);
    for (const int lock : locks)
        ::close(lock);
    fs::remove_all(copies);
}

// A file the user may not write is not saved over: the save fails with the
// system's reason and the file, its mode and its folder stay as they were.
// Root may write every file; the program still honours a file that has no
// write permission for anyone (as careful editors do), and a file that is
// no regular file (a FIFO, a folder) is never replaced by one.
TEST(TextFileKeepsTest, AFileTheUserMayNotWriteIsLeftAlone)
{
    const struct
    {
        const char* name;
        mode_t mode;
        bool throughALink;
    } rows[] = {
        {"read_only_0444", 0444, false},
        {"owner_may_only_read_0400", 0400, false},
        {"no_permissions_0000", 0000, false},
        {"read_only_through_a_link", 0444, true},
    };
    for (const bool unnamed : {true, false}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (unnamed ? ", unnamed" : ", named"));
            TempFolder folder;
            const auto file = folder.file("locked.txt");
            MakeFile(file, "old content", row.mode, ::geteuid(), ::getegid());
            if (row.throughALink)
                fs::create_symlink("locked.txt", folder.file("link.txt"));
            const auto before = Names(folder.path());
            std::string error;
            EXPECT_FALSE(TextFile::Save(folder.file(row.throughALink ? "link.txt" : "locked.txt"), "new", error,
                                        Files(unnamed)));
            EXPECT_EQ(error, std::strerror(EACCES));
            EXPECT_EQ(FactsOf(file).mode, row.mode);
            EXPECT_EQ(ReadBytes(file), "old content");
            EXPECT_EQ(Names(folder.path()), before);
        }
    }
    TempFolder folder;
    const auto fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(TextFile::Save(fifo, "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(folder.path()), std::set<std::string>{"pipe"});
}

// What a save does for a user whom the permissions stop ("nobody", in a
// folder of its own or in root's, which it may not write): its own files
// as root's; another's file that it may write is written in place (it
// could not give the file its owner back), and so is its own file of a
// group it is not in, and every file it may write in root's folder (after
// a safe copy in its own data folder, gone once the save is done); a file
// it may not write is left alone. Each save runs in a child process that
// has become nobody.
TEST(TextFileKeepsTest, ASaveAsAnOrdinaryUserKeepsWhatItCannotGiveBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    const uid_t nobody = NobodyUid();
    const gid_t nogroup = NogroupGid();
    const struct
    {
        const char* name;
        mode_t mode;
        uid_t uid;
        gid_t gid;
        bool saved;
        bool inPlace;
        bool rootsFolder = false;
    } rows[] = {
        {"own_file_0644", 0644, nobody, nogroup, true, false},
        {"own_private_file_0600", 0600, nobody, nogroup, true, false},
        {"own_read_only_file_0444", 0444, nobody, nogroup, false, false},
        {"roots_file_it_may_not_write_0644", 0644, 0, 0, false, false},
        {"roots_file_anyone_may_write_0666", 0666, 0, 0, true, true},
        {"own_file_of_roots_group_0660", 0660, nobody, 0, true, true},
        {"own_file_in_roots_folder_0644", 0644, nobody, nogroup, true, true, true},
        {"own_private_file_in_roots_folder_0600", 0600, nobody, nogroup, true, true, true},
        {"roots_file_anyone_may_write_in_roots_folder_0666", 0666, 0, 0, true, true, true},
        {"own_read_only_file_in_roots_folder_0444", 0444, nobody, nogroup, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        if (!row.rootsFolder) {
            ASSERT_EQ(::chown(folder.path().c_str(), nobody, nogroup), 0);
        }
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        const auto file = folder.file("file.txt");
        MakeFile(file, "old content", row.mode, row.uid, row.gid);
        const Facts before = FactsOf(file);
        // Nobody's own data folder, where its safe copies go.
        TempFolder data;
        ASSERT_EQ(::chown(data.path().c_str(), nobody, nogroup), 0);

        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nogroup, nogroup, nogroup) != 0
                || ::setresuid(nobody, nobody, nobody) != 0 || ::setenv("XDG_DATA_HOME", data.path().c_str(), 1) != 0)
                std::_Exit(2);
            std::string error;
            const bool saved = TextFile::Save(file, "new content", error);
            const std::string line = (saved ? "1" : "0") + error;
            [[maybe_unused]] const ssize_t put = ::write(report[1], line.data(), line.size());
            std::_Exit(0);
        }
        ::close(report[1]);
        std::string line;
        char buffer[256];
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
            line.append(buffer, static_cast<std::size_t>(got));
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not become nobody";
        ASSERT_FALSE(line.empty());

        EXPECT_EQ(line[0] == '1', row.saved) << line.substr(1);
        if (!row.saved) {
            EXPECT_EQ(line.substr(1), std::strerror(EACCES));
        }
        EXPECT_EQ(ReadBytes(file), row.saved ? std::string(kMark) + "new content" : "old content");
        const Facts after = FactsOf(file);
        EXPECT_EQ(after.mode, row.mode) << std::oct << after.mode;
        EXPECT_EQ(after.uid, row.uid);
        EXPECT_EQ(after.gid, row.gid);
        if (row.inPlace || !row.saved) {
            EXPECT_EQ(after.inode, before.inode);
        }
        EXPECT_EQ(Names(folder.path()), std::set<std::string>{"file.txt"});
        // No safe copy outlives a save that ended.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(data.path(), ec))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

// A file the user may write in a folder the user may not write (root held
// to file permissions as any user) is written in place: while the new text
// is written, the old one is kept whole in the program's own data folder
// (0600), with a record naming the file, and both go once the save is done.
// A new file in such a folder cannot be made, and the save says so.
TEST(TextFileKeepsTest, AFileInAFolderTheUserMayNotWriteIsWrittenInPlace)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        TempFolder folder;
        const auto file = folder.file("notes.txt");
        const std::string old = std::string(100000, 'o') + "\nold end";
        MakeFile(file, old, 0640, ::geteuid(), ::getegid());
        const Facts before = FactsOf(file);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
        std::set<std::string> keptMeanwhile;
        std::string copyMeanwhile, recordMeanwhile;
        mode_t copyMode = 0;
        std::string error;
        bool saved = false;
        {
            const FilePermissionsHold hold;
            saved = TextFile::Save(file, [&](const AtomicFile::Put& put) {
                keptMeanwhile = SafeCopyNames();
                for (const std::string& name : keptMeanwhile) {
                    const fs::path path = AtomicFile::SafeCopyFolder() / name;
                    if (name.ends_with(".record")) {
                        recordMeanwhile = ReadBytes(path);
                    } else {
                        copyMeanwhile = ReadBytes(path);
                        copyMode = FactsOf(path).mode;
                    }
                }
                return put("new text");
            }, error, Files(unnamed));
        }
        ASSERT_TRUE(saved) << error;
        EXPECT_EQ(ReadBytes(file), std::string(kMark) + "new text");
        EXPECT_EQ(FactsOf(file).inode, before.inode);
        EXPECT_EQ(Names(folder.path()), std::set<std::string>{"notes.txt"});
        ASSERT_EQ(keptMeanwhile.size(), 2u);
        EXPECT_TRUE(keptMeanwhile.begin()->ends_with("-notes.txt")) << *keptMeanwhile.begin();
        EXPECT_EQ(copyMeanwhile, old);
        EXPECT_EQ(copyMode, 0600u);
        EXPECT_EQ(recordMeanwhile, file.string());
        EXPECT_EQ(SafeCopyNames(), std::set<std::string>{});

        std::string refused;
        {
            const FilePermissionsHold hold;
            EXPECT_FALSE(TextFile::Save(folder.file("new.txt"), "new text", refused, Files(unnamed)));
        }
        EXPECT_EQ(refused, std::strerror(EACCES));
        EXPECT_EQ(Names(folder.path()), std::set<std::string>{"notes.txt"});
        ::chmod(folder.path().c_str(), 0755);
    }
}

} // namespace
