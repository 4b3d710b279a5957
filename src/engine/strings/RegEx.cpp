#include "engine/strings/RegEx.h"

#include "engine/strings/Utf8.h"

#include "engine/strings/RegExCompiled.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// The cache key of a pattern under options: the two options, whether its
// steps are counted, then the pattern.
std::string CacheKey(std::string_view pattern, const RegExOptions& options, bool counted)
{
    std::string key;
    key.reserve(pattern.size() + 3);
    key.push_back(options.CaseSensitive ? 'c' : 'i');
    key.push_back(options.DotMatchAll ? 's' : '-');
    key.push_back(counted ? 'b' : '-');
    key.append(pattern);
    return key;
}

// Compiled patterns shared by every expression object. pcre2_code is read-only
// once compiled, so one compilation serves every thread; the map is guarded.
class CompileCache
{
public:
    std::shared_ptr<const RegEx::Compiled> get(const std::string& key, std::string_view pattern,
                                               std::uint32_t options)
    {
        {
            std::lock_guard lock(mutex_);
            auto it = map_.find(key);
            if (it != map_.end()) return it->second;
        }
        auto compiled = compile(pattern, options);
        std::lock_guard lock(mutex_);
        // User patterns can be many; dropping the cache now and then keeps it
        // small, and expressions still using an entry keep it alive.
        if (map_.size() >= kMaxEntries) map_.clear();
        map_.emplace(key, compiled);
        return compiled;
    }

private:
    static constexpr std::size_t kMaxEntries = 256;

    static std::shared_ptr<const RegEx::Compiled> compile(std::string_view pattern, std::uint32_t options)
    {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        pcre2_set_bsr(context, PCRE2_BSR_ANYCRLF);
        auto compiled = std::make_shared<RegEx::Compiled>();
        auto make = [&](std::uint32_t extra) {
            int error = 0;
            PCRE2_SIZE errorOffset = 0;
            pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                             options | extra, &error, &errorOffset, context);
            if (!code) {
                pcre2_compile_context_free(context);
                PCRE2_UCHAR buffer[256];
                pcre2_get_error_message(error, buffer, sizeof buffer);
                std::string message = std::string(reinterpret_cast<const char*>(buffer)) + " at offset " +
                                      std::to_string(errorOffset);
                if (error == PCRE2_ERROR_BACKSLASH_C_CALLER_DISABLED)
                    throw RegExByteEscapeException(message);
                throw RegExSearchPatternException(message);
            }
            pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs
            return code;
        };
        compiled->code = make(0);
        // An anchored try looks at one place: the start-up checks, which look
        // ahead through the subject for a character every match needs, would
        // read the rest of the subject at every try.
        compiled->anchored = make(PCRE2_ANCHORED | PCRE2_NO_START_OPTIMIZE);
        std::size_t jitSize = 0;
        pcre2_pattern_info(compiled->anchored, PCRE2_INFO_JITSIZE, &jitSize);
        compiled->anchoredJit = jitSize != 0;
        pcre2_compile_context_free(context);
        std::uint32_t captures = 0;
        pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &captures);
        compiled->groupCount = static_cast<int>(captures) + 1;
        return compiled;
    }

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const RegEx::Compiled>> map_;
};

CompileCache& Cache()
{
    static CompileCache cache;
    return cache;
}

// A replacement pattern cut into literal pieces and group references, so that
// it is read once per replace and not once per match.
struct Piece
{
    int group = -1;  // -1: literal
    std::string literal;
};

