/*
 * Compiles a pattern once and tries it at offsets the caller picks, reusing one match data block
 * for every try. MatchAt overwrites that block and FoundOffsets points into it, so an object must
 * not be shared by threads matching at once.
 */
#include "engine/strings/AnchoredRegEx.h"

#include "engine/strings/RegExCompiled.h"

#include <new>

AnchoredRegEx::AnchoredRegEx(std::string_view pattern, const RegExOptions& options)
    : compiled_(RegEx::Compile(pattern, options))
{
    // The same limits and stack as RegEx's searches.
    pcre2_jit_stack* stack = nullptr;
    auto* context = RegExInternals::NewMatchContext(stack);
    matchContext_ = context;
    jitStack_ = stack;
    RegExInternals::SetMatchLimits(context, options.MatchLimit, options.DepthLimit);
    matchData_ = pcre2_match_data_create(static_cast<std::uint32_t>(compiled_->groupCount), nullptr);
    // The destructor does not run when a constructor throws, so the raw handles are freed here;
    // compiled_ releases itself.
    if (!matchData_) {
        pcre2_match_context_free(context);
        if (stack) pcre2_jit_stack_free(stack);
        throw std::bad_alloc();
    }
}

AnchoredRegEx::~AnchoredRegEx()
{
    pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(matchContext_));
    if (jitStack_) pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jitStack_));
}

bool AnchoredRegEx::MatchAt(std::string_view subject, std::size_t at, std::size_t& end)
{
    // An offset equal to the size is still tried, since an empty match can stand there: in "abc",
    // 3 is tried and 4 refused.
    if (at > subject.size()) return false;
    const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
    auto* md = static_cast<pcre2_match_data*>(matchData_);
    auto* mc = static_cast<pcre2_match_context*>(matchContext_);
    const pcre2_code* code = compiled_->anchored;
    // The whole subject is passed, not a substring, so lookbehind sees the bytes before `at` and
    // offsets count from the subject's start.
    int rc = compiled_->anchoredJit ? pcre2_jit_match(code, data, subject.size(), at, 0, md, mc)
                                          : pcre2_match(code, data, subject.size(), at, 0, md, mc);
    // Out of the machine code's fixed stack (a long run of repeated groups),
    // the interpreter, which backtracks on the heap, takes the search over.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = pcre2_match(code, data, subject.size(), at, PCRE2_NO_JIT, md, mc);
    if (rc >= 0) {
        end = pcre2_get_ovector_pointer(md)[1];
        return true;
    }
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
    RegExInternals::ThrowMatchError(rc);
}

const std::size_t* AnchoredRegEx::FoundOffsets() const
{
    // Group g lies at elements 2g and 2g + 1.
    return pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
}

int AnchoredRegEx::FoundGroupCount() const { return compiled_->groupCount; }
