#pragma once

#include "errors/core/RuntimeException.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Perl-compatible regular expressions for the engine, on PCRE2 (UTF, UCP).
//
// Every expression follows the same conventions: it ignores case unless
// CaseSensitive is set; ^ and $ match at every line end as well as at the ends
// of the subject, and CR, LF and CR LF all end a line; . matches no line end
// unless DotMatchAll is set. A search that finds an empty match never finds the
// same empty match again: the next search retries the same place without an
// empty match and otherwise moves on by one character.
//
// Compiled patterns are cached process-wide, so a filter that sets the same
// pattern at every run compiles it once. A pattern that does not compile
// throws RegExSearchPatternException; any other failure of the matcher throws
// RegExException.

struct RegExOptions
{
    bool CaseSensitive = false;
    bool DotMatchAll = false;
    // Replace replaces every non-overlapping match instead of the first one.
    bool ReplaceAllMatches = false;
    // Backtracking limits of one search; 0 keeps PCRE2's defaults. A search
    // that reaches a limit counts as a failed search (see LimitReached).
    std::uint32_t MatchLimit = 0;
    std::uint32_t DepthLimit = 0;

    // The limits under which patterns typed by the user run, so that a
    // catastrophic pattern fails quickly instead of hanging the program.
    static constexpr std::uint32_t kUserMatchLimit = 5'000'000;
    static constexpr std::uint32_t kUserDepthLimit = 100'000;
    void UseUserPatternLimits()
    {
        MatchLimit = kUserMatchLimit;
        DepthLimit = kUserDepthLimit;
    }
};

// One match: byte offsets of the whole match (group 0) and of its groups in
// the subject it was found in.
class RegExMatch
{
public:
    RegExMatch(std::shared_ptr<const std::string> subject, std::vector<std::size_t> offsets);

    // Number of groups including group 0.
    int SubExpressionCount() const { return static_cast<int>(offsets_.size() / 2); }
    // Byte offset of group n in the subject; -1 when the group did not take
    // part in the match or does not exist.
    std::int64_t SubExpressionStartB(int n) const;
    // The text of group n; empty when it did not take part or does not exist.
    std::string SubExpressionString(int n) const;
    std::string_view SubExpressionView(int n) const;

private:
    std::shared_ptr<const std::string> subject_;
    std::vector<std::size_t> offsets_;
};

class RegEx
{
public:
    RegEx();
    explicit RegEx(std::string searchPattern);
    ~RegEx();
    RegEx(const RegEx&) = delete;
    RegEx& operator=(const RegEx&) = delete;

    std::string SearchPattern;
    std::string ReplacementPattern;
    RegExOptions Options;

    // Searches `text` from byte offset `startByte`. The text is kept so that
    // Search() can continue after the match. Throws RegExSearchPatternException
    // for an invalid pattern.
    std::optional<RegExMatch> Search(std::string_view text, std::size_t startByte = 0);
    // Continues the last search after the end of its last match.
    std::optional<RegExMatch> Search();

    // The text with the first match, or every match when ReplaceAllMatches is
    // set, replaced by the expansion of ReplacementPattern (see Expand).
    std::string Replace(std::string_view text);

    // One search of `subject` from byte offset `start` without keeping the
    // subject: on a match, its byte range is stored in matchStart and matchEnd.
    // With `anchored` the match must begin at `start`. The empty-match rule is
    // the caller's. Throws RegExException when the limit is reached, so that a
    // caller never takes a half-done search for "no match".
    bool Find(std::string_view subject, std::size_t start, std::size_t& matchStart, std::size_t& matchEnd,
              bool anchored = false);
    // After a Find that found something: the byte offsets of the whole match
    // and of each group (start and end pairs, kUnset for a group that took no
    // part), valid until the next search; and how many pairs there are.
    const std::size_t* FoundOffsets() const;
    int FoundGroupCount() const;

    // True when the last Search or Replace stopped at a backtracking limit.
    bool LimitReached() const { return limitReached_; }

    // Throws RegExSearchPatternException when SearchPattern does not compile
    // under the current options.
    void Validate();

    // Expands a replacement pattern for one match: "$0" (or "\0") inserts the
    // whole match; "\1" to "\9" and "$1" to "$9" insert that group, or nothing
    // when the group did not take part or does not exist; "\t" a tab, "\r" a
    // carriage return, "\\" a backslash; a backslash before any other character
    // that is not a letter or digit inserts that character. Everything else,
    // a backslash before another letter included, is inserted as written.
    static void Expand(std::string& out, std::string_view replacement, std::string_view subject,
                       const std::size_t* offsets, int groupCount);
    // An offset of a group that did not take part in a match.
    static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

    struct Compiled;
    // `pattern` compiled under `options`, from the process-wide cache. Throws
    // RegExSearchPatternException when it does not compile.
    static std::shared_ptr<const Compiled> Compile(std::string_view pattern, const RegExOptions& options);

private:
    struct SubjectFlags;

    const std::shared_ptr<const Compiled>& compiled();
    // One search at `start`; returns false for no match (or a limit reached).
    bool matchOnce(const Compiled& c, std::string_view subject, std::size_t start, bool notEmptyAtStart);
    // The next match from `pos`, applying the empty-match rule. Updates pos and
    // lastWasEmpty for the following call.
    bool nextMatch(const Compiled& c, std::string_view subject, std::size_t& pos, bool& lastWasEmpty);
    void ensureMatchData(const Compiled& c);

    std::shared_ptr<const Compiled> compiled_;
    std::string compiledKey_;
    void* matchData_ = nullptr;     // pcre2_match_data_8*
    std::uint32_t matchDataPairs_ = 0;
    std::uint32_t subjectFlags_ = 0;
    void* matchContext_ = nullptr;  // pcre2_match_context_8*
    void* jitStack_ = nullptr;      // pcre2_jit_stack_8*
    std::uint32_t contextMatchLimit_ = 0;
    std::uint32_t contextDepthLimit_ = 0;

    std::shared_ptr<const std::string> subject_;
    bool subjectValid_ = false;
    std::size_t continueAt_ = 0;
    bool lastWasEmpty_ = false;
    bool limitReached_ = false;
};
