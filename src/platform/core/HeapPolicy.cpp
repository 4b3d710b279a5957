#include "platform/core/HeapPolicy.h"

#include <algorithm>

#if SIVLO_JEMALLOC
#include <jemalloc/jemalloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// jemalloc reads this before the first allocation (a MALLOC_CONF in the
// environment still overrides it, for experiments). Huge pages everywhere
// ("thp:always"); one arena, so that every thread's large blocks come from
// and return to the same place; large blocks kept in that arena rather than
// in one that gives them back at once ("oversize_threshold:0"); and no
// purging by jemalloc itself ("dirty_decay_ms:-1"): its decay gives back at
// once a burst of freed memory such as a whole-text change leaves, which is
// the memory the next change wants. The keeper below purges instead. Purged
// pages go straight back to the system ("muzzy_decay_ms:0"), so that resident
// memory shows it.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf =
    "thp:always,metadata_thp:auto,narenas:1,oversize_threshold:0,dirty_decay_ms:-1,muzzy_decay_ms:0";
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

HeapPolicy::Sample ReadSample()
{
    // jemalloc's figures are brought up to date by writing the epoch.
    std::uint64_t epoch = 1;
    std::size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    HeapPolicy::Sample sample;
    sample.keptBytes = ReadSize("stats.arenas." SIVLO_ALL_ARENAS ".pdirty") * ReadSize("arenas.page");
    sample.largeAllocations = ReadCount("stats.arenas." SIVLO_ALL_ARENAS ".large.nmalloc");
    return sample;
}

// Looks at the heap (once a second while it is busy, less often while it is
// quiet: NextWait) and gives freed memory back by the rule of ShouldReturn.
// It lives as long as the process and stops at exit.
class Keeper
{
public:
    static Keeper& Get()
    {
        static Keeper keeper;
        return keeper;
    }

    Keeper() : thread_([this] { run(); }) {}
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
    void run()
    {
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
    std::thread thread_;
};

} // namespace

namespace HeapPolicy {

void Apply()
{
    Keeper::Get();
}

void LookSoon()
{
    Keeper::Get().LookSoon();
}

bool Active() { return true; }

void ReturnFreeMemory() { mallctl("arena." SIVLO_ALL_ARENAS ".purge", nullptr, nullptr, nullptr, 0); }

std::size_t KeptBytes() { return ReadSample().keptBytes; }

} // namespace HeapPolicy

#else

namespace HeapPolicy {

void Apply() {}
void LookSoon() {}
bool Active() { return false; }
void ReturnFreeMemory() {}
std::size_t KeptBytes() { return 0; }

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

bool ShouldReturn(const Sample& previous, const Sample& now, int busyLooks)
{
    if (now.keptBytes < kKeptBytesAlwaysAllowed) return false;
    const bool quiet = now.largeAllocations == previous.largeAllocations;
    return quiet || busyLooks + 1 >= kMostBusyLooks;
}

} // namespace HeapPolicy
