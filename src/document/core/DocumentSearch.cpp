#include "document/core/DocumentSearch.h"

#include "document/core/TextPositions.h"
#include "engine/strings/CaseFold.h"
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

// The first match at or after `startByte`. With skipEmptyAtStart an empty
// match right at `startByte` is the one selected already: the search then
// looks for a longer match there, else moves on, so that Find Next never
// stays on an empty match.
std::optional<RegExMatch> SearchFrom(RegEx& expression, std::string_view text, std::size_t startByte,
                                     bool skipEmptyAtStart)
{
    auto match = expression.Search(text, startByte);
    if (match && skipEmptyAtStart && match->SubExpressionLengthB(0) == 0 &&
        match->SubExpressionStartB(0) == static_cast<std::int64_t>(startByte))
        match = expression.Search();
    return match;
}

// The search's replacement with the groups of `match`, found in `text`.
std::string Replacement(const RegEx& expression, const RegExMatch& match, std::string_view text)
{
    if (expression.ReplacementPattern.empty()) return {};
    std::vector<std::size_t> offsets;
    offsets.reserve(static_cast<std::size_t>(2 * match.SubExpressionCount()));
    for (int g = 0; g < match.SubExpressionCount(); ++g) {
        const std::int64_t s = match.SubExpressionStartB(g);
        offsets.push_back(s < 0 ? RegEx::kUnset : static_cast<std::size_t>(s));
        offsets.push_back(s < 0 ? RegEx::kUnset : static_cast<std::size_t>(s) + match.SubExpressionLengthB(g));
    }
    std::string out;
    RegEx::Expand(out, expression.ReplacementPattern, text, offsets.data(), match.SubExpressionCount());
    return out;
}

DocumentSearch::SearchMatch MakeMatch(const RegEx& expression, const RegExMatch& match, std::string_view text,
                                      std::int64_t selStart)
{
    DocumentSearch::SearchMatch found;
    found.SelStart = selStart;
    found.SelLength = TextPositions::Chars(match.SubExpressionView(0));
    found.replacement = Replacement(expression, match, text);
    return found;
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
        const auto matchByte = static_cast<std::size_t>(match->SubExpressionStartB(0));
        if (matchByte < startByte) {
            // Not expected of a search from startByte; counted from the start
            // rather than trusted.
            startChars = 0;
            startByte = 0;
        }
        const std::int64_t at = startChars + TextPositions::Chars(text.substr(startByte, matchByte - startByte));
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
    const RegExMatch& chosen = after == matches.begin() ? matches.back() : *(after - 1);
    const auto matchByte = static_cast<std::size_t>(chosen.SubExpressionStartB(0));
    return {Status::Found, MakeMatch(expression, chosen, text, TextPositions::Chars(text.substr(0, matchByte)))};
}

std::optional<DocumentSearch::ReplaceEdit> DocumentSearch::replaceOne()
{
    if (!searchMatch_) return std::nullopt;
    SearchMatch match = std::move(*searchMatch_);
    searchMatch_.reset();
    ReplaceEdit edit;
    edit.Start = match.SelStart;
    edit.OldLength = match.SelLength;
    edit.NewLength = TextPositions::Chars(match.replacement);
    edit.Text = std::move(match.replacement);
    return edit;
}
