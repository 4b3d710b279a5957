#pragma once

#include "engine/strings/WorkProgress.h"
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
// RegExException. No pattern may use \C, which matches one byte: it would cut
// a character in two and leave bytes that are no text (its pattern throws
// RegExByteEscapeException, a RegExSearchPatternException).
//
// Patterns typed by the user run under a RegExBudget (see below) shared by all
// the searches of one operation, so that no pattern can hang the program.

class RegExByteEscapeException : public RegExSearchPatternException
{
public:
    using RegExSearchPatternException::RegExSearchPatternException;
};

struct RegExOptions
{
    bool CaseSensitive = false;
    bool DotMatchAll = false;
    // Replace replaces every non-overlapping match instead of the first one.
    bool ReplaceAllMatches = false;
    // Backtracking limits of one search; 0 sets none. A search that reaches a
    // limit counts as a failed search (see LimitReached).
    std::uint32_t MatchLimit = 0;
    std::uint32_t DepthLimit = 0;

    // Per-search limits for a pattern typed by the user where no budget is
    // used (see RegExBudget, which bounds a whole operation instead).
    static constexpr std::uint32_t kUserMatchLimit = 5'000'000;
    static constexpr std::uint32_t kUserDepthLimit = 100'000;
    void UseUserPatternLimits()
    {
        MatchLimit = kUserMatchLimit;
        DepthLimit = kUserDepthLimit;
    }
};

// The work allowed to one whole operation with a user's pattern: a replace
// entry run over a text, quick replace's Apply, Replace All, one Find Next or
// Find Previous. The operation makes one budget for the text it searches and
// hands it to each RegEx it uses (RegEx::SetBudget); every search made under it
// draws its matcher steps from it: one per pattern item the matcher tries, and
// one per character it moves over between two items, at every place it tries,
// so that the count follows the real work. Each search is also held to a
// nesting depth. The allowance grows linearly with the text, kStepsPerByte per
// byte above kBaseSteps; ordinary patterns take a few steps per byte, while a
// pattern that backtracks badly at every place runs out of it. The count is
// deterministic: the same pattern on the same text spends the same steps.
//
// When the budget runs out, the search that ran out counts as a failed search
// (Search returns nothing, Find returns false, Replace stops copying the rest
// unchanged) and Exhausted() turns true, as does the expression's
// LimitReached(): the caller then reports "too complex for this text" or takes
// it as "not found", and never as a syntax error. Every later search under an
// exhausted budget fails at once.
//
//     RegExBudget budget(text.size());
//     RegEx expression(pattern);
//     expression.SetBudget(&budget);
//     const std::string result = expression.Replace(text);
//     if (budget.Exhausted()) { /* too complex: keep the text */ }
//
// An operation that runs on a worker thread hands the budget the
// WorkProgress it shares with the window waiting for it (Watch): the budget
// reports there how far the operation has got, in parts of the progress's
// total: as far as the searches have got through the text or through the
// budget, whichever is further, since the operation ends at the end of
// either. It stops the searches at once when a stop is asked for. The search under way then fails, as does
// every later one, and Stopped() turns true (Exhausted() stays as it was).
//
// A budget is not shared between threads; it must outlive the searches that
// use it (SetBudget(nullptr) detaches it).
class RegExBudget
{
public:
    static constexpr std::uint64_t kStepsPerByte = 200;
    static constexpr std::uint64_t kBaseSteps = 20'000'000;
    // The deepest nesting of backtracking one search may reach, and the
    // memory (in KiB) it may hold for it: a group repeated over a long run
    // nests once per repetition.
    static constexpr std::uint32_t kDepthLimit = 2'000'000;
    static constexpr std::size_t kHeapLimitKiB = 512 * 1024;

    // The budget of an operation on a text of `textBytes` bytes.
    explicit RegExBudget(std::size_t textBytes);

    // Steps allowed in all, steps already drawn, and those left.
    std::uint64_t Total() const { return total_; }
    std::uint64_t Spent() const { return spent_; }
    std::uint64_t Remaining() const { return total_ - spent_; }
    // True once a search ran out of the budget (or reached the depth limit).
    bool Exhausted() const { return exhausted_; }

    // Reports to `progress` and stops when it asks (see above); nullptr: none.
    void Watch(WorkProgress* progress) { progress_ = progress; }
    // True once the searches stopped because a stop was asked for.
    bool Stopped() const { return stopped_; }

private:
    friend class RegEx;
    // Takes `steps` from the budget; false (and exhausted, or stopped) when
    // they are not all left or a stop was asked for.
    bool draw(std::uint64_t steps);
    // A search tries a match at byte `at` of its text.
    void tries(std::size_t at);
    void report();
    std::uint64_t total_;
    std::uint64_t textBytes_;
    std::uint64_t spent_ = 0;
    bool exhausted_ = false;
    bool stopped_ = false;
    WorkProgress* progress_ = nullptr;
    std::size_t reached_ = 0;
    std::uint64_t nextReport_ = 0;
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
    // Byte length of group n; 0 when it did not take part or does not exist.
    std::size_t SubExpressionLengthB(int n) const { return SubExpressionView(n).size(); }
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

    // True when the last Search, Replace or Find (under a budget) stopped at a
    // backtracking limit, ran out of the budget or was stopped by it.
    bool LimitReached() const { return limitReached_; }

    // Runs every following search under `budget` (see RegExBudget), which then
    // takes the place of Options.MatchLimit and Options.DepthLimit; under a
    // budget, Find returns false instead of throwing when the budget runs out.
    // nullptr returns to the per-search limits of Options.
    void SetBudget(RegExBudget* budget) { budget_ = budget; }
    RegExBudget* Budget() const { return budget_; }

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
    // With `counted`, the compilation calls back before each item, which the
    // searches under a budget count.
    static std::shared_ptr<const Compiled> Compile(std::string_view pattern, const RegExOptions& options,
                                                   bool counted = false);

private:
    struct SubjectFlags;

    const std::shared_ptr<const Compiled>& compiled();
    // The callout of a search under a budget: draws the step from it.
    static int countStep(struct pcre2_callout_block_8* block, void* self);
    // One pcre2_match call under the limits or the budget in force.
    int runMatch(const void* code, std::string_view subject, std::size_t start, std::uint32_t flags);
    void applyLimits(std::uint32_t matchLimit, std::uint32_t depthLimit);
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
    RegExBudget* budget_ = nullptr;
    std::size_t lastStepPosition_ = 0;

    std::shared_ptr<const std::string> subject_;
    bool subjectValid_ = false;
    std::size_t continueAt_ = 0;
    bool lastWasEmpty_ = false;
    bool limitReached_ = false;
};
