#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// The guard location "Class.Routine" of a routine of a class template that
// reports its failures under the name of the class it becomes: the text
// controls share their editing as templates, yet each reports as itself.
namespace GuardLocation {

// A class or routine name as a template argument.
template <std::size_t N>
struct Name
{
    constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N]{};
};

// "Class.Routine", made once at compile time; Of<...>.data() is the string.
template <Name Class, Name Routine>
inline constexpr auto Of = [] {
    std::array<char, sizeof(Class.text) + sizeof(Routine.text)> location{};
    char* out = std::copy_n(Class.text, sizeof(Class.text) - 1, location.data());
    *out++ = '.';
    std::copy_n(Routine.text, sizeof(Routine.text), out);
    return location;
}();

} // namespace GuardLocation
