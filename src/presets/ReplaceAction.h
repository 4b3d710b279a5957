#pragma once

#include "presets/TextAction.h"

#include <string>

// One find and replace entry of a replace preset. Four modes, by the two flags:
// neither, a literal find that ignores case; matchCase, a literal find that
// matches case; isRegEx, a regular expression that ignores case; both, one that
// matches case. A literal replacement is inserted exactly as typed; a regular
// expression's replacement may bring in the match ("$0") and its groups ("$1",
// "\1").
class ReplaceAction : public TextAction
{
public:
    ReplaceAction(std::string replaceT, std::string swith, bool isRegEx, bool matchCase);

    // The find text is a regular expression and the replacement a pattern.
    bool isRegEx;
    // The search tells upper from lower case.
    bool matchCase;
    // The find text, as the user typed it.
    std::string replaceT;
    // The replacement text.
    std::string swith;

    // "Replace: "find"", a line end, "with: "replacement"", then, after an empty
    // line, the option lines "Regular Expression" and "Match case" that apply.
    std::string getDescriptiveText() const override;

    // The text with every match replaced, from the start, matches never
    // overlapping. An empty literal find text changes nothing. All the
    // searches over the text share one RegExBudget. A pattern that does not
    // compile throws AbortCleaningException with the syntax-error message (one
    // that uses \C, with the message that \C is not allowed); one that runs
    // out of the budget, with the message that it is too complex for this
    // text. Either way the caller keeps its text.
    std::string performAction(const std::string& text) const override;
};
