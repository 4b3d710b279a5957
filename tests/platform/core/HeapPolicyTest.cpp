// The program's heap, as the kernel holds it: which blocks lie on huge pages
// (AnonHugePages of their mappings in /proc/self/smaps), what stays resident,
// and how often the keeper wakes; and the keeper's rule by rows.

#include "platform/core/HeapPolicy.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;
constexpr std::uintptr_t kHugePage = 2 * kMB;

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
        {"much_kept_one_look_short_of_the_most", {400 * kMB, 7}, {300 * kMB, 8, 100 * kMB},
         HeapPolicy::kMostBusyLooks - 2, false},
        {"much_kept_through_the_most_busy_looks", {400 * kMB, 7}, {300 * kMB, 8, 100 * kMB},
         HeapPolicy::kMostBusyLooks - 1, true},
        {"a_copy_kept_through_busy_looks_for_the_next_copy", {10 * kMB, 7}, {10 * kMB, 8, 40 * kMB},
         HeapPolicy::kMostBusyLooks + 20, false},
        {"a_copy_kept_and_quiet", {10 * kMB, 8}, {10 * kMB, 8, 40 * kMB}, 3, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HeapPolicy::ShouldReturn(row.previous, row.now, row.busyLooks), row.returns) << row.name;
}

// A mapping of the process, as /proc/self/smaps tells it.
struct Mapping
{
    std::uintptr_t from = 0, to = 0;
    long residentKb = 0;
    long hugeKb = 0; // AnonHugePages
};

std::vector<Mapping> Mappings()
{
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            mappings.push_back({from, to});
            continue;
        }
        if (mappings.empty())
            continue;
        if (line.rfind("Rss:", 0) == 0)
            mappings.back().residentKb = std::stol(line.substr(4));
        else if (line.rfind("AnonHugePages:", 0) == 0)
            mappings.back().hugeKb = std::stol(line.substr(14));
    }
    return mappings;
}

// The mappings that hold any of `blocks`, each once.
std::vector<Mapping> MappingsHolding(const std::vector<const void*>& blocks)
{
    std::map<std::uintptr_t, Mapping> holding;
    const std::vector<Mapping> all = Mappings();
    for (const void* block : blocks) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        for (const Mapping& m : all)
            if (m.from <= at && at < m.to)
                holding[m.from] = m;
    }
    std::vector<Mapping> found;
    for (const auto& [from, m] : holding)
        found.push_back(m);
    return found;
}

long HugeKb(const std::vector<Mapping>& mappings)
{
    long sum = 0;
    for (const Mapping& m : mappings)
        sum += m.hugeKb;
    return sum;
}

long ResidentKb(const std::vector<Mapping>& mappings)
{
    long sum = 0;
    for (const Mapping& m : mappings)
        sum += m.residentKb;
    return sum;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Asks the kernel to put every whole huge page's span of `m` on huge pages
// at once, as a kernel set to transparent huge pages "always" does by itself
// (its khugepaged) to memory not advised against them.
void CollapseAsAlwaysWould(const Mapping& m)
{
    for (std::uintptr_t at = (m.from + kHugePage - 1) & ~(kHugePage - 1); at + kHugePage <= m.to; at += kHugePage)
        madvise(reinterpret_cast<void*>(at), kHugePage, MADV_COLLAPSE);
}

// A fresh mapping of `advice` (0: none) written whole, and its huge pages in
// kB after the kernel was asked to collapse it when `collapse`.
long HugeKbOfAFreshMapping(int advice, bool collapse)
{
    const std::size_t size = 8 * kMB;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 0;
    if (advice)
        madvise(memory, size, advice);
    std::memset(memory, 1, size);
    const auto from = reinterpret_cast<std::uintptr_t>(memory);
    const Mapping whole{from, from + size};
    if (collapse)
        CollapseAsAlwaysWould(whole);
    const long huge = HugeKb(MappingsHolding({memory}));
    munmap(memory, size);
    return huge;
}

// Small blocks of `bytes`, `count` of them, each written: what a small text,
// its lines and its window are made of.
std::vector<std::unique_ptr<char[]>> SmallBlocks(int count, std::size_t bytes)
{
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        blocks.emplace_back(new char[bytes]);
        std::memset(blocks.back().get(), 1, bytes);
    }
    return blocks;
}

std::vector<const void*> Addresses(const std::vector<std::unique_ptr<char[]>>& blocks)
{
    std::vector<const void*> at;
    for (const auto& b : blocks)
        at.push_back(b.get());
    return at;
}

