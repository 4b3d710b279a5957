#include "platform/core/CFPreferencesMBS.h"

#include "FilePermissionsHold.h"

#include "platform/core/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string& app = CFPreferencesMBS::kCurrentApplication;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class PreferencesStore : public ::testing::Test
{
protected:
    // Each test starts with an empty settings folder, whatever the tests
    // before it in this process left there.
    void SetUp() override
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    fs::path folder = fs::path(std::getenv("XDG_CONFIG_HOME"));
    fs::path file = folder / "com.korvia.Sivlo.plist";
};

} // namespace

TEST(TestIsolation, HomeIsTemporary)
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("sivlo-test."), std::string::npos);
}

TEST_F(PreferencesStore, DomainFileIsNamedAfterTheApplicationInTheConfigFolder)
{
    EXPECT_EQ(CFPreferencesMBS::DefaultFolder(), folder);
    EXPECT_EQ(CFPreferencesMBS().DomainFile(app), file);
}

TEST_F(PreferencesStore, EveryKindSurvivesASaveAndAFreshRead)
{
    struct Row
    {
        const char* key;
        PrefRef value;
    };
    const Row rows[] = {
        {"text_with_line_ends", PrefValue::MakeString("one\rtwo\r\nthree\nfour")},
        {"text_with_nul", PrefValue::MakeString(std::string("a\0b", 3))},
        {"text_with_emoji", PrefValue::MakeString("caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA6")},
        {"control_characters", PrefValue::MakeString("\x01\x02\t\x1b")},
        {"empty_text", PrefValue::MakeString("")},
        {"long_text", PrefValue::MakeString(std::string(100000, 'x') + "\xC3\xA9")},
        {"negative", PrefValue::MakeInteger(-1)},
        {"int32_min", PrefValue::MakeInteger(-2147483648LL)},
        {"big", PrefValue::MakeInteger(4294967296LL)},
        {"zero", PrefValue::MakeInteger(0)},
        {"real", PrefValue::MakeReal(-0.1)},
        {"true", PrefValue::MakeBoolean(true)},
        {"false", PrefValue::MakeBoolean(false)},
        {"date", PrefValue::MakeDate(819244800.5)},
        {"array_of_strings", PrefValue::MakeArray({PrefValue::MakeString("Sivlo"), PrefValue::MakeString("Sivlo 2")})},
        {"empty_array", PrefValue::MakeArray({})},
        {"array_of_dictionaries",
         PrefValue::MakeArray({PrefValue::MakeDictionary(
             {{"MainWDLeft", PrefValue::MakeInteger(50)},
              {"MainWDLastTextModified", PrefValue::MakeString("x\ry")}})})},
    };
    {
        CFPreferencesMBS prefs;
        for (const Row& row : rows)
            prefs.SetAppValue(row.key, row.value, app);
        ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
    }
    CFPreferencesMBS fresh;
    EXPECT_TRUE(fresh.DomainFileExisted(app));
    for (const Row& row : rows) {
        PrefRef read = fresh.CopyAppValue(row.key, app);
        ASSERT_TRUE(read) << row.key;
        EXPECT_TRUE(*read == *row.value) << row.key;
    }
    EXPECT_EQ(fresh.CopyAppValue("text_with_nul", app)->stringValue().size(), 3u);
}

TEST_F(PreferencesStore, AbsentKeysAreNullAndPresentFalsyValuesAreNot)
{
    CFPreferencesMBS prefs;
    EXPECT_EQ(prefs.CopyAppValue("Missing", app), nullptr);
    prefs.SetAppValue("Zero", PrefValue::MakeInteger(0), app);
    prefs.SetAppValue("Empty", PrefValue::MakeString(""), app);
    ASSERT_NE(prefs.CopyAppValue("Zero", app), nullptr);
    ASSERT_NE(prefs.CopyAppValue("Empty", app), nullptr);
    prefs.SetAppValue("Zero", nullptr, app);
    EXPECT_EQ(prefs.CopyAppValue("Zero", app), nullptr);
}

TEST_F(PreferencesStore, KeysAreCaseSensitive)
{
    CFPreferencesMBS prefs;
    prefs.SetAppValue("DateFormat", PrefValue::MakeInteger(2), app);
    EXPECT_EQ(prefs.CopyAppValue("dateformat", app), nullptr);
}

TEST_F(PreferencesStore, ReadsHandOutTheStoredValueWithoutCopyingIt)
{
    CFPreferencesMBS prefs;
    prefs.SetAppValue("Text", PrefValue::MakeString(std::string(1 << 20, 'a')), app);
    EXPECT_EQ(prefs.CopyAppValue("Text", app).get(), prefs.CopyAppValue("Text", app).get());
}

TEST_F(PreferencesStore, AMissingFileGivesAnEmptyDomainAndIsCreatedOnSave)
{
    CFPreferencesMBS prefs;
    EXPECT_FALSE(prefs.DomainFileExisted(app));
    EXPECT_FALSE(fs::exists(file));
    prefs.SetAppValue("PreferencesVersion", PrefValue::MakeInteger(200), app);
    ASSERT_TRUE(prefs.AppSynchronize(app));
    EXPECT_EQ(readFile(file).substr(0, 8), "bplist00");
}

