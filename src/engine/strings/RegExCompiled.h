#pragma once

// What the expression classes (RegEx, AnchoredRegEx) share inside: the
// compiled pattern, the match context and the reading of a failed match.

#include "engine/strings/RegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

// A pattern compiled twice: as written, and anchored at the start offset.
// JIT matching cannot anchor at match time (pcre2_match would fall back to
// the interpreter, which rescans the rest of the subject at every call), so
// the anchored searches (the retry after an empty match, Find with anchored,
// AnchoredRegEx) use the second compilation.
struct RegEx::Compiled
{
    pcre2_code* code = nullptr;
    pcre2_code* anchored = nullptr;
    bool anchoredJit = false;  // the anchored compilation runs as machine code
    int groupCount = 0;  // including group 0
    ~Compiled()
    {
        if (code) pcre2_code_free(code);
        if (anchored) pcre2_code_free(anchored);
    }
};

namespace RegExInternals {

// A match context whose JIT stack is larger than the default 32 KB, so that
// long subjects match complex patterns under JIT instead of failing at the
// stack limit. `stack` receives the stack (null when none could be made),
// which the caller frees after the context. Throws std::bad_alloc.
pcre2_match_context* NewMatchContext(pcre2_jit_stack*& stack);

// The backtracking limits of one search; 0 sets none (the filters' own
// patterns, built to need no limit).
void SetMatchLimits(pcre2_match_context* context, std::uint32_t matchLimit, std::uint32_t depthLimit);

// True when a match failed at a backtracking or stack limit.
bool IsLimit(int rc);

// The exception for a failed match that is neither "no match" nor "partial".
[[noreturn]] void ThrowMatchError(int rc);

} // namespace RegExInternals
