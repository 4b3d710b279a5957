#pragma once

#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Every routine of the splitter runs its body under the program's error
// guard, named by its location ("SmartSplitter.moveDistance").
namespace SplitterGuard {

// Hands the exception being handled to the guard; returns when the guard
// absorbs it, throws when it raises it again.
void Handle(const char* location);
// Ends an error that climbed out of an event handler: it goes to the
// program's last-resort handler instead of into Qt's event loop.
void HandleUnhandled();

// Runs body; an exception goes to the guard with location. When the guard
// absorbs it, the routine ends with its default result (0, false, nothing).
template <typename F>
auto Run(const char* location, F&& body) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    try {
        return body();
    } catch (...) {
        Handle(location);
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

// The same for a handler called by Qt's event loop: no exception leaves it.
template <typename F>
auto RunEvent(const char* location, F&& body) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    try {
        return Run(location, std::forward<F>(body));
    } catch (...) {
        HandleUnhandled();
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

// The error that a missing window or control raises.
[[noreturn]] void ThrowNilObject();

}  // namespace SplitterGuard
