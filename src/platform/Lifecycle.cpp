#include "platform/Lifecycle.h"

#include <atomic>

namespace {

// Written by a signal handler: it must be lock-free.
std::atomic<bool> g_endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

Lifecycle& Lifecycle::Program()
{
    // Made on first use and kept for the whole process: parts made before
    // the application object and parts that outlive it ask it too.
    static Lifecycle* const program = new Lifecycle;
    return *program;
}

void Lifecycle::MoveTo(State next)
{
    if (next == state_)
        return;
    const State before = state_;
    state_ = next;
    emit Changed(next, before);
}

void Lifecycle::Started()
{
    if (state_ == State::Starting)
        MoveTo(State::Running);
    else if (state_ == State::Asking && beforeQuit_ == State::Starting)
        beforeQuit_ = State::Running;
}

bool Lifecycle::BeginQuit()
{
    if (QuitBegun())
        return false;
    beforeQuit_ = state_;
    MoveTo(State::Asking);
    return true;
}

void Lifecycle::AbandonQuit()
{
    if (state_ == State::Asking)
        MoveTo(beforeQuit_);
}

void Lifecycle::GoAhead()
{
    if (state_ == State::Asking)
        MoveTo(State::Quitting);
}

void Lifecycle::End()
{
    if (state_ != State::Ended)
        MoveTo(State::Ended);
}

void Lifecycle::RequestEnd() noexcept
{
    g_endRequested.store(true, std::memory_order_relaxed);
}

bool Lifecycle::EndRequested() noexcept
{
    return g_endRequested.load(std::memory_order_relaxed);
}

void Lifecycle::EndRequestTaken() noexcept
{
    g_endRequested.store(false, std::memory_order_relaxed);
}
