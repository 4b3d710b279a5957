#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// How the program's heap is run: the program and every benchmark harness set
// it up first thing, so that what a benchmark measures is what the program
// does.
//
// Memory touched for the first time is dear (a virtual machine backs each
// fresh page as it is first written, at a small fraction of the speed of
// memory already in use), and a whole-text change makes several copies of a
// large text. So the heap is jemalloc, with large blocks (kLargeBlock and
// more) on huge pages (one fault a 2 MB page instead of 512) in an arena of
// their own, small ones made by the thousand at once (BulkWork) on huge pages
// in a second, and the other small ones, which each key uses, on pages of the
// usual size, each arena shared by every thread (the copy a worker thread
// makes reuses what the window's thread freed); freed memory is kept for
// reuse while the program is busy. A keeper thread gives the freed memory
// back to the system once the program has stopped making large allocations
// for a moment, so that resident memory comes back down after a large change
// and its undo.
//
// In sanitizer builds the sanitizer's allocator owns the heap and this does
// nothing.
namespace HeapPolicy {

// Sets the policy up for the process: huge pages for the large blocks and
// for bulk work from now on, and the keeper. Safe to call again.
void Apply();

// Blocks of this many bytes and more come from the arena of large blocks
// (while a BulkWork lives, from the arena of bulk work: huge pages either way).
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

// Whether the program's own allocator runs this process.
bool Active();

// While one lives, the calling thread's small blocks come from huge pages:
// for work that makes them by the thousand at once, such as a line layout
// for every line of a large text or a count's word list. Nests.
class BulkWork
{
public:
    BulkWork();
    ~BulkWork();
    BulkWork(const BulkWork&) = delete;
    BulkWork& operator=(const BulkWork&) = delete;

private:
    int before_ = -1;
};

// Gives every freed page back to the system now.
void ReturnFreeMemory();

// Freed memory kept for reuse, in bytes (0 when not Active).
std::size_t KeptBytes();

// Address space the heap holds and does not use, in bytes (0 when not
// Active): freed memory, kept or given back, whose mappings the heap keeps
// for its next blocks rather than mapping more.
std::size_t HeldUnusedBytes();

// Gives every freed page back to the system when at least `bytes` of it is
// kept. For long steps that grow one large block again and again: each
// growth frees the block before, which nothing smaller ever reuses, so that
// the freed blocks would otherwise stay resident until the step ends.
void ReturnFreeMemoryPast(std::size_t bytes);

// What the keeper reads from the heap at each of its looks.
struct Sample
{
    std::size_t keptBytes = 0;          // freed and still resident
    std::uint64_t largeAllocations = 0; // large blocks handed out so far
    std::size_t liveLargeBytes = 0;     // in large blocks in use now
};

// The keeper's rule between two looks a second apart: the freed memory goes
// back when there is enough of it to matter and either no large block was
// handed out since the previous look (the program is quiet) or it has been
// kept through `busyLooks` looks in a row and is more than the large blocks
// in use. While the program keeps making copies of a text (a statistics
// count after each pause in typing makes the text anew and frees the one
// before), the freed copy is the next one's memory: given back, the kernel
// would write it afresh for every count.
bool ShouldReturn(const Sample& previous, const Sample& now, int busyLooks);

// Below this much freed memory nothing is given back.
constexpr std::size_t kKeptBytesAlwaysAllowed = std::size_t{8} << 20;
// Busy looks after which the freed memory goes back all the same.
constexpr int kMostBusyLooks = 5;

// How long the keeper waits before its next look, from its wait before and
// the two looks: a second while the heap keeps freed memory or hands out
// large blocks; while it keeps little and hands out none, twice the wait
// before, up to kLongestWait. Every wake of a thread costs processor time, so
// an idle program's keeper wakes a few times a minute, not every second; a
// large change after a quiet spell is looked at within kLongestWait, and then
// every second again.
std::chrono::milliseconds NextWait(std::chrono::milliseconds before, const Sample& previous, const Sample& now);
constexpr std::chrono::milliseconds kShortestWait{1000};
constexpr std::chrono::milliseconds kLongestWait{8000};

// The keeper thread's name, as `top -H` and /proc/PID/task/TID/comm show it.
constexpr const char* kKeeperThreadName = "sivlo heap";

// Tells the keeper that a large change has just been made (a whole new text
// shown): its next look comes within kShortestWait, and the
// kLooksAfterAChange looks after it a second apart too, so that what the
// change frees in the seconds after it (the text before it, its line
// layouts) goes back as soon as after a change made while the keeper was
// looking every second. Starts the keeper when Apply has not.
void LookSoon();
constexpr int kLooksAfterAChange = 8;

// Whether `bytes` of memory can be had now, before work that cannot recover
// from a failed allocation midway (Qt's text layout) is begun: what the
// heap holds unused counts, and the rest is asked of the system as address
// space and given back at once, so that the answer leaves nothing mapped
// behind it. (Asked of the heap as a block, the block would stay mapped
// after it was freed, since the heap keeps the address space it once had:
// under a limit of the address space every later mapping outside the heap,
// a thread's stack or a mapped file, would find that much less room.)
bool AddressSpaceAvailable(std::size_t bytes);

} // namespace HeapPolicy
