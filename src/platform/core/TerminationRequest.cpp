#include "platform/core/TerminationRequest.h"

#include <atomic>

namespace {

// Written by a signal handler: it must be lock-free.
std::atomic<bool> g_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

namespace TerminationRequest {

void Raise() noexcept
{
    g_pending.store(true, std::memory_order_relaxed);
}

void Clear() noexcept
{
    g_pending.store(false, std::memory_order_relaxed);
}

bool Pending() noexcept
{
    return g_pending.load(std::memory_order_relaxed);
}

} // namespace TerminationRequest