std::vector<Piece> ParseReplacement(std::string_view r)
{
    std::vector<Piece> pieces;
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) {
            pieces.push_back({-1, std::move(literal)});
            literal.clear();
        }
    };
    for (std::size_t i = 0; i < r.size(); ++i) {
        const char c = r[i];
        if ((c == '\\' || c == '$') && i + 1 < r.size()) {
            const char d = r[i + 1];
            if (d >= '0' && d <= '9') {
                flush();
                pieces.push_back({d - '0', {}});
                ++i;
                continue;
            }
            if (c == '\\') {
                const bool letter = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z');
                if (d == 't') {
                    literal.push_back('\t');
                    ++i;
                } else if (d == 'r') {
                    literal.push_back('\r');
                    ++i;
                } else if (!letter && static_cast<unsigned char>(d) < 0x80) {
                    literal.push_back(d);
                    ++i;
                } else {
                    literal.push_back(c);  // kept as written
                }
                continue;
            }
        }
        literal.push_back(c);
    }
    flush();
    return pieces;
}

void ApplyPieces(std::string& out, const std::vector<Piece>& pieces, std::string_view subject,
                 const std::size_t* offsets, int groupCount)
{
    for (const Piece& p : pieces) {
        if (p.group < 0) {
            out.append(p.literal);
        } else if (p.group < groupCount) {
            const std::size_t s = offsets[2 * p.group];
            const std::size_t e = offsets[2 * p.group + 1];
            if (s != PCRE2_UNSET && e != PCRE2_UNSET && e >= s) out.append(subject.substr(s, e - s));
        }
    }
}

} // namespace

std::shared_ptr<const RegEx::Compiled> RegEx::Compile(std::string_view pattern, const RegExOptions& options,
                                                      bool counted)
{
    // \C would match one byte of a character, and a replace would leave the
    // rest of it, bytes that are no text.
    std::uint32_t flags =
        PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (!options.CaseSensitive) flags |= PCRE2_CASELESS;
    if (options.DotMatchAll) flags |= PCRE2_DOTALL;
    // A counted pattern calls back before each of its items. Without
    // possessive repeats made up by the compiler, giving characters back to a
    // repeat passes through a call too; the result is the same.
    if (counted) flags |= PCRE2_AUTO_CALLOUT | PCRE2_NO_AUTO_POSSESS;
    return Cache().get(CacheKey(pattern, options, counted), pattern, flags);
}

// ------------------------------------------------------------ RegExInternals

namespace RegExInternals {

pcre2_match_context* NewMatchContext(pcre2_jit_stack*& stack)
{
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (!context) throw std::bad_alloc();
    stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
    return context;
}

void SetMatchLimits(pcre2_match_context* context, std::uint32_t matchLimit, std::uint32_t depthLimit)
{
    pcre2_set_match_limit(context, matchLimit ? matchLimit : UINT32_MAX);
    pcre2_set_depth_limit(context, depthLimit ? depthLimit : UINT32_MAX);
}

bool IsLimit(int rc)
{
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

void ThrowMatchError(int rc)
{
    // Running out of memory or stack is no fault of the pattern: reported as
    // what it is, never as a pattern error.
    if (rc == PCRE2_ERROR_NOMEMORY || rc == PCRE2_ERROR_HEAPLIMIT) throw std::bad_alloc();
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT)
        throw StackOverflowException("The search ran out of stack");
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(rc, buffer, sizeof buffer);
    throw RegExException(reinterpret_cast<const char*>(buffer));
}

} // namespace RegExInternals

// --------------------------------------------------------------- RegExBudget

RegExBudget::RegExBudget(std::size_t textBytes)
    : total_(kBaseSteps + kStepsPerByte * static_cast<std::uint64_t>(textBytes)), textBytes_(textBytes)
{
}

bool RegExBudget::draw(std::uint64_t steps)
{
    if (exhausted_ || stopped_) return false;
    if (progress_ && progress_->StopRequested()) {
        stopped_ = true;
        return false;
    }
    if (steps > total_ - spent_) {
        spent_ = total_;
        exhausted_ = true;
        if (progress_) report();
        return false;
    }
    spent_ += steps;
    if (progress_ && spent_ >= nextReport_) {
        nextReport_ = spent_ + total_ / 1024;
        report();
    }
    return true;
}