TEST_F(PreferencesStore, ADamagedFileIsKeptAsideAndTheDomainStartsEmpty)
{
    const std::string damaged[] = {
        "",
        "bplist00",
        "bplist00\xd1\x01\x02",
        std::string("bplist00") + std::string(32, '\xff'),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        "garbage that is no property list at all",
    };
    for (const std::string& bytes : damaged) {
        writeFile(file, bytes);
        fs::remove(fs::path(file.string() + ".bad"));
        CFPreferencesMBS prefs;
        EXPECT_EQ(prefs.CopyAppValue("PreferencesVersion", app), nullptr);
        EXPECT_EQ(prefs.KeptAsideFile(app), fs::path(file.string() + ".bad")) << bytes;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readFile(file.string() + ".bad"), bytes);
        EXPECT_NE(prefs.LastError().find(file.string()), std::string::npos);
        // Start-up goes on: the next save writes a sound file again.
        prefs.SetAppValue("PreferencesVersion", PrefValue::MakeInteger(200), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
        EXPECT_EQ(CFPreferencesMBS().CopyAppValue("PreferencesVersion", app)->integerValue(), 200);
        fs::remove(file);
    }
}

// A second damaged file never takes the place of the first one kept aside:
// each goes to a name of its own, whatever already has the names before it.
TEST_F(PreferencesStore, EachDamagedFileIsKeptAsideUnderANameOfItsOwn)
{
    const fs::path bad = file.string() + ".bad";
    // A name taken by a link to nowhere is passed over, and left as it was.
    fs::create_symlink(folder / "nowhere", file.string() + ".bad.2");
    const struct
    {
        const char* bytes;
        fs::path keptAs;
    } rows[] = {
        {"first damaged file", bad},
        {"second damaged file", file.string() + ".bad.1"},
        {"third damaged file", file.string() + ".bad.3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        writeFile(file, row.bytes);
        CFPreferencesMBS prefs;
        EXPECT_EQ(prefs.KeptAsideFile(app), row.keptAs);
        EXPECT_NE(prefs.DamageReport(app).find(row.keptAs.string()), std::string::npos) << prefs.DamageReport(app);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readFile(row.keptAs), row.bytes);
    }
    EXPECT_EQ(readFile(bad), "first damaged file");
    EXPECT_TRUE(fs::is_symlink(file.string() + ".bad.2"));
    EXPECT_FALSE(fs::exists(file.string() + ".bad.2"));
}

// A file that Python's plistlib wrote (five keys, one empty array shared by
// all of them) is a valid settings file: read as it is, nothing kept aside.
TEST_F(PreferencesStore, AFileThatSharesOneArrayUnderManyKeysIsRead)
{
    fs::copy_file(fs::path(SIVLO_TEST_DATA_DIR) / "core" / "corpus" / "five_keys_one_empty_array.bplist", file);
    CFPreferencesMBS prefs;
    EXPECT_TRUE(prefs.DomainFileExisted(app));
    EXPECT_EQ(prefs.DamageReport(app), "");
    EXPECT_TRUE(prefs.KeptAsideFile(app).empty());
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    for (const char* key : {"Recent", "Pinned", "Hidden", "Closed", "Marks"}) {
        const PrefRef value = prefs.CopyAppValue(key, app);
        ASSERT_TRUE(value) << key;
        EXPECT_EQ(value->kind(), PrefValue::Kind::Array) << key;
        EXPECT_TRUE(value->arrayValue().empty()) << key;
    }
}

TEST_F(PreferencesStore, TheFirstReadRemovesTheTemporaryFilesOfKilledSaves)
{
    {
        CFPreferencesMBS prefs;
        prefs.SetAppValue("Kept", PrefValue::MakeInteger(1), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
    }
    struct Row
    {
        const char* name;
        bool removed;
    };
    const Row rows[] = {
        {".com.korvia.Sivlo.plist.tmp-k3v9x0ab", true},
        {".com.korvia.Sivlo.plist.tmp-00000000", true},
        {".com.korvia.Sivlo.plist.tmp-busy0123", false}, // a save is writing it: locked below
        {".com.korvia.Sivlo.plist.tmp-abc", false},      // not a name a save makes
        {".com.korvia.Sivlo.plist.tmp-ABCDEFGH", false},
        {".com.korvia.Sivlo.plist.tmp-abcdefghi", false},
        {".other.plist.tmp-abcdefgh", false},             // another file's
        {"com.korvia.Sivlo.plist.tmp-abcdefgh", false},
    };
    for (const Row& row : rows)
        writeFile(folder / row.name, "half a settings file");
    // A link with a temporary file's name is never followed nor removed,
    // and neither is a folder.
    const fs::path elsewhere = folder / "elsewhere";
    writeFile(elsewhere, "kept");
    fs::create_symlink(elsewhere, folder / ".com.korvia.Sivlo.plist.tmp-linklink");
    fs::create_directory(folder / ".com.korvia.Sivlo.plist.tmp-folderab");
    const int busy = ::open((folder / ".com.korvia.Sivlo.plist.tmp-busy0123").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX | LOCK_NB), 0);

    CFPreferencesMBS prefs;
    EXPECT_EQ(prefs.CopyAppValue("Kept", app)->integerValue(), 1);
    for (const Row& row : rows)
        EXPECT_EQ(fs::exists(folder / row.name), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_symlink(folder / ".com.korvia.Sivlo.plist.tmp-linklink"));
    EXPECT_EQ(readFile(elsewhere), "kept");
    EXPECT_TRUE(fs::is_directory(folder / ".com.korvia.Sivlo.plist.tmp-folderab"));

    // Once its save has ended, the next start removes it too.
    ::close(busy);
    CFPreferencesMBS next;
    EXPECT_TRUE(next.DomainFileExisted(app));
    EXPECT_FALSE(fs::exists(folder / ".com.korvia.Sivlo.plist.tmp-busy0123"));
    for (const Row& row : rows)
        fs::remove(folder / row.name);
    fs::remove(folder / ".com.korvia.Sivlo.plist.tmp-linklink");
    fs::remove(folder / ".com.korvia.Sivlo.plist.tmp-folderab");
    fs::remove(elsewhere);
}

