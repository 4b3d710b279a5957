#pragma once

#include "engine/strings/RegEx.h"

#include <cstddef>
#include <memory>
#include <string_view>

// One fixed pattern tried, anchored, at many places its caller picks: the
// filters that try their expression only near the characters every match
// holds make hundreds of thousands of such tries on a large text. The pattern
// is compiled once (under RegEx's conventions and options) and each try goes
// straight to the matcher, without RegEx's checks for a changed pattern.
class AnchoredRegEx
{
public:
    explicit AnchoredRegEx(std::string_view pattern, const RegExOptions& options = {});
    AnchoredRegEx(const AnchoredRegEx&) = delete;
    AnchoredRegEx& operator=(const AnchoredRegEx&) = delete;
    ~AnchoredRegEx();

    // True when a match begins at byte `at` of `subject`; its end goes to
    // `end`. Throws RegExException when the matcher fails or reaches a limit,
    // so that a half-done try is never taken for "no match".
    bool MatchAt(std::string_view subject, std::size_t at, std::size_t& end);

    // After a try that matched: the byte offsets of the whole match and of
    // each group (RegEx::kUnset for a group that took no part), valid until
    // the next try; and how many pairs there are.
    const std::size_t* FoundOffsets() const;
    int FoundGroupCount() const;

private:
    std::shared_ptr<const RegEx::Compiled> compiled_;
    void* matchData_ = nullptr;     // pcre2_match_data_8*
    void* matchContext_ = nullptr;  // pcre2_match_context_8*
    void* jitStack_ = nullptr;      // pcre2_jit_stack_8*
};