void RegExBudget::tries(std::size_t at)
{
    if (progress_ && at > reached_) {
        reached_ = at;
        report();
    }
}

void RegExBudget::report()
{
    const double throughText = textBytes_ ? static_cast<double>(reached_) / static_cast<double>(textBytes_) : 0.0;
    const double throughBudget = static_cast<double>(spent_) / static_cast<double>(total_);
    const double done = std::min(1.0, std::max(throughText, throughBudget));
    progress_->Reached(static_cast<std::uint64_t>(done * static_cast<double>(progress_->Total())));
}

// ---------------------------------------------------------------- RegExMatch

RegExMatch::RegExMatch(std::shared_ptr<const std::string> subject, std::vector<std::size_t> offsets)
    : subject_(std::move(subject)), offsets_(std::move(offsets))
{
}

std::int64_t RegExMatch::SubExpressionStartB(int n) const
{
    if (n < 0 || n >= SubExpressionCount() || offsets_[2 * n] == PCRE2_UNSET) return -1;
    return static_cast<std::int64_t>(offsets_[2 * n]);
}

std::string_view RegExMatch::SubExpressionView(int n) const
{
    if (n < 0 || n >= SubExpressionCount()) return {};
    const std::size_t s = offsets_[2 * n];
    const std::size_t e = offsets_[2 * n + 1];
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s) return {};
    return std::string_view(*subject_).substr(s, e - s);
}

std::string RegExMatch::SubExpressionString(int n) const { return std::string(SubExpressionView(n)); }

// --------------------------------------------------------------------- RegEx

namespace {
// PCRE2's own default: memory runs out before it is reached.
constexpr std::uint32_t kNoHeapLimit = 20'000'000;
} // namespace

// A subject checked once to be valid UTF-8 is matched without PCRE2's own
// check, which would otherwise read the rest of the subject at every search
// where the interpreter runs. An invalid one is still matched safely: invalid
// sequences never match.
struct RegEx::SubjectFlags
{
    std::uint32_t& flags;
    SubjectFlags(std::uint32_t& f, bool valid) : flags(f) { flags = valid ? PCRE2_NO_UTF_CHECK : 0; }
    ~SubjectFlags() { flags = 0; }
};

RegEx::RegEx() = default;

RegEx::RegEx(std::string searchPattern) : SearchPattern(std::move(searchPattern)) {}

RegEx::~RegEx()
{
    if (matchData_) pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
    if (matchContext_) pcre2_match_context_free(static_cast<pcre2_match_context*>(matchContext_));
    if (jitStack_) pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jitStack_));
}

const std::shared_ptr<const RegEx::Compiled>& RegEx::compiled()
{
    // Most searches use the pattern and options of the search before: those
    // are compared in place, without building the cache key for every one of
    // the many short searches that some filters make.
    const bool counted = budget_ != nullptr;
    if (compiled_ && compiledKey_.size() == SearchPattern.size() + 3 &&
        compiledKey_[0] == (Options.CaseSensitive ? 'c' : 'i') && compiledKey_[1] == (Options.DotMatchAll ? 's' : '-') &&
        compiledKey_[2] == (counted ? 'b' : '-') && std::string_view(compiledKey_).substr(3) == SearchPattern)
        return compiled_;
    std::string key = CacheKey(SearchPattern, Options, counted);
    if (!compiled_ || key != compiledKey_) {
        compiled_ = Compile(SearchPattern, Options, counted);
        compiledKey_ = std::move(key);
    }
    return compiled_;
}

void RegEx::Validate() { compiled(); }

void RegEx::ensureMatchData(const Compiled& c)
{
    if (!matchData_ || matchDataPairs_ < static_cast<std::uint32_t>(c.groupCount)) {
        if (matchData_) pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
        matchData_ = pcre2_match_data_create(static_cast<std::uint32_t>(c.groupCount), nullptr);
        if (!matchData_) throw std::bad_alloc();
        matchDataPairs_ = static_cast<std::uint32_t>(c.groupCount);
    }
    if (!matchContext_) {
        pcre2_jit_stack* stack = nullptr;
        matchContext_ = RegExInternals::NewMatchContext(stack);
        jitStack_ = stack;
        contextMatchLimit_ = contextDepthLimit_ = ~0u;
    }
}

