#pragma once

#include <exception>
#include <type_traits>
#include <utility>

// Every routine of the menus, the search field and the menu wrapper runs its
// body under the program's error guard, which it calls with its own location.
namespace MenuGuard {

// Hands a caught exception to the error guard with `location`. The guard may
// raise the program's error again; it then climbs to the caller.
void Report(std::exception_ptr error, const char* location);

// At a place where Qt called us (a signal, an event filter) nothing may climb
// further: an error the guard raises again ends at the last-resort handler.
void ReportAtEventBoundary(std::exception_ptr error, const char* location);

// Runs `body`; an exception goes to the guard, and when the guard absorbs it
// the result is the type's empty value (0, false, empty string, null).
template <class Body>
auto Run(const char* location, Body&& body) -> decltype(body())
{
    using Result = decltype(body());
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        Report(std::current_exception(), location);
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

// As Run, for code that Qt calls from its event loop.
template <class Body>
void RunAtEventBoundary(const char* location, Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ReportAtEventBoundary(std::current_exception(), location);
    }
}

} // namespace MenuGuard