TEST_F(PreferencesStore, AWriteLeavesNoTemporaryFileAndHoldsItsOwnAgainstTheCleanUp)
{
    // Where the file system has files without a name, the write's file has
    // none until it is whole; elsewhere it has a temporary name from the
    // start. Either way, a start-up in another process leaves it alone.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        CFPreferencesMBS prefs;
        std::size_t temporariesDuringWrite = 0;
        std::size_t removedDuringWrite = 0;
        // At the moment the bytes are handed over, the write's file exists
        // and holds the lock.
        prefs.SetWriter([&](const fs::path& path, std::string_view bytes, std::string& error) {
            return AtomicFile::Write(path, [&](const AtomicFile::Put& put) {
                for (const auto& entry : fs::directory_iterator(folder))
                    temporariesDuringWrite += entry.path().filename().string().rfind(".com.korvia.Sivlo.plist.tmp-", 0) == 0;
                removedDuringWrite = AtomicFile::RemoveStaleTemporaries(path);
                return put(bytes);
            }, error, [&](AtomicFile::Step step) {
                return step == AtomicFile::Step::CreateUnnamed && !unnamed ? EOPNOTSUPP : 0;
            });
        });
        prefs.SetAppValue("A", PrefValue::MakeInteger(unnamed ? 1 : 2), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
        EXPECT_EQ(temporariesDuringWrite, unnamed ? 0u : 1u);
        EXPECT_EQ(removedDuringWrite, 0u);
        EXPECT_EQ(CFPreferencesMBS().CopyAppValue("A", app)->integerValue(), unnamed ? 1 : 2);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".com.korvia.Sivlo.plist.tmp-", 0), 0u) << entry.path();
    }
}

TEST_F(PreferencesStore, ATopLevelThatIsNoDictionaryIsDamage)
{
    // An array holding one integer, written by hand.
    const std::string bytes = std::string("bplist00\xa1\x01\x10\x05\x08\x0a", 12) + std::string(6, '\0')
                              + std::string("\x01\x01", 2) + std::string(7, '\0') + "\x02" + std::string(8, '\0')
                              + std::string(7, '\0') + "\x0a";
    writeFile(file, bytes);
    CFPreferencesMBS prefs;
    EXPECT_FALSE(prefs.KeptAsideFile(app).empty());
}

TEST_F(PreferencesStore, AHandEditedXmlFileIsRead)
{
    writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<plist version=\"1.0\"><dict>"
                    "<key>MainWDTextSize</key><integer>13</integer>"
                    "<key>SoundEffects</key><false/>"
                    "<key>MainWDTitle</key><string>Sivlo &#8230;</string>"
                    "</dict></plist>");
    CFPreferencesMBS prefs;
    EXPECT_EQ(prefs.CopyAppValue("MainWDTextSize", app)->integerValue(), 13);
    EXPECT_FALSE(prefs.CopyAppValue("SoundEffects", app)->booleanValue());
    EXPECT_EQ(prefs.CopyAppValue("MainWDTitle", app)->stringValue(), "Sivlo \xE2\x80\xA6");
}

TEST_F(PreferencesStore, AFailedWriteIsReportedAndKeepsThePreviousFile)
{
    {
        CFPreferencesMBS prefs;
        prefs.SetAppValue("Kept", PrefValue::MakeInteger(1), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
    }
    const std::string before = readFile(file);
    // A folder where the domain file should be makes the rename fail, even as root.
    const fs::path blocked = folder / "blocked";
    CFPreferencesMBS prefs(blocked);
    prefs.SetAppValue("Kept", PrefValue::MakeInteger(2), app);
    fs::create_directories(blocked / "com.korvia.Sivlo.plist");
    EXPECT_FALSE(prefs.AppSynchronize(app));
    EXPECT_NE(prefs.LastError().find("com.korvia.Sivlo.plist"), std::string::npos);
    EXPECT_EQ(readFile(file), before);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(blocked))
        EXPECT_EQ(entry.path().filename(), "com.korvia.Sivlo.plist");
}

