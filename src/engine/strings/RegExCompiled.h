#pragma once

// What a compiled pattern holds; shared by the expression classes.

#include "engine/strings/RegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

// A pattern compiled twice: as written, and anchored at the start offset.
// JIT matching cannot anchor at match time (pcre2_match would fall back to
// the interpreter, which rescans the rest of the subject at every call), so
// the anchored searches (the retry after an empty match, Find with anchored)
// use the second compilation.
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
