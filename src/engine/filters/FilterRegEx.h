#pragma once

#include <string>
#include <string_view>

class RegEx;

// The filters' use of the shared expression object (Globals::getRegEx).
namespace FilterRegEx {

// Sets `pattern` and `replacement` on the shared expression and replaces
// every match in `text`. A search that reaches the backtracking limit throws
// RegExException: a filter never hands back a half-replaced text.
std::string Replace(std::string_view text, std::string_view pattern, std::string_view replacement);

// Turns dot-matches-all on for the shared expression for the life of the
// object, and off again however the scope is left.
class DotMatchAllScope
{
public:
    DotMatchAllScope();
    ~DotMatchAllScope();
    DotMatchAllScope(const DotMatchAllScope&) = delete;
    DotMatchAllScope& operator=(const DotMatchAllScope&) = delete;
};

} // namespace FilterRegEx