// The reader takes files up to a limit (1 GB; tests lower it): a larger file
// is kept aside as damaged, so no write makes one. The file there stays.
TEST_F(PreferencesStore, NoWriteMakesAFileLargerThanTheReaderTakes)
{
    EXPECT_EQ(CFPreferencesMBS().SizeLimit(), std::uint64_t(1) << 30);
    {
        CFPreferencesMBS prefs;
        prefs.SetSizeLimit(4096);
        prefs.SetAppValue("Kept", PrefValue::MakeString(std::string(3000, 'k')), app);
        EXPECT_GE(prefs.FileSizeBound(app), 3000u);
        ASSERT_TRUE(prefs.AppSynchronize(app));
        EXPECT_LE(fs::file_size(file), 4096u);
        EXPECT_GE(prefs.FileSizeBound(app), fs::file_size(file));
        // Past the limit once the text is UTF-16.
        prefs.SetAppValue("Kept", PrefValue::MakeString(std::string(3000, 'k') + "\xC3\xA9"), app);
        EXPECT_GT(prefs.FileSizeBound(app), 4096u);
        EXPECT_FALSE(prefs.AppSynchronize(app));
        EXPECT_NE(prefs.LastError().find("more than the 4096 bytes that are read back"), std::string::npos)
            << prefs.LastError();
    }
    EXPECT_EQ(CFPreferencesMBS().CopyAppValue("Kept", app)->stringValue(), std::string(3000, 'k'));
    // A file past a reader's limit is damage to that reader.
    CFPreferencesMBS small;
    small.SetSizeLimit(1024);
    EXPECT_EQ(small.CopyAppValue("Kept", app), nullptr);
    EXPECT_NE(small.DamageReport(app).find("larger than 1024 bytes"), std::string::npos) << small.DamageReport(app);
}

TEST_F(PreferencesStore, AFolderThatCannotBeCreatedIsReported)
{
    writeFile(folder / "plainfile", "x");
    CFPreferencesMBS prefs(folder / "plainfile" / "sub");
    prefs.SetAppValue("A", PrefValue::MakeInteger(1), app);
    EXPECT_FALSE(prefs.AppSynchronize(app));
    EXPECT_FALSE(prefs.LastError().empty());
}

TEST_F(PreferencesStore, TheSharedHandleFollowsTheConfigFolder)
{
    CFPreferencesMBS::ResetShared();
    CFPreferencesMBS::Shared().SetAppValue("MainWDShiftSpaces", PrefValue::MakeInteger(4), app);
    ASSERT_TRUE(CFPreferencesMBS::Shared().AppSynchronize(app));
    EXPECT_TRUE(fs::exists(file));
    CFPreferencesMBS::ResetShared();
    EXPECT_EQ(CFPreferencesMBS::Shared().CopyAppValue("MainWDShiftSpaces", app)->integerValue(), 4);
}

TEST(PrefValueConversions, LenientReadersTakeWhatFits)
{
    EXPECT_EQ(PrefValue::MakeReal(12.9)->toInteger(), 12);
    EXPECT_EQ(PrefValue::MakeBoolean(true)->toInteger(), 1);
    EXPECT_EQ(PrefValue::MakeString("12")->toInteger(), std::nullopt);
    EXPECT_EQ(PrefValue::MakeReal(1e300)->toInteger(), std::nullopt);
    EXPECT_EQ(PrefValue::MakeInteger(0)->toBoolean(), false);
    EXPECT_EQ(PrefValue::MakeString("true")->toBoolean(), std::nullopt);
    EXPECT_EQ(PrefValue::MakeInteger(3)->toReal(), 3.0);
}

// Once the program has been off the session bus, another start of it may
// have written the file: this handle writes only over the file it last read
// or wrote itself, and keeps a newer one.
namespace {

// The files a domain names beside its file: the strings under "Files".
std::set<std::string> FilesNamed(const PrefValue::Dictionary& values)
{
    std::set<std::string> named;
    if (const auto it = values.find("Files"); it != values.end() && it->second->kind() == PrefValue::Kind::Array)
        for (const PrefRef& name : it->second->arrayValue())
            named.insert(name->stringValue());
    return named;
}

PrefRef Names(std::initializer_list<const char*> names)
{
    PrefValue::Array items;
    for (const char* name : names)
        items.push_back(PrefValue::MakeString(name));
    return PrefValue::MakeArray(std::move(items));
}

} // namespace