void RegEx::applyLimits(std::uint32_t matchLimit, std::uint32_t depthLimit)
{
    if (contextMatchLimit_ != matchLimit || contextDepthLimit_ != depthLimit) {
        RegExInternals::SetMatchLimits(static_cast<pcre2_match_context*>(matchContext_), matchLimit, depthLimit);
        contextMatchLimit_ = matchLimit;
        contextDepthLimit_ = depthLimit;
    }
}

int RegEx::countStep(pcre2_callout_block_8* block, void* self)
{
    // One step for the item, and one for each character the matcher moved
    // over since the last item: a repeat that runs along the text, or a jump
    // to the next place to try, costs what it scans.
    auto& re = *static_cast<RegEx*>(self);
    const std::size_t at = block->current_position;
    const std::size_t moved = at > re.lastStepPosition_ ? at - re.lastStepPosition_ : re.lastStepPosition_ - at;
    re.lastStepPosition_ = at;
    re.budget_->tries(block->start_match);
    return re.budget_->draw(1 + moved) ? 0 : PCRE2_ERROR_MATCHLIMIT;
}

int RegEx::runMatch(const void* code, std::string_view subject, std::size_t start, std::uint32_t flags)
{
    auto* context = static_cast<pcre2_match_context*>(matchContext_);
    auto call = [&](std::uint32_t extra) {
        lastStepPosition_ = start;
        return pcre2_match(static_cast<const pcre2_code*>(code), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                           subject.size(), start, flags | extra, static_cast<pcre2_match_data*>(matchData_), context);
    };
    if (budget_) {
        if (budget_->Exhausted() || budget_->Stopped()) return PCRE2_ERROR_MATCHLIMIT;
        // The budget bounds the steps; the depth limit, the memory of one
        // search.
        applyLimits(0, RegExBudget::kDepthLimit);
        pcre2_set_heap_limit(context, RegExBudget::kHeapLimitKiB);
        pcre2_set_callout(context, &RegEx::countStep, this);
    } else {
        applyLimits(Options.MatchLimit, Options.DepthLimit);
        pcre2_set_heap_limit(context, kNoHeapLimit);
        pcre2_set_callout(context, nullptr, nullptr);
    }
    int rc = call(0);
    // The machine code's stack has a fixed size: a search that runs out of
    // it runs again in the interpreter, which keeps its backtracking on the
    // heap, so that a long subject never fails where a short one works.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = call(PCRE2_NO_JIT);
    if (budget_ && RegExInternals::IsLimit(rc) && !budget_->stopped_) budget_->exhausted_ = true;
    return rc;
}

bool RegEx::matchOnce(const Compiled& c, std::string_view subject, std::size_t start, bool notEmptyAtStart)
{
    const std::uint32_t flags = (notEmptyAtStart ? PCRE2_NOTEMPTY_ATSTART : 0) | subjectFlags_;
    const int rc = runMatch(notEmptyAtStart ? c.anchored : c.code, subject, start, flags);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
    if (RegExInternals::IsLimit(rc)) {
        limitReached_ = true;
        return false;
    }
    RegExInternals::ThrowMatchError(rc);
}

