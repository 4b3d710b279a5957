#include "engine/filters/PlainReplace.h"

#include <cstring>

namespace
{
// The first occurrence of `what` (not empty) in `text` at or after `from`.
// glibc's memmem runs in linear time (two-way for long needles) and skips
// ahead many bytes at a time, where a first-byte scan followed by a compare
// would stop at every first byte and can go quadratic.
std::size_t Find(std::string_view text, std::string_view what, std::size_t from)
{
    if (from > text.size() || text.size() - from < what.size()) return std::string_view::npos;
    const void* at = ::memmem(text.data() + from, text.size() - from, what.data(), what.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}
} // namespace

std::string PlainReplaceAll(std::string_view text, std::string_view what, std::string_view with, std::size_t* count)
{
    if (count) *count = 0;
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(what.size() >= with.size() ? text.size() : text.size() + text.size() / 8);
    std::size_t i = 0;
    std::size_t found = 0;
    for (std::size_t p = Find(text, what, 0); p != std::string_view::npos; p = Find(text, what, i)) {
        out.append(text.substr(i, p - i));
        out.append(with);
        i = p + what.size();
        ++found;
    }
    out.append(text.substr(i));
    if (count) *count = found;
    return out;
}