// Another process of the program (a start on another session bus, sharing
// the user's folders) may write the file after this handle read it: a write
// then takes that file in rather than writing over it. A key this handle has
// not changed since it read or wrote the file takes the newer value (or goes
// with it); a key it changed keeps its own. With no newer file, or the file
// removed meanwhile, the write is this handle's alone.
TEST_F(PreferencesStore, AFileWrittenElsewhereSinceIsTakenInKeyByKey)
{
    enum class Elsewhere { Nothing, Written, Removed };
    struct Row
    {
        const char* name;
        bool fileAtFirstRead;
        bool ownWriteFirst;
        Elsewhere elsewhere;
    } rows[] = {
        {"own_file", true, true, Elsewhere::Nothing},
        {"written_elsewhere_after_an_own_write", true, true, Elsewhere::Written},
        {"written_elsewhere_after_the_read", true, false, Elsewhere::Written},
        {"none_at_the_read_then_written_elsewhere", false, false, Elsewhere::Written},
        {"none_at_the_read_and_none_now", false, false, Elsewhere::Nothing},
        {"removed_elsewhere", true, true, Elsewhere::Removed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        if (row.fileAtFirstRead) {
            CFPreferencesMBS first;
            for (const char* key : {"Changed", "Unchanged", "GoneThere", "ChangedHere"})
                first.SetAppValue(key, PrefValue::MakeString("first"), app);
            ASSERT_TRUE(first.AppSynchronize(app));
        }
        CFPreferencesMBS prefs;
        prefs.SetAppValue("Mine", PrefValue::MakeString("own"), app);
        if (row.ownWriteFirst) {
            ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
        }
        if (row.elsewhere == Elsewhere::Written) {
            CFPreferencesMBS other;
            other.SetAppValue("Changed", PrefValue::MakeString("newer"), app);
            other.SetAppValue("ChangedHere", PrefValue::MakeString("newer"), app);
            other.SetAppValue("Theirs", PrefValue::MakeString("newer"), app);
            other.SetAppValue("GoneThere", nullptr, app);
            ASSERT_TRUE(other.AppSynchronize(app));
        }
        if (row.elsewhere == Elsewhere::Removed)
            fs::remove(file);
        prefs.SetAppValue("ChangedHere", PrefValue::MakeString("own again"), app);
        ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
        CFPreferencesMBS next;
        auto value = [&](const char* key) {
            const PrefRef v = next.CopyAppValue(key, app);
            return v ? v->stringValue() : std::string("(none)");
        };
        const bool newer = row.elsewhere == Elsewhere::Written;
        const bool first = row.fileAtFirstRead;
        EXPECT_EQ(value("Mine"), "own");
        EXPECT_EQ(value("ChangedHere"), "own again");
        EXPECT_EQ(value("Changed"), newer ? "newer" : first ? "first" : "(none)");
        EXPECT_EQ(value("Unchanged"), first ? "first" : "(none)");
        EXPECT_EQ(value("GoneThere"), newer || !first ? "(none)" : "first");
        EXPECT_EQ(value("Theirs"), newer ? "newer" : "(none)");
        // Written once more: nothing newer now, and nothing changes.
        ASSERT_TRUE(prefs.AppSynchronize(app));
        EXPECT_EQ(CFPreferencesMBS().CopyAppValue("Changed", app) != nullptr, newer || first);
    }
}

// The owner settles its own keys: it is given this handle's values, those it
// last read or wrote, and the newer file's; what it leaves is written.
TEST_F(PreferencesStore, TheOwnerSettlesItsOwnKeysOfANewerFile)
{
    {
        CFPreferencesMBS first;
        first.SetAppValue("List", Names({"a"}), app);
        ASSERT_TRUE(first.AppSynchronize(app));
    }
    CFPreferencesMBS prefs;
    prefs.SetMerge(app, [](PrefValue::Dictionary& merged, const PrefValue::Dictionary& ours,
                           const PrefValue::Dictionary& base, const PrefValue::Dictionary& theirs,
                           PrefValue::Dictionary& kept, bool theirsFirst) {
        // Both lists, each item once.
        std::set<std::string> all;
        for (const PrefValue::Dictionary* values : {&ours, &base, &theirs})
            for (const PrefRef& item : values->at("List")->arrayValue())
                all.insert(item->stringValue());
        PrefValue::Array items;
        for (const std::string& item : all)
            items.push_back(PrefValue::MakeString(item));
        if (theirsFirst)
            items.push_back(PrefValue::MakeString("theirs first"));
        merged["List"] = PrefValue::MakeArray(std::move(items));
        kept["Merged"] = PrefValue::MakeBoolean(true);
    });
    prefs.SetAppValue("List", Names({"a", "mine"}), app);
    {
        CFPreferencesMBS other;
        other.SetAppValue("List", Names({"a", "theirs"}), app);
        ASSERT_TRUE(other.AppSynchronize(app));
    }
    std::optional<CFPreferencesMBS::Newer> newer;
    std::string error;
    ASSERT_TRUE(prefs.NewerFile(app, newer, error)) << error;
    ASSERT_TRUE(newer);
    EXPECT_EQ(*newer->theirs.at("List"), *Names({"a", "theirs"}));
    EXPECT_EQ(*newer->base.at("List"), *Names({"a"}));
    prefs.KeepNewerFile();
    ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
    EXPECT_EQ(*CFPreferencesMBS().CopyAppValue("List", app), *Names({"a", "mine", "theirs", "theirs first"}));
    // Kept by the owner, never written.
    ASSERT_TRUE(prefs.CopyKeptValue("Merged", app));
    EXPECT_EQ(CFPreferencesMBS().CopyAppValue("Merged", app), nullptr);
    // Written: nothing newer any more.
    ASSERT_TRUE(prefs.NewerFile(app, newer, error));
    EXPECT_FALSE(newer);
}

// A newer file that cannot be read is never written over: the write fails
// and says why. A damaged one is kept aside, as at a start.
TEST_F(PreferencesStore, ANewerFileThatCannotBeReadStaysAndADamagedOneIsKeptAside)
{
    {
        CFPreferencesMBS first;
        first.SetAppValue("Key", PrefValue::MakeString("first"), app);
        ASSERT_TRUE(first.AppSynchronize(app));
    }
    CFPreferencesMBS prefs;
    prefs.SetAppValue("Key", PrefValue::MakeString("own"), app);
    writeFile(file, "written elsewhere, and damaged");
    ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
    EXPECT_EQ(readFile(file.string() + ".bad"), "written elsewhere, and damaged");
    EXPECT_EQ(CFPreferencesMBS().CopyAppValue("Key", app)->stringValue(), "own");

    {
        CFPreferencesMBS other;
        other.SetAppValue("Key", PrefValue::MakeString("newer"), app);
        ASSERT_TRUE(other.AppSynchronize(app));
    }
    const std::string newer = readFile(file);
    fs::permissions(file, fs::perms::none);
    {
        const FilePermissionsHold hold;
        EXPECT_FALSE(prefs.AppSynchronize(app));
    }
    EXPECT_NE(prefs.LastError().find("could not be read (Permission denied)"), std::string::npos)
        << prefs.LastError();
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(file), newer);
}


