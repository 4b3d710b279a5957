#include "document/core/QuickReplace.h"

#include "document/core/DocumentSearch.h"
#include "document/core/TextPositions.h"
#include "engine/filters/PlainReplace.h"
#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf8.h"
#include "texts/Locales.h"

QuickReplace::Result QuickReplace::Apply(std::string_view text, std::string_view find, std::string_view replace,
                                         bool ignoreCase, bool isRegEx, bool wholeWordsOnly, WorkProgress* progress)
{
    Result result;
    if (find.empty()) {
        // An empty find text matches nothing, rather than the empty gap
        // between every two characters (the window offers no Apply for it).
        result.newText = text;
        result.oldLength = result.newLength = CodePoints::Count(text);
        return result;
    }
    if (!isRegEx && !ignoreCase && !wholeWordsOnly && Utf8::IsValid(find)) {
        // A literal find text with its case: the matcher would compare bytes
        // (a character of valid UTF-8 never matches in the middle of
        // another), so the bytes are searched directly, in linear time and
        // with no budget to run out of; the replacement goes in as typed.
        // The result's length follows from the count of matches.
        std::size_t count = 0;
        result.newText = PlainReplaceAll(text, find, replace, &count);
        result.oldLength = CodePoints::Count(text);
        result.newLength = result.oldLength + static_cast<std::int64_t>(count) *
                                                  (CodePoints::Count(replace) - CodePoints::Count(find));
        return result;
    }
    // One budget for the whole replacement, made before the expression that
    // uses it so that it outlives it.
    RegExBudget budget(text.size());
    budget.Watch(progress);
    auto expression = DocumentSearch::getInitedSearch(find, replace, !ignoreCase, isRegEx, wholeWordsOnly);
    expression->Options.ReplaceAllMatches = true;
    expression->SetBudget(&budget);
    try {
        result.newText = expression->Replace(text);
        // A pattern stopped by its budget would leave the text half replaced:
        // nothing is replaced, and the user learns that the pattern is valid
        // but asks too much of this text.
        if (budget.Stopped())
            result.outcome = Outcome::Stopped;
        else if (budget.Exhausted())
            result.outcome = Outcome::TooComplex;
    } catch (const RegExByteEscapeException&) {
        result.outcome = Outcome::ByteEscape;
    } catch (const RegExSearchPatternException&) {
        result.outcome = Outcome::InvalidPattern;
    } catch (const RegExException&) {
        // Any other failure of the matcher comes from what the pattern asks
        // of this text, not from how it is written.
        result.outcome = Outcome::TooComplex;
    }
    if (!result.Replaced()) {
        result.newText.clear();
        return result;
    }
    result.oldLength = CodePoints::Count(text);
    result.newLength = CodePoints::Count(result.newText);
    return result;
}

QuickReplace::Alert QuickReplace::AlertFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::ByteEscape:
        return {Locales::kMainWDInvalidRegExPatternMESSAGE(), Locales::kMainWDRegExByteEscapeEXPLANATION()};
    case Outcome::TooComplex:
        return {Locales::kMainWDRegExTooComplexMESSAGE(), Locales::kMainWDRegExTooComplexEXPLANATION()};
    case Outcome::TextChanged:
        return {Locales::kMainWDReplaceTextChangedMESSAGE(), Locales::kMainWDReplaceTextChangedEXPLANATION()};
    default:
        return {Locales::kMainWDInvalidRegExPatternMESSAGE(), Locales::kMainWDInvalidRegExPatternEXPLANATION()};
    }
}
