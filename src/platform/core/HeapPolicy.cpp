#include "platform/core/HeapPolicy.h"

#include <algorithm>

#include <sys/mman.h>

#if SIVLO_JEMALLOC
#include <jemalloc/jemalloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

#define SIVLO_LARGE_BLOCK "1048576"

// jemalloc reads this before the first allocation (a MALLOC_CONF in the
// environment still overrides it, for experiments). One arena for the small
// blocks of every thread ("narenas:1"); blocks of a megabyte and more in an
// arena of their own ("oversize_threshold"), which every thread shares too,
// so that what one thread frees serves another's copy of a large text; no
// purging by jemalloc itself ("dirty_decay_ms:-1"): its decay gives back at
// once a burst of freed memory such as a whole-text change leaves, which is
// the memory the next change wants. The keeper below purges instead. Purged
// pages go straight back to the system ("muzzy_decay_ms:0"), so that resident
// memory shows it. Every mapping jemalloc makes is advised against huge pages
// ("thp:never"), so that a kernel set to put all memory on huge pages (THP
// "always") leaves the small blocks on pages of the usual size too; the
// arenas that want huge pages ask for them over that advice
// (SetUpHugePageArenas).
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:never,metadata_thp:auto,narenas:1,oversize_threshold:" SIVLO_LARGE_BLOCK ","
                          "dirty_decay_ms:-1,muzzy_decay_ms:0";
}

namespace {

std::size_t ReadSize(const char* name)
{
    std::size_t value = 0;
    std::size_t size = sizeof value;
    return mallctl(name, &value, &size, nullptr, 0) == 0 ? value : 0;
}

std::uint64_t ReadCount(const char* name)
{
    std::uint64_t value = 0;
    std::size_t size = sizeof value;
    return mallctl(name, &value, &size, nullptr, 0) == 0 ? value : 0;
}

#define SIVLO_ALL_ARENAS "4096"
static_assert(MALLCTL_ARENAS_ALL == 4096);

constexpr std::size_t Digits(const char* text)
{
    std::size_t value = 0;
    for (; *text; ++text)
        value = value * 10 + std::size_t(*text - '0');
    return value;
}
static_assert(Digits(SIVLO_LARGE_BLOCK) == HeapPolicy::kLargeBlock);

HeapPolicy::Sample ReadSample()
{
    // jemalloc's figures are brought up to date by writing the epoch.
    std::uint64_t epoch = 1;
    std::size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    HeapPolicy::Sample sample;
    sample.keptBytes = ReadSize("stats.arenas." SIVLO_ALL_ARENAS ".pdirty") * ReadSize("arenas.page");
    sample.largeAllocations = ReadCount("stats.arenas." SIVLO_ALL_ARENAS ".large.nmalloc");
    sample.liveLargeBytes = ReadSize("stats.arenas." SIVLO_ALL_ARENAS ".large.allocated");
    return sample;
}

// The arena of bulk work (see SetUpHugePageArenas), once made.
std::atomic<int> bulkArena{-1};

// Looks at the heap (once a second while it is busy, less often while it is
// quiet: NextWait) and gives freed memory back by the rule of ShouldReturn.
// It lives as long as the process and stops at exit.
//
// It also belongs to the arena of bulk work for as long as it runs: jemalloc
// gives an arena's freed memory back whole as soon as the last thread bound
// to it leaves it, which the end of every bulk work would otherwise do, so
// that the next (the statistics' count after each pause in typing, the next
// layout) had the kernel write its pages afresh.
class Keeper
{
public:
    static Keeper& Get()
    {
        static Keeper keeper;
        return keeper;
    }

    // Returns once the thread has started (and joined the arena of bulk
    // work, when there is one): a bulk work that ends at once after Apply
    // already leaves a thread in that arena.
    Keeper() : thread_([this] { run(); })
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return started_; });
    }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;
    ~Keeper()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void LookSoon()
    {
        {
            std::lock_guard lock(mutex_);
            soon_ = true;
        }
        wake_.notify_one();
    }

