/*
 * Runs replacements on the one expression object shared through Globals, so a DotMatchAllScope
 * alive around a call to Replace changes how its pattern matches.
 */
#include "engine/filters/FilterRegEx.h"

#include "engine/Globals.h"

namespace FilterRegEx {

std::string Replace(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    RegEx& re = Globals::getRegEx();
    re.SearchPattern.assign(pattern);
    re.ReplacementPattern.assign(replacement);
    std::string result = re.Replace(text);
    // Asked only once the replacement has run; throwing discards `result`.
    if (re.LimitReached()) throw RegExException("The search reached its backtracking limit");
    return result;
}

DotMatchAllScope::DotMatchAllScope() { Globals::getRegEx().Options.DotMatchAll = true; }

DotMatchAllScope::~DotMatchAllScope() { Globals::getRegEx().Options.DotMatchAll = false; }

} // namespace FilterRegEx
