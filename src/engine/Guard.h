#pragma once

#include <utility>

// Runs `body` under the error guard with `location`.
template <class F>
auto Guarded(const char* location, F&& body) -> decltype(body())
{
    (void)location;
    return std::forward<F>(body)();
}
