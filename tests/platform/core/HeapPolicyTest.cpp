// The program's heap: freed memory is kept for the next large copy while the
// program is busy and given back once it is quiet; the keeper's rule by rows.

#include "platform/core/HeapPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

TEST(HeapPolicy, KeeperGivesFreedMemoryBackWhenQuietOrKeptTooLong)
{
    const std::size_t enough = HeapPolicy::kKeptBytesAlwaysAllowed;
    struct Row
    {
        const char* name;
        HeapPolicy::Sample previous;
        HeapPolicy::Sample now;
        int busyLooks;
        bool returns;
    };
    const Row rows[] = {
        {"little_kept_while_quiet", {enough - 1, 7}, {enough - 1, 7}, 0, false},
        {"little_kept_past_every_busy_look", {1, 7}, {enough - 1, 9}, 40, false},
        {"much_kept_and_quiet", {400 * kMB, 7}, {400 * kMB, 7}, 0, true},
        {"much_kept_while_large_blocks_go_out", {400 * kMB, 7}, {300 * kMB, 8}, 0, false},
        {"much_kept_one_look_short_of_the_most", {400 * kMB, 7}, {300 * kMB, 8},
         HeapPolicy::kMostBusyLooks - 2, false},
        {"much_kept_through_the_most_busy_looks", {400 * kMB, 7}, {300 * kMB, 8},
         HeapPolicy::kMostBusyLooks - 1, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HeapPolicy::ShouldReturn(row.previous, row.now, row.busyLooks), row.returns) << row.name;
}

// The keeper looks every second while the heap is busy or keeps freed
// memory, and less and less often while it is quiet, so that an idle program
// is not woken every second.
TEST(HeapPolicy, KeeperLooksLessOftenWhileTheHeapIsQuiet)
{
    using std::chrono::milliseconds;
    const std::size_t enough = HeapPolicy::kKeptBytesAlwaysAllowed;
    struct Row
    {
        const char* name;
        milliseconds before;
        HeapPolicy::Sample previous;
        HeapPolicy::Sample now;
        milliseconds next;
    };
    const Row rows[] = {
        {"quiet_after_a_second", milliseconds(1000), {enough - 1, 7}, {0, 7}, milliseconds(2000)},
        {"quiet_again", milliseconds(2000), {0, 7}, {0, 7}, milliseconds(4000)},
        {"quiet_at_the_longest", HeapPolicy::kLongestWait, {0, 7}, {0, 7}, HeapPolicy::kLongestWait},
        {"large_blocks_handed_out", milliseconds(8000), {0, 7}, {0, 8}, milliseconds(1000)},
        {"much_kept", milliseconds(4000), {enough, 7}, {enough, 7}, milliseconds(1000)},
        {"much_kept_and_busy", milliseconds(1000), {enough, 7}, {enough, 9}, milliseconds(1000)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HeapPolicy::NextWait(row.before, row.previous, row.now), row.next) << row.name;
    EXPECT_EQ(HeapPolicy::kShortestWait, milliseconds(1000));
}

// Writes every page of a fresh block of `bytes` and frees it; the block is
// seen by the optimiser as used, so the pair is not taken out.
void TouchAndFree(std::size_t bytes)
{
    std::unique_ptr<char[]> block(new char[bytes]);
    std::memset(block.get(), 1, bytes);
    volatile char sink = block[bytes / 2];
    (void)sink;
}

TEST(HeapPolicy, FreedLargeBlockIsKeptUntilGivenBack)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    HeapPolicy::ReturnFreeMemory();
    TouchAndFree(64 * kMB);
    // Kept for the next copy of a large text...
    EXPECT_GE(HeapPolicy::KeptBytes(), 64 * kMB);
    // ...until the keeper (or anyone) gives it back.
    HeapPolicy::ReturnFreeMemory();
    EXPECT_LT(HeapPolicy::KeptBytes(), HeapPolicy::kKeptBytesAlwaysAllowed);
}

// The flags ("hg": huge pages asked for) of the mapping that holds `at`,
// from /proc/self/smaps; empty when no mapping holds it.
std::string MappingFlags(const void* at)
{
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}

TEST(HeapPolicy, LargeBlocksAloneLieOnHugePages)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    std::unique_ptr<char[]> large(new char[16 * kMB]);
    std::unique_ptr<char[]> small(new char[4096]);
    std::memset(large.get(), 1, 16 * kMB);
    std::memset(small.get(), 1, 4096);
    const std::string largeFlags = MappingFlags(large.get() + 8 * kMB);
    const std::string smallFlags = MappingFlags(small.get());
    ASSERT_FALSE(largeFlags.empty());
    ASSERT_FALSE(smallFlags.empty());
    // A copy of a large text is written to fresh memory, many times faster in
    // huge pages; the small blocks each key uses stay on usual pages.
    EXPECT_NE(largeFlags.find(" hg "), std::string::npos) << largeFlags;
    EXPECT_EQ(smallFlags.find(" hg "), std::string::npos) << smallFlags;
}

TEST(HeapPolicy, BulkWorkPutsSmallBlocksOnHugePagesUntilItEnds)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    std::unique_ptr<char[]> during;
    {
        const HeapPolicy::BulkWork bulk;
        {
            // Nested, as a resize inside a switch of documents is.
            const HeapPolicy::BulkWork inner;
        }
        during.reset(new char[4096]);
    }
    std::unique_ptr<char[]> after(new char[4096]);
    std::memset(during.get(), 1, 4096);
    std::memset(after.get(), 1, 4096);
    const std::string duringFlags = MappingFlags(during.get());
    const std::string afterFlags = MappingFlags(after.get());
    ASSERT_FALSE(duringFlags.empty());
    ASSERT_FALSE(afterFlags.empty());
    EXPECT_NE(duringFlags.find(" hg "), std::string::npos) << duringFlags;
    EXPECT_EQ(afterFlags.find(" hg "), std::string::npos) << afterFlags;
}

} // namespace