private:
    // Binds this thread to the arena of bulk work, once there is one.
    void joinBulkArena()
    {
        if (inBulkArena_)
            return;
        const int arena = bulkArena.load(std::memory_order_acquire);
        if (arena < 0)
            return;
        unsigned bulk = static_cast<unsigned>(arena);
        inBulkArena_ = mallctl("thread.arena", nullptr, nullptr, &bulk, sizeof bulk) == 0;
    }

    void run()
    {
        pthread_setname_np(pthread_self(), HeapPolicy::kKeeperThreadName);
        joinBulkArena();
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        wake_.notify_all();
        using Clock = std::chrono::steady_clock;
        HeapPolicy::Sample previous = ReadSample();
        int busyLooks = 0;
        int looksAfterChange = 0;
        std::chrono::milliseconds wait = HeapPolicy::kShortestWait;
        Clock::time_point due = Clock::now() + wait;
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait_until(lock, due, [this] { return stop_ || soon_; });
            if (stop_)
                return;
            if (soon_) {
                // Brought forward, never put off: a look already due within
                // the shortest wait stays where it is. The looks after it
                // stay a second apart for a while, as the change frees more
                // in the seconds after it.
                soon_ = false;
                wait = HeapPolicy::kShortestWait;
                due = std::min(due, Clock::now() + wait);
                looksAfterChange = HeapPolicy::kLooksAfterAChange;
            }
            if (Clock::now() < due)
                continue;
            joinBulkArena();
            const HeapPolicy::Sample now = ReadSample();
            if (HeapPolicy::ShouldReturn(previous, now, busyLooks)) {
                HeapPolicy::ReturnFreeMemory();
                busyLooks = 0;
                previous = ReadSample();
                wait = HeapPolicy::kShortestWait;
            } else {
                busyLooks = now.keptBytes >= HeapPolicy::kKeptBytesAlwaysAllowed ? busyLooks + 1 : 0;
                wait = looksAfterChange > 0 ? HeapPolicy::kShortestWait : HeapPolicy::NextWait(wait, previous, now);
                previous = now;
            }
            looksAfterChange = std::max(looksAfterChange - 1, 0);
            due = Clock::now() + wait;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool soon_ = false;
    bool started_ = false;
    bool inBulkArena_ = false; // the keeper thread's own
    std::thread thread_;
};

// Which memory asks for huge pages. A text and its copies are written to
// fresh memory, which comes many times faster in huge pages, and so are the
// small blocks made by the thousand at once (a line layout for every line of
// a large text, a count's word list): the arena of large blocks and the
// arena of bulk work (BulkWork) ask for them. The small blocks the window's
// thread makes and uses for each key stay on pages of the usual size: where
// the kernel samples which pages are in use (clearing their accessed bits,
// as a memory monitor does every half second), the keys typed in the moment
// after a sample were up to twice as slow on huge pages, and barely slower
// than the rest on pages of the usual size.
extent_hooks_t* systemHooks = nullptr;
extent_hooks_t hugeHooks;

void* AllocateHuge(extent_hooks_t*, void* at, std::size_t size, std::size_t alignment, bool* zero, bool* commit,
                   unsigned arena)
{
    void* memory = systemHooks->alloc(systemHooks, at, size, alignment, zero, commit, arena);
    if (memory)
        madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

// The freed memory of `arena` stays for reuse until the keeper gives it back,
// as that of the small blocks does (jemalloc gives an arena of large blocks
// back at once unless told otherwise).
void KeepFreedMemory(unsigned arena)
{
    const std::string name = "arena." + std::to_string(arena) + ".";
    ssize_t never = -1;
    ssize_t atOnce = 0;
    mallctl((name + "dirty_decay_ms").c_str(), nullptr, nullptr, &never, sizeof never);
    mallctl((name + "muzzy_decay_ms").c_str(), nullptr, nullptr, &atOnce, sizeof atOnce);
}

void SetUpHugePageArenas()
{
    // The arena of large blocks comes into being with the first of them.
    void* volatile first = std::malloc(HeapPolicy::kLargeBlock);
    if (!first)
        return;
    void* lookup = first;
    unsigned large = 0;
    std::size_t size = sizeof large;
    const bool found = mallctl("arenas.lookup", &large, &size, &lookup, sizeof lookup) == 0;
    std::free(first);
    if (!found)
        return;
    KeepFreedMemory(large);
    const std::string hooksName = "arena." + std::to_string(large) + ".extent_hooks";
    size = sizeof systemHooks;
    if (mallctl(hooksName.c_str(), &systemHooks, &size, nullptr, 0) != 0 || !systemHooks)
        return;
    hugeHooks = *systemHooks;
    hugeHooks.alloc = AllocateHuge;
    extent_hooks_t* hooks = &hugeHooks;
    mallctl(hooksName.c_str(), nullptr, nullptr, &hooks, sizeof hooks);
    // The arena of bulk work has the same hooks from the start. (Not the
    // arena of large blocks itself: its first memory, taken before the hooks
    // were set, would serve the first small blocks.)
    unsigned bulk = 0;
    size = sizeof bulk;
    if (mallctl("arenas.create", &bulk, &size, &hooks, sizeof hooks) != 0)
        return;
    KeepFreedMemory(bulk);
    bulkArena.store(static_cast<int>(bulk), std::memory_order_release);
}

} // namespace