// A write removes a file beside the domain file only once the file it
// replaced (the one this handle read, or last wrote) named it and the new one
// names it no more: never a file that only a file it could not read named,
// never one it was told to keep, never one outside the folder.
TEST_F(PreferencesStore, AWriteRemovesWhatTheFileItReplacedNamedAndNothingElse)
{
    for (const char* name : {"a", "b", "c", "d", "unnamed"})
        writeFile(folder / name, name);
    writeFile(folder.parent_path() / "outside", "outside");
    {
        CFPreferencesMBS prefs;
        prefs.SetAppValue("Files", Names({"a", "b", "c", "../outside"}), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
    }
    CFPreferencesMBS prefs;
    prefs.SetNamedFiles(app, FilesNamed);
    prefs.SetAppValue("Files", Names({"b", "c", "d"}), app);
    ASSERT_TRUE(prefs.AppSynchronize(app));
    EXPECT_FALSE(fs::exists(folder / "a"));
    for (const char* name : {"b", "c", "d", "unnamed"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::exists(folder.parent_path() / "outside"));
    // Kept: not removed when it is named no more.
    prefs.KeepFile(app, "b");
    prefs.SetAppValue("Files", Names({}), app);
    ASSERT_TRUE(prefs.AppSynchronize(app));
    EXPECT_TRUE(fs::exists(folder / "b"));
    EXPECT_FALSE(fs::exists(folder / "c"));
    EXPECT_FALSE(fs::exists(folder / "d"));
    fs::remove(folder.parent_path() / "outside");

    // A file that could not be read named "b" and "unnamed": neither goes,
    // though the files written after it name neither.
    writeFile(file, "damaged, naming b and unnamed");
    CFPreferencesMBS next;
    next.SetNamedFiles(app, FilesNamed);
    next.SetAppValue("Files", Names({"e"}), app);
    ASSERT_TRUE(next.AppSynchronize(app));
    next.SetAppValue("Files", Names({}), app);
    ASSERT_TRUE(next.AppSynchronize(app));
    EXPECT_TRUE(fs::exists(folder / "b"));
    EXPECT_TRUE(fs::exists(folder / "unnamed"));
}

// The owner's files that no settings file names (a write killed after it
// made them, or one that failed for memory) go at the next write that
// succeeds; those that a settings file kept aside names stay, and so does
// every file after a start that could not read the settings file, or while
// a file kept aside cannot be read.
TEST_F(PreferencesStore, AWriteRemovesTheOwnersFilesThatNoSettingsFileNames)
{
    auto own = [](std::string_view name) { return name.starts_with("own-") && name.size() == 5; };
    auto namesIn = [](std::string_view bytes) {
        std::set<std::string> found;
        for (std::size_t at = bytes.find("own-"); at != std::string_view::npos; at = bytes.find("own-", at + 1))
            if (at + 5 <= bytes.size())
                found.emplace(bytes.substr(at, 5));
        return found;
    };
    auto prepare = [&] {
        fs::remove_all(folder);
        for (const char* name : {"own-a", "own-b", "own-c", "own-d", "other"})
            writeFile(folder / name, name);
        CFPreferencesMBS first;
        first.SetAppValue("Files", Names({"own-a"}), app);
        ASSERT_TRUE(first.AppSynchronize(app));
        // Kept aside earlier, naming own-b among damaged bytes.
        writeFile(file.string() + ".bad", std::string("bplist00 damaged, naming own-b, cut"));
    };
    auto present = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };

    prepare();
    {
        CFPreferencesMBS prefs;
        prefs.SetNamedFiles(app, FilesNamed, own, namesIn);
        prefs.SetAppValue("Files", Names({"own-a", "own-d"}), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
        EXPECT_EQ(present(), (std::set<std::string>{"com.korvia.Sivlo.plist", "com.korvia.Sivlo.plist.bad", "other",
                                                    "own-a", "own-b", "own-d"}));
        // A failed write removes nothing.
        writeFile(folder / "own-e", "made meanwhile");
        prefs.SetWriter([](const fs::path&, std::string_view, std::string& error) {
            error = "No space left on device";
            return false;
        });
        EXPECT_FALSE(prefs.AppSynchronize(app));
        EXPECT_TRUE(fs::exists(folder / "own-e"));
    }

    // A file kept aside that cannot be read may name any of them.
    prepare();
    fs::permissions(file.string() + ".bad", fs::perms::none);
    {
        CFPreferencesMBS prefs;
        prefs.SetNamedFiles(app, FilesNamed, own, namesIn);
        const FilePermissionsHold hold;
        ASSERT_TRUE(prefs.AppSynchronize(app));
    }
    EXPECT_TRUE(fs::exists(folder / "own-c"));

    // After a start that found the settings file damaged: nothing goes.
    prepare();
    writeFile(file, "damaged, naming own-c perhaps");
    {
        CFPreferencesMBS prefs;
        prefs.SetNamedFiles(app, FilesNamed, own, namesIn);
        ASSERT_FALSE(prefs.DamageReport(app).empty());
        ASSERT_TRUE(prefs.AppSynchronize(app));
    }
    EXPECT_TRUE(fs::exists(folder / "own-c"));
    EXPECT_TRUE(fs::exists(folder / "own-d"));
}

// A settings file that cannot be read is no damage: it stays where it is,
// the domain starts empty, and it is kept aside when the domain is written;
// a write that fails puts it back, for the next start to try again.
TEST_F(PreferencesStore, AFileThatCannotBeReadStaysUntilTheNextWriteKeepsItAside)
{
    const fs::path aside = file.string() + ".bad";
    {
        CFPreferencesMBS prefs;
        prefs.SetAppValue("Kept", PrefValue::MakeInteger(1), app);
        ASSERT_TRUE(prefs.AppSynchronize(app));
    }
    const std::string before = readFile(file);
    fs::permissions(file, fs::perms::none);
    {
        CFPreferencesMBS prefs;
        {
            const FilePermissionsHold hold;
            EXPECT_EQ(prefs.CopyAppValue("Kept", app), nullptr);
        }
        EXPECT_TRUE(prefs.DomainFileExisted(app));
        EXPECT_NE(prefs.DamageReport(app).find("could not be read (Permission denied)"), std::string::npos)
            << prefs.DamageReport(app);
        EXPECT_EQ(prefs.DamageReport(app).find("damaged"), std::string::npos) << prefs.DamageReport(app);
        EXPECT_TRUE(prefs.KeptAsideFile(app).empty());
        EXPECT_TRUE(fs::exists(file));
        EXPECT_FALSE(fs::exists(aside));

        prefs.SetWriter([](const fs::path&, std::string_view, std::string& error) {
            error = "No space left on device";
            return false;
        });
        prefs.SetAppValue("New", PrefValue::MakeInteger(2), app);
        EXPECT_FALSE(prefs.AppSynchronize(app));
        EXPECT_EQ(readFile(file), before);
        EXPECT_FALSE(fs::exists(aside));

        prefs.SetWriter(nullptr);
        ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
        EXPECT_EQ(prefs.KeptAsideFile(app), aside);
        EXPECT_EQ(readFile(aside), before);
        EXPECT_EQ(CFPreferencesMBS().CopyAppValue("New", app)->integerValue(), 2);
        // Kept aside once: the next write goes on as any.
        ASSERT_TRUE(prefs.AppSynchronize(app));
        EXPECT_FALSE(fs::exists(file.string() + ".bad.1"));
    }
}

// The settings file holds every window's text: the user's alone whatever the
// umask and the mode an older file had, in folders made for it 0700.
TEST_F(PreferencesStore, TheFileIsTheUsersAloneInFoldersMadeForIt)
{
    const mode_t umaskBefore = ::umask(0);
    const fs::path made = folder / "made" / "for it";
    writeFile(folder / "older" / "com.korvia.Sivlo.plist", "");
    fs::permissions(folder / "older" / "com.korvia.Sivlo.plist", fs::perms(0666));
    for (const fs::path& where : {made, folder / "older"}) {
        CFPreferencesMBS prefs(where);
        prefs.SetAppValue("Kept", PrefValue::MakeInteger(1), app);
        ASSERT_TRUE(prefs.AppSynchronize(app)) << prefs.LastError();
        EXPECT_EQ(fs::status(where / "com.korvia.Sivlo.plist").permissions(), fs::perms(0600)) << where;
    }
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(made.parent_path()).permissions(), fs::perms(0700));
    ::umask(umaskBefore);
}

// The settings file is the program's own: a write replaces nothing but a
// regular file, and follows a symbolic link only to a file in the same
// folder. Whatever else stands in its place (a link to a FIFO, to a device,
// to a file elsewhere, a FIFO itself) is left as it was, and the write fails
// saying why; a start that finds one keeps it aside as it is (the link
// itself, never what it leads to) and starts afresh.
TEST_F(PreferencesStore, OnlyARegularFileOfItsFolderIsReadOrWritten)
{
    const fs::path outside = fs::path(std::getenv("HOME")) / "outside";
    fs::create_directories(outside);
    const fs::path fifo = outside / "fifo";
    const fs::path elsewhere = outside / "elsewhere.plist";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A device of the test's own where it may make one (root), else the
    // system's, which no user's write can replace anyway.
    fs::path device = outside / "null-device";
    fs::remove(device);
    if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
        device = "/dev/null";
    struct stat deviceBefore{};
    ASSERT_EQ(::stat(device.c_str(), &deviceBefore), 0);
    const fs::path beside = folder / "kept-beside.plist";

    struct Row
    {
        const char* name;
        std::function<void()> put;        // what takes the settings file's place
        fs::path leadsTo;                 // where the write would land
        const char* refusal;              // why the write fails; null: it is written
    };
    const Row rows[] = {
        {"link_to_a_fifo", [&] { fs::create_symlink(fifo, file); }, fifo, "leads out of its folder"},
        {"link_to_a_device", [&] { fs::create_symlink(device, file); }, device, "leads out of its folder"},
        {"fifo_in_its_place", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, file, "not a regular file"},
        {"link_to_a_fifo_beside", [&] {
             ASSERT_EQ(::mkfifo(beside.c_str(), 0600), 0);
             fs::create_symlink("kept-beside.plist", file);
         }, beside, "not a regular file"},
        {"folder_in_its_place", [&] { fs::create_directory(file); }, file, "Is a directory"},
        {"link_out_of_its_folder", [&] { fs::create_symlink(elsewhere, file); }, elsewhere,
         "it is a symbolic link that leads out of its folder"},
        {"relative_link_out", [&] { fs::create_symlink("../outside-too.plist", file); },
         folder.parent_path() / "outside-too.plist", "it is a symbolic link that leads out of its folder"},
        {"link_within_its_folder", [&] { fs::create_symlink("kept-beside.plist", file); }, beside, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const fs::path& p : {file, beside, elsewhere, folder.parent_path() / "outside-too.plist"})
            fs::remove_all(p);
        writeFile(elsewhere, "the user's own file");
        writeFile(folder.parent_path() / "outside-too.plist", "the user's own file");
        if (std::string_view(row.name) == "link_within_its_folder") {
            // Settings written there before, under another name.
            CFPreferencesMBS before;
            before.SetAppValue("Before", PrefValue::MakeInteger(1), app);
            ASSERT_TRUE(before.AppSynchronize(app));
            fs::rename(file, beside);
        }
        CFPreferencesMBS prefs;
        prefs.SetAppValue("Kept", PrefValue::MakeInteger(7), app);
        row.put();
        const fs::file_status linkBefore = fs::symlink_status(file);
        const bool written = prefs.AppSynchronize(app);
        EXPECT_EQ(written, row.refusal == nullptr) << prefs.LastError();
        EXPECT_EQ(fs::symlink_status(file).type(), linkBefore.type());
        if (!row.refusal) {
            EXPECT_TRUE(fs::is_symlink(file));
            CFPreferencesMBS next;
            EXPECT_EQ(next.CopyAppValue("Kept", app)->integerValue(), 7);
            EXPECT_EQ(next.DamageReport(app), "");
            continue;
        }
        EXPECT_NE(prefs.LastError().find(row.refusal), std::string::npos) << prefs.LastError();
        // Nothing written through, nothing replaced.
        EXPECT_EQ(readFile(elsewhere), "the user's own file");
        EXPECT_EQ(readFile(folder.parent_path() / "outside-too.plist"), "the user's own file");
        EXPECT_TRUE(fs::is_fifo(fifo));
        if (std::string_view(row.name) == "link_to_a_fifo_beside") {
            EXPECT_TRUE(fs::is_fifo(beside));
        }
        struct stat deviceAfter{};
        ASSERT_EQ(::stat(device.c_str(), &deviceAfter), 0);
        EXPECT_TRUE(S_ISCHR(deviceAfter.st_mode));
        EXPECT_EQ(deviceAfter.st_ino, deviceBefore.st_ino);

        // The next start keeps it aside as it is and starts afresh; its
        // write then makes a regular file there.
        CFPreferencesMBS next;
        EXPECT_TRUE(next.CopyAppValue("Kept", app) == nullptr);
        EXPECT_NE(next.DamageReport(app).find(row.refusal), std::string::npos) << next.DamageReport(app);
        EXPECT_EQ(fs::symlink_status(file.string() + ".bad").type(), linkBefore.type());
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        next.SetAppValue("Kept", PrefValue::MakeInteger(8), app);
        EXPECT_TRUE(next.AppSynchronize(app)) << next.LastError();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        fs::remove_all(file.string() + ".bad");
    }
    EXPECT_EQ(readFile(elsewhere), "the user's own file");
    fs::remove_all(outside);
}
