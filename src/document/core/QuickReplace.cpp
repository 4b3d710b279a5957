#include "document/core/QuickReplace.h"

#include "document/core/DocumentSearch.h"
#include "document/core/TextPositions.h"

QuickReplace::Result QuickReplace::Apply(std::string_view text, std::string_view find, std::string_view replace,
                                         bool ignoreCase, bool isRegEx, bool wholeWordsOnly)
{
    Result result;
    if (find.empty()) {
        // An empty find text matches nothing, rather than the empty gap
        // between every two characters (the window offers no Apply for it).
        result.newText = text;
        result.oldLength = result.newLength = TextPositions::Chars(text);
        return result;
    }
    // One budget for the whole replacement, made before the expression that
    // uses it so that it outlives it.
    RegExBudget budget(text.size());
    auto expression = DocumentSearch::getInitedSearch(find, replace, !ignoreCase, isRegEx, wholeWordsOnly);
    expression->Options.ReplaceAllMatches = true;
    expression->SetBudget(&budget);
    try {
        result.newText = expression->Replace(text);
        // A pattern stopped by its budget would leave the text half replaced:
        // to the user it is a pattern that cannot be used.
        result.validPattern = !budget.Exhausted();
    } catch (const RegExException&) {
        result.validPattern = false;
    }
    if (!result.validPattern) {
        result.newText.clear();
        return result;
    }
    result.oldLength = TextPositions::Chars(text);
    result.newLength = TextPositions::Chars(result.newText);
    return result;
}