namespace HeapPolicy {

void Apply()
{
    static std::once_flag once;
    std::call_once(once, SetUpHugePageArenas);
    Keeper::Get();
}

void LookSoon()
{
    Keeper::Get().LookSoon();
}

bool Active() { return true; }

BulkWork::BulkWork()
{
    const int arena = bulkArena.load(std::memory_order_acquire);
    if (arena < 0)
        return;
    unsigned bulk = static_cast<unsigned>(arena);
    unsigned before = 0;
    std::size_t size = sizeof before;
    // The blocks the thread keeps cached for quick reuse would still come
    // from the arena it leaves: they go back first.
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    if (mallctl("thread.arena", &before, &size, &bulk, sizeof bulk) == 0)
        before_ = static_cast<int>(before);
}

BulkWork::~BulkWork()
{
    if (before_ < 0)
        return;
    unsigned before = static_cast<unsigned>(before_);
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    mallctl("thread.arena", nullptr, nullptr, &before, sizeof before);
}

void ReturnFreeMemory() { mallctl("arena." SIVLO_ALL_ARENAS ".purge", nullptr, nullptr, nullptr, 0); }

std::size_t KeptBytes() { return ReadSample().keptBytes; }

std::size_t HeldUnusedBytes()
{
    std::uint64_t epoch = 1;
    std::size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    // Pages freed and kept, pages given back whose mapping stays, and the
    // address space the heap keeps mapped for the blocks it has yet to make.
    return (ReadSize("stats.arenas." SIVLO_ALL_ARENAS ".pdirty") + ReadSize("stats.arenas." SIVLO_ALL_ARENAS ".pmuzzy"))
               * ReadSize("arenas.page")
           + ReadSize("stats.arenas." SIVLO_ALL_ARENAS ".retained");
}

} // namespace HeapPolicy

#else

namespace HeapPolicy {

void Apply() {}
BulkWork::BulkWork() {}
BulkWork::~BulkWork() {}
void LookSoon() {}
bool Active() { return false; }
void ReturnFreeMemory() {}
std::size_t KeptBytes() { return 0; }
std::size_t HeldUnusedBytes() { return 0; }

} // namespace HeapPolicy

#endif

namespace HeapPolicy {

void ReturnFreeMemoryPast(std::size_t bytes)
{
    if (Active() && KeptBytes() >= bytes)
        ReturnFreeMemory();
}

std::chrono::milliseconds NextWait(std::chrono::milliseconds before, const Sample& previous, const Sample& now)
{
    const bool quiet = now.keptBytes < kKeptBytesAlwaysAllowed && now.largeAllocations == previous.largeAllocations;
    return quiet ? std::clamp(before * 2, kShortestWait, kLongestWait) : kShortestWait;
}

bool AddressSpaceAvailable(std::size_t bytes)
{
    // What the heap holds unused its next blocks take first: a text opened
    // again after its window closed finds the room the first one left.
    const std::size_t held = HeldUnusedBytes();
    if (bytes <= held)
        return true;
    const std::size_t more = bytes - held;
    // Mapped as the heap maps its memory: writable, so that a system that
    // counts every writable page promised (overcommit_memory 2) counts these
    // too, and without a reservation (MAP_NORESERVE), which such a system
    // ignores and the others take as the heap's own mappings take it. Never
    // touched, so that no page of it is ever made.
    void* const at = mmap(nullptr, more, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        return false;
    munmap(at, more);
    return true;
}

bool ShouldReturn(const Sample& previous, const Sample& now, int busyLooks)
{
    if (now.keptBytes < kKeptBytesAlwaysAllowed) return false;
    const bool quiet = now.largeAllocations == previous.largeAllocations;
    return quiet || (busyLooks + 1 >= kMostBusyLooks && now.keptBytes > now.liveLargeBytes);
}

} // namespace HeapPolicy