bool RegEx::nextMatch(const Compiled& c, std::string_view subject, std::size_t& pos, bool& lastWasEmpty)
{
    if (pos > subject.size()) return false;
    if (lastWasEmpty) {
        // An empty match was found here last time: look for a non-empty one at
        // the same place, else move on by one character (CR LF counts as one).
        if (matchOnce(c, subject, pos, true)) {
            const auto* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
            pos = ov[1];
            lastWasEmpty = ov[0] == ov[1];
            return true;
        }
        if (limitReached_ || pos >= subject.size()) return false;
        if (subject[pos] == '\r' && pos + 1 < subject.size() && subject[pos + 1] == '\n')
            pos += 2;
        else
            pos += Utf8::ValidSequenceLength(subject, pos);
        lastWasEmpty = false;
    }
    if (!matchOnce(c, subject, pos, false)) return false;
    const auto* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
    pos = ov[1];
    lastWasEmpty = ov[0] == ov[1];
    return true;
}

std::optional<RegExMatch> RegEx::Search(std::string_view text, std::size_t startByte)
{
    subject_ = std::make_shared<const std::string>(text);
    subjectValid_ = Utf8::IsValid(text);
    continueAt_ = startByte;
    lastWasEmpty_ = false;
    return Search();
}

std::optional<RegExMatch> RegEx::Search()
{
    limitReached_ = false;
    if (!subject_) return std::nullopt;
    auto c = compiled();
    ensureMatchData(*c);
    SubjectFlags flags(subjectFlags_, subjectValid_);
    if (!nextMatch(*c, *subject_, continueAt_, lastWasEmpty_)) return std::nullopt;
    const auto* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
    std::vector<std::size_t> offsets(ov, ov + 2 * c->groupCount);
    return RegExMatch(subject_, std::move(offsets));
}

bool RegEx::Find(std::string_view subject, std::size_t start, std::size_t& matchStart, std::size_t& matchEnd,
                 bool anchored)
{
    limitReached_ = false;
    if (start > subject.size()) return false;
    const auto& c = compiled();  // held by this object for the whole search
    ensureMatchData(*c);
    const int rc = runMatch(anchored ? c->anchored : c->code, subject, start, 0);
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
    if (rc < 0) {
        limitReached_ = RegExInternals::IsLimit(rc);
        // Under a budget, running out is a failed search that the caller
        // reads from the budget.
        if (limitReached_ && budget_) return false;
        RegExInternals::ThrowMatchError(rc);
    }
    const auto* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
    matchStart = ov[0];
    matchEnd = ov[1];
    return true;
}

const std::size_t* RegEx::FoundOffsets() const
{
    return matchData_ ? pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_)) : nullptr;
}

int RegEx::FoundGroupCount() const { return compiled_ ? compiled_->groupCount : 0; }

std::string RegEx::Replace(std::string_view text)
{
    limitReached_ = false;
    auto c = compiled();
    ensureMatchData(*c);
    const std::vector<Piece> pieces = ParseReplacement(ReplacementPattern);
    SubjectFlags flags(subjectFlags_, Utf8::IsValid(text));

    // Room for a result a little longer than the text (a space after each
    // line, say) without moving it to a buffer twice its size: unwritten room
    // takes no memory.
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t pos = 0;
    std::size_t copied = 0;
    bool lastWasEmpty = false;
    while (nextMatch(*c, text, pos, lastWasEmpty)) {
        const auto* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
        const std::size_t start = ov[0] < copied ? copied : ov[0];
        out.append(text.substr(copied, start - copied));
        ApplyPieces(out, pieces, text, ov, c->groupCount);
        copied = ov[1] < start ? start : ov[1];
        if (!Options.ReplaceAllMatches) break;
    }
    out.append(text.substr(copied));
    return out;
}

void RegEx::Expand(std::string& out, std::string_view replacement, std::string_view subject,
                   const std::size_t* offsets, int groupCount)
{
    // Callers expand one replacement at many matches in a row: it is read
    // once for all of them.
    thread_local std::string lastReplacement;
    thread_local std::vector<Piece> lastPieces;
    if (replacement != lastReplacement || lastPieces.empty()) {
        lastPieces = ParseReplacement(replacement);
        lastReplacement.assign(replacement);
    }
    ApplyPieces(out, lastPieces, subject, offsets, groupCount);
}
