#include "document/core/DocumentSearch.h"

#include "document/core/TextPositions.h"
#include "engine/strings/CaseFold.h"
#include "engine/strings/CodePoints.h"
#include "engine/strings/StringMethods.h"

#include <cxxabi.h>

#include <algorithm>
#include <vector>

namespace {

using Status = DocumentSearch::FindResult::Status;

// One budget for the whole of one operation of the window's search (one Find
// Next with its wrap-around, one Find Previous), so that a pattern that
// backtracks badly fails as "not found" instead of hanging the window. The
// search outlives the operation: the budget is detached when it ends.
class OperationBudget
{
public:
    OperationBudget(RegEx& expression, std::size_t textBytes) : budget(textBytes), expression(expression)
    {
        expression.SetBudget(&budget);
    }
    ~OperationBudget() { expression.SetBudget(nullptr); }
    OperationBudget(const OperationBudget&) = delete;
    OperationBudget& operator=(const OperationBudget&) = delete;

    bool Exhausted() const { return budget.Exhausted(); }

private:
    RegExBudget budget;
    RegEx& expression;
};

// A match as byte offsets into the searched text: start and end of the whole
// match, then of each group (RegEx::kUnset for a group that took no part).
struct Found
{
    std::vector<std::size_t> offsets;
    std::size_t Start() const { return offsets[0]; }
    std::size_t End() const { return offsets[1]; }
    int GroupCount() const { return static_cast<int>(offsets.size() / 2); }
};

Found FromMatch(const RegExMatch& match)
{
    Found found;
    found.offsets.reserve(static_cast<std::size_t>(2 * match.SubExpressionCount()));
    for (int g = 0; g < match.SubExpressionCount(); ++g) {
        const std::int64_t s = match.SubExpressionStartB(g);
        found.offsets.push_back(s < 0 ? RegEx::kUnset : static_cast<std::size_t>(s));
        found.offsets.push_back(s < 0 ? RegEx::kUnset : static_cast<std::size_t>(s) + match.SubExpressionLengthB(g));
    }
    return found;
}

// The first match at or after `startByte`. With skipEmptyAtStart an empty
// match right at `startByte` is the one selected already: the search then
// looks for a longer match there, else moves on, so that Find Next never
// stays on an empty match.
std::optional<Found> SearchFrom(RegEx& expression, std::string_view text, std::size_t startByte,
                                bool skipEmptyAtStart)
{
    if (!skipEmptyAtStart) {
        // One search straight on the text, which is not copied.
        std::size_t s = 0, e = 0;
        if (!expression.Find(text, startByte, s, e)) return std::nullopt;
        const std::size_t* ov = expression.FoundOffsets();
        return Found{std::vector<std::size_t>(ov, ov + 2 * expression.FoundGroupCount())};
    }
    auto match = expression.Search(text, startByte);
    if (match && match->SubExpressionLengthB(0) == 0 &&
        match->SubExpressionStartB(0) == static_cast<std::int64_t>(startByte))
        match = expression.Search();
    if (!match) return std::nullopt;
    return FromMatch(*match);
}

DocumentSearch::SearchMatch MakeMatch(const RegEx& expression, const Found& found, std::string_view text,
                                      std::int64_t selStart)
{
    DocumentSearch::SearchMatch match;
    match.SelStart = selStart;
    const std::size_t end = std::max(found.Start(), found.End());
    match.SelLength = CodePoints::Count(text.substr(found.Start(), end - found.Start()));
    // The replacement with this match's groups, found in `text`.
    if (!expression.ReplacementPattern.empty())
        RegEx::Expand(match.replacement, expression.ReplacementPattern, text, found.offsets.data(),
                      found.GroupCount());
    return match;
}

} // namespace

std::unique_ptr<RegEx> DocumentSearch::getInitedSearch(std::string_view find, std::string_view replace,
                                                       bool matchCase, bool isRegEx, bool wholeWordsOnly)
{
    auto expression = std::make_unique<RegEx>();
    if (isRegEx) {
        expression->SearchPattern = find;
        expression->ReplacementPattern = replace;
    } else {
        const std::string escaped = StringMethods::escapeString(find);
        expression->SearchPattern = wholeWordsOnly ? "\\b" + escaped + "\\b" : escaped;
        expression->ReplacementPattern = StringMethods::escapeString(replace);
    }
    expression->Options.CaseSensitive = matchCase;
    return expression;
}

