#pragma once

#include <atomic>
#include <cstdint>

// What a long piece of work on a worker thread (a Replace All over a large
// text) and the window waiting for it share: how far the work has got out
// of its total, and whether the user asked it to stop. The work reports and
// looks for the request; the window reads the report and makes the request.
// Each value is read and written whole and alone, so relaxed order does:
// the work's result itself is handed over when the thread ends.
class WorkProgress
{
public:
    explicit WorkProgress(std::uint64_t total) : total_(total) {}
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    std::uint64_t Total() const { return total_; }
    std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
    void Reached(std::uint64_t done) { done_.store(done, std::memory_order_relaxed); }

    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

private:
    const std::uint64_t total_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<bool> stop_{false};
};
