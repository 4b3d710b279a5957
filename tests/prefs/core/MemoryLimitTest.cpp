// The settings file and the texts' own files read under a memory limit: a
// file that cannot be read for want of memory is no damage, and no text is
// lost for it. The limit is this test program's: its operator new fails as
// it does under a limit on the process's memory (ulimit -v), which a
// sanitized build cannot be run under.

#include "PrefsTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The largest single allocation that succeeds; no limit by default.
std::atomic<std::size_t> largestAllocation{static_cast<std::size_t>(-1)};

void* Allocate(std::size_t bytes)
{
    if (bytes > largestAllocation)
        throw std::bad_alloc();
    if (void* block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}

// A memory limit while it lives.
class MemoryLimit
{
public:
    explicit MemoryLimit(std::size_t bytes) { largestAllocation = bytes; }
    ~MemoryLimit() { largestAllocation = static_cast<std::size_t>(-1); }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;
};

} // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& nothrow) noexcept
{
    return operator new(bytes, nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

using namespace PrefsTest;

namespace {

constexpr std::uint64_t kSmallLimit = 64 * 1024;
constexpr std::size_t kMemory = 1 << 20;

class UnderAMemoryLimit : public PrefsCore
{
protected:
    void RestartLimited()
    {
        Restart();
        Prefs().SetSizeLimit(kSmallLimit);
    }

    std::vector<fs::path> TextFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("com.korvia.Sivlo.text-"))
                files.push_back(entry.path());
        return files;
    }

    // A session whose window 1 keeps a text of `bytes` in a file of its own.
    fs::path SaveWithATextsFile(std::size_t bytes)
    {
        Prefs().SetSizeLimit(kSmallLimit);
        Globals::SetDefaultPreferences(Desktop());
        SavedSession open;
        open.windows.resize(2);
        open.windows[0].MainWDLastTextModified = "zero";
        open.windows[1].MainWDLastTextModified = std::string(bytes, 'm');
        open.windows[1].MainWDTitle = "Sivlo 1";
        open.order = {"Sivlo 1", "Sivlo"};
        EXPECT_TRUE(Globals::SavePreferences(Prefs(), open).ok);
        EXPECT_EQ(TextFiles().size(), 1u);
        return TextFiles().empty() ? fs::path() : TextFiles()[0];
    }
};

} // namespace

// The text's file is larger than the memory left: its window opens empty,
// the file is kept aside and the user told where; no save removes it.
TEST_F(UnderAMemoryLimit, ATextsFileTooLargeForTheMemoryIsKeptAside)
{
    const fs::path textFile = SaveWithATextsFile(2 * kMemory);
    ASSERT_FALSE(textFile.empty());
    // Within what a session restores: only the memory stops it.
    Restart();
    Prefs().SetSizeLimit(4 * kMemory);
    Globals::LoadReport report;
    {
        const MemoryLimit limit(kMemory);
        report = Globals::LoadPreferences(Prefs(), Desktop());
    }
    ASSERT_EQ(report.session.windows.size(), 2u);
    EXPECT_TRUE(report.session.windows[0].MainWDLastTextModified == "zero");
    EXPECT_TRUE(report.session.windows[1].MainWDLastTextModified.empty());
    EXPECT_EQ(report.session.warning, "The text of the window \"Sivlo 1\" could not be read back (" + textFile.string()
                                          + ": Cannot allocate memory): the window opens empty, and the file is "
                                            "kept as " + textFile.string() + ".bad.");
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
    EXPECT_EQ(ReadFile(textFile.string() + ".bad"), std::string(2 * kMemory, 'm'));
}

// The settings file larger than the memory left: no damage. It stays where
// it is, the user is told it could not be read, and it is kept aside when
// the settings are saved, with every text's file it names.
TEST_F(UnderAMemoryLimit, ASettingsFileTooLargeForTheMemoryIsNoDamage)
{
    const fs::path textFile = SaveWithATextsFile(200 * 1024);
    ASSERT_FALSE(textFile.empty());
    const std::string intact = ReadFile(file);
    RestartLimited();
    Globals::PreferencesFileState state;
    {
        const MemoryLimit limit(intact.size() / 2);
        state = Globals::ExaminePreferencesFile(Prefs());
    }
    EXPECT_FALSE(state.firstRun);
    EXPECT_NE(state.warning.find("could not be read (Cannot allocate memory)"), std::string::npos) << state.warning;
    EXPECT_EQ(state.warning.find("damaged"), std::string::npos) << state.warning;
    EXPECT_EQ(ReadFile(file), intact);
    const Globals::LoadReport report = Globals::LoadPreferences(Prefs(), Desktop());
    ASSERT_TRUE(Globals::SavePreferences(Prefs(), report.session).ok);
    EXPECT_EQ(ReadFile(file.string() + ".bad"), intact);
    EXPECT_EQ(ReadFile(textFile), std::string(200 * 1024, 'm'));
}