// The small blocks each key uses stay on pages of the usual size, also where
// the kernel would put them on huge ones unless told not to: the keys typed
// right after the kernel samples which pages are in use were up to twice as
// slow on huge pages, and a small text would hold 2 MB pages for a few
// kilobytes.
TEST(HeapPolicy, SmallBlocksStayOnUsualPagesWhereTheKernelWouldMakeThemHuge)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    if (HugeKbOfAFreshMapping(0, true) == 0)
        GTEST_SKIP() << "this kernel does not put memory on huge pages when asked to (MADV_COLLAPSE), which stands in "
                        "for a kernel set to transparent huge pages \"always\"";
    const auto blocks = SmallBlocks(40000, 96);
    const std::vector<const void*> at = Addresses(blocks);
    const std::vector<Mapping> before = MappingsHolding(at);
    ASSERT_FALSE(before.empty());
    for (const Mapping& m : before)
        CollapseAsAlwaysWould(m);
    const std::vector<Mapping> after = MappingsHolding(at);
    EXPECT_EQ(HugeKb(after), 0);
    // Nothing that they do not use became resident.
    EXPECT_LE(ResidentKb(after), ResidentKb(before) + 64);
}

// Whether this machine gives huge pages to memory that asks for them; the
// reason why not, when it does not.
std::string NoHugePagesWhenAsked()
{
    if (HugeKbOfAFreshMapping(MADV_HUGEPAGE, false) > 0)
        return {};
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(enabled, setting);
    return "this machine gives no huge page to memory that asks for one (transparent huge pages: " + setting + ")";
}

// A copy of a large text is written to fresh memory, many times faster in
// huge pages.
TEST(HeapPolicy, LargeBlocksLieOnHugePages)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    if (const std::string why = NoHugePagesWhenAsked(); !why.empty())
        GTEST_SKIP() << why;
    std::unique_ptr<char[]> large(new char[16 * kMB]);
    std::memset(large.get(), 1, 16 * kMB);
    EXPECT_GE(HugeKb(MappingsHolding({large.get() + 8 * kMB})), 4096);
}

// So are the small blocks made by the thousand at once (a layout for every
// line of a large text), and only while that work lasts.
TEST(HeapPolicy, BulkWorkPutsSmallBlocksOnHugePagesUntilItEnds)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    if (const std::string why = NoHugePagesWhenAsked(); !why.empty())
        GTEST_SKIP() << why;
    std::vector<std::unique_ptr<char[]>> during;
    {
        const HeapPolicy::BulkWork bulk;
        {
            // Nested, as a resize inside a switch of documents is.
            const HeapPolicy::BulkWork inner;
        }
        during = SmallBlocks(80000, 96);
    }
    const auto after = SmallBlocks(40000, 96);
    EXPECT_GE(HugeKb(MappingsHolding(Addresses(during))), 2048);
    std::vector<Mapping> holding = MappingsHolding(Addresses(after));
    for (const Mapping& m : holding)
        CollapseAsAlwaysWould(m);
    EXPECT_EQ(HugeKb(MappingsHolding(Addresses(after))), 0);
}

// Writes every page of a fresh block of `bytes` and frees it; the block is
// handed to an empty asm statement that the optimiser must take as reading
// it, so the pair is not taken out.
void TouchAndFree(std::size_t bytes)
{
    std::unique_ptr<char[]> block(new char[bytes]);
    std::memset(block.get(), 1, bytes);
    asm volatile("" : : "r"(block.get()) : "memory");
}

// What stays resident of a large block freed: all of it, for the next copy
// of a large text, until it is given back; then none of it. Empty when so,
// else what was seen.
std::string FreedLargeBlockStaysResidentUntilGivenBack()
{
    HeapPolicy::Apply();
    HeapPolicy::ReturnFreeMemory();
    const long before = ResidentKb();
    TouchAndFree(64 * kMB);
    const long kept = ResidentKb();
    HeapPolicy::ReturnFreeMemory();
    const long back = ResidentKb();
    if (kept >= before + 60 * 1024 && back <= before + 8 * 1024)
        return {};
    return "resident before " + std::to_string(before) + " kB, with the block freed " + std::to_string(kept)
           + " kB, given back " + std::to_string(back) + " kB";
}

TEST(HeapPolicy, FreedLargeBlockStaysResidentUntilGivenBack)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    EXPECT_EQ(FreedLargeBlockStaysResidentUntilGivenBack(), "");
}

// A statistics count or a layout does its bulk work on a thread of its own
// and ends it: what it freed stays for the next such work (a count after
// each pause in typing) until the keeper gives it back, rather than being
// written afresh by the kernel each time.
TEST(HeapPolicy, WhatBulkWorkFreedStaysResidentAfterItEnds)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    HeapPolicy::ReturnFreeMemory();
    const long before = ResidentKb();
    std::thread([] {
        const HeapPolicy::BulkWork bulk;
        TouchAndFree(16 * kMB);
    }).join();
    EXPECT_GE(ResidentKb(), before + 14 * 1024);
    HeapPolicy::ReturnFreeMemory();
    EXPECT_LE(ResidentKb(), before + 4 * 1024);
}