void DocumentSearch::initSearch(std::string find, std::string replace, bool matchCase, bool isRegEx,
                                bool wholeWordsOnly)
{
    auto expression = getInitedSearch(find, replace, matchCase, isRegEx, wholeWordsOnly);
    searchingString_ = std::move(find);
    replacingString_ = std::move(replace);
    isSearchingRegEx_ = isRegEx;
    isSearchingWholeWordsOnly_ = wholeWordsOnly;
    searching = std::move(expression);
}

bool DocumentSearch::isQuickSearchFor(std::string_view text) const
{
    return searching && CaseFold::Equal(searchingString_, text) && !searching->Options.CaseSensitive &&
           !isSearchingRegEx_ && !isSearchingWholeWordsOnly_;
}

DocumentSearch::FindResult DocumentSearch::findNext(bool forward, std::string_view text, std::int64_t selStart,
                                                    std::int64_t selLength)
{
    if (!searching) return {Status::NoSearch, {}};
    if (!forward) return findPrevious(text, selStart);
    try {
        RegEx& expression = *searching;
        const OperationBudget budget(expression, text.size());
        const std::int64_t end = std::max<std::int64_t>(selStart, 0) + std::max<std::int64_t>(selLength, 0);
        const std::size_t endByte = TextPositions::ByteOffset(text, end);
        const bool onEmptyMatch =
            searchMatch_ && searchMatch_->SelLength == 0 && searchMatch_->SelStart == end;

        std::int64_t startChars = end;
        std::size_t startByte = endByte;
        auto match = SearchFrom(expression, text, endByte, onEmptyMatch);
        if (!match && !budget.Exhausted()) {
            // Wrap-around, also when the first search began at the start.
            startChars = 0;
            startByte = 0;
            match = SearchFrom(expression, text, 0, false);
        }
        if (budget.Exhausted() || !match) return {Status::NotFound, {}};
        const std::size_t matchByte = match->Start();
        if (matchByte < startByte) {
            // Not expected of a search from startByte; counted from the start
            // rather than trusted.
            startChars = 0;
            startByte = 0;
        }
        const std::int64_t at = startChars + CodePoints::Count(text.substr(startByte, matchByte - startByte));
        return {Status::Found, MakeMatch(expression, *match, text, at)};
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // An invalid pattern makes Find Next do nothing at all.
        return {Status::Failed, {}};
    }
}

DocumentSearch::FindResult DocumentSearch::findPrevious(std::string_view text, std::int64_t selStart)
{
    if (!searching) return {Status::NoSearch, {}};
    RegEx& expression = *searching;
    // Every match of the text, in order, gathered in one run. A pattern that
    // fails, by its syntax or by its budget, gathers nothing: a beep.
    std::vector<RegExMatch> matches;
    try {
        const OperationBudget budget(expression, text.size());
        for (auto match = expression.Search(text, 0); match; match = expression.Search())
            matches.push_back(std::move(*match));
        if (budget.Exhausted()) matches.clear();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        matches.clear();
    }
    if (matches.empty()) return {Status::NotFound, {}};

    // The ends grow with the index, each match being searched from the end of
    // the one before: the last match that ends at or before the caret, else
    // the last match of the text.
    const std::size_t caretByte = TextPositions::ByteOffset(text, selStart);
    const auto after = std::upper_bound(matches.begin(), matches.end(), caretByte,
                                        [](std::size_t caret, const RegExMatch& m) {
                                            return caret < static_cast<std::size_t>(m.SubExpressionStartB(0)) +
                                                               m.SubExpressionLengthB(0);
                                        });
    const Found chosen = FromMatch(after == matches.begin() ? matches.back() : *(after - 1));
    return {Status::Found,
            MakeMatch(expression, chosen, text, CodePoints::Count(text.substr(0, chosen.Start())))};
}

std::optional<DocumentSearch::ReplaceEdit> DocumentSearch::replaceOne()
{
    if (!searchMatch_) return std::nullopt;
    SearchMatch match = std::move(*searchMatch_);
    searchMatch_.reset();
    ReplaceEdit edit;
    edit.Start = match.SelStart;
    edit.OldLength = match.SelLength;
    edit.NewLength = CodePoints::Count(match.replacement);
    edit.Text = std::move(match.replacement);
    return edit;
}