// The same in a process the kernel gives no huge page at all (as one set to
// transparent huge pages "never" does).
TEST(HeapPolicy, FreedLargeBlockStaysResidentUntilGivenBackWithoutHugePages)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
                std::fprintf(stderr, "the kernel does not let a process turn huge pages off\n");
                std::_Exit(0);
            }
            const std::string seen = FreedLargeBlockStaysResidentUntilGivenBack();
            std::fprintf(stderr, "%s\n", seen.c_str());
            std::_Exit(seen.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The keeper thread's wakes so far (its voluntary context switches: each of
// its waits ends in one); -1 when no thread of that name is found.
long KeeperWakes()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != HeapPolicy::kKeeperThreadName)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stol(line.substr(24));
    }
    return -1;
}

// Every wake of a thread costs processor time: an idle program's keeper
// wakes a few times a minute, not every second.
TEST(HeapPolicy, KeeperWakesSeldomWhileTheHeapIsQuiet)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator owns the heap in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a process of its own, where nothing but the test uses the heap.
    EXPECT_EXIT(
        {
            HeapPolicy::Apply();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long from = KeeperWakes();
            std::this_thread::sleep_for(std::chrono::seconds(6));
            const long wakes = KeeperWakes() - from;
            std::fprintf(stderr, "%ld wakes in 6 s (keeper found: %d)\n", wakes, from >= 0 ? 1 : 0);
            // Looks after 1, 2 and 4 s: three wakes at most, where a keeper
            // looking every second wakes six times.
            std::_Exit(from >= 0 && wakes <= 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The bytes the process has mapped (VmSize).
std::size_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoul(line.substr(7)) * 1024;
    return 0;
}

// Whether the system maps `bytes` of address space now, as a thread's stack
// or a mapped file would take them (given back at once).
bool Maps(std::size_t bytes)
{
    void* const at = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        return false;
    munmap(at, bytes);
    return true;
}

// Under a limit of the address space of 1 GB beyond what the process maps
// (as `ulimit -v` sets one), what an ask of 600 MB that said yes leaves:
// empty when a mapping outside the heap (a thread's stack, a mapped file) of
// those 600 MB is still given after it, also after the heap gave its freed
// memory back, and an ask past the limit says no.
std::string WhatTheAskLeaves()
{
    const std::size_t room = 1024 * kMB;
    const std::size_t asked = 600 * kMB;
    const rlim_t limit = MappedBytes() + room;
    const rlimit lowered = {limit, limit};
    if (setrlimit(RLIMIT_AS, &lowered) != 0)
        return "no limit of the address space could be set";
    std::string seen;
    if (!Maps(asked))
        seen += "no mapping of 600 MB before the ask; ";
    if (!HeapPolicy::AddressSpaceAvailable(asked))
        seen += "the ask of 600 MB refused; ";
    if (!Maps(asked))
        seen += "no mapping of 600 MB after the ask; ";
    HeapPolicy::ReturnFreeMemory();
    if (!Maps(asked))
        seen += "none after the heap gave its freed memory back; ";
    if (HeapPolicy::AddressSpaceAvailable(2 * room))
        seen += "an ask of twice the room left said yes; ";
    return seen;
}

// The ask made before a large change leaves nothing mapped behind it: under
// a limit of the address space the room it asked about is still there for
// the rest of the program. (In a process of its own, which the limit ends
// with.)
TEST(HeapPolicy, AddressSpaceAskLeavesNothingMapped)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator cannot run under a limit of the address space";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string seen = WhatTheAskLeaves();
            std::fprintf(stderr, "%s\n", seen.c_str());
            std::_Exit(seen.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What an ask leaves out of what the heap holds unused, under a limit of
// 300 MB beyond what the process maps once a block of 500 MB was freed:
// empty when an ask of 600 MB, which the heap's next blocks take from the
// freed block and 100 MB more, says yes, and one of 1 GB says no.
std::string WhatTheAskLeavesOut()
{
    void* volatile freed = std::malloc(500 * kMB);
    if (!freed)
        return "no block of 500 MB";
    std::free(freed);
    const rlim_t limit = MappedBytes() + 300 * kMB;
    const rlimit lowered = {limit, limit};
    if (setrlimit(RLIMIT_AS, &lowered) != 0)
        return "no limit of the address space could be set";
    std::string seen;
    if (!HeapPolicy::AddressSpaceAvailable(600 * kMB))
        seen += "the ask of 600 MB refused; ";
    if (HeapPolicy::AddressSpaceAvailable(1024 * kMB))
        seen += "an ask of 1 GB said yes; ";
    return seen;
}

// A text opened again after its window closed finds the room the first one
// left: the heap's freed memory counts in the ask.
TEST(HeapPolicy, AddressSpaceAskCountsWhatTheHeapHoldsUnused)
{
    HeapPolicy::Apply();
    if (!HeapPolicy::Active()) GTEST_SKIP() << "the sanitizer's allocator cannot run under a limit of the address space";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string seen = WhatTheAskLeavesOut();
            std::fprintf(stderr, "%s\n", seen.c_str());
            std::_Exit(seen.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
