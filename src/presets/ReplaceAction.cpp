#include "presets/ReplaceAction.h"

#include "errors/core/AbortCleaningException.h"
#include "errors/core/Guarded.h"
#include "engine/Globals.h"
#include "engine/strings/RegEx.h"
#include "engine/strings/StringMethods.h"
#include "texts/Locales.h"

namespace
{
// The line end of the program's own texts.
constexpr char kLineEnd = '\r';

std::string WithoutFirstAmpersand(std::string caption)
{
    if (const auto at = caption.find('&'); at != std::string::npos)
        caption.erase(at, 1);
    return caption;
}
} // namespace

ReplaceAction::ReplaceAction(std::string replaceT, std::string swith, bool isRegEx, bool matchCase)
    : isRegEx(isRegEx), matchCase(matchCase), replaceT(std::move(replaceT)), swith(std::move(swith))
{
}

std::string ReplaceAction::getDescriptiveText() const
{
    return Guarded("ReplaceAction.getDescriptiveText", [&] {
        std::string text = WithoutFirstAmpersand(Locales::kEditReplacePresetWDReplaceTEXT()) + " \"" + replaceT
                           + "\"" + kLineEnd + WithoutFirstAmpersand(Locales::kEditReplacePresetWDWithTEXT()) + " \""
                           + swith + "\"";
        if (isRegEx || matchCase)
            text += std::string(2, kLineEnd);
        if (isRegEx)
            text += Locales::kEditReplacePresetWDRegularExpressionCHK();
        if (isRegEx && matchCase)
            text += kLineEnd;
        if (matchCase)
            text += Locales::kEditReplacePresetWDMatchCaseCHK();
        return text;
    });
}

std::string ReplaceAction::performAction(const std::string& text) const
{
    // A literal find text that is empty matches nothing, rather than the empty
    // gap between every two characters.
    if (!isRegEx && replaceT.empty())
        return text;
    RegEx expression;
    if (isRegEx) {
        expression.SearchPattern = replaceT;
        expression.ReplacementPattern = swith;
    } else {
        // Escaped, the find text matches only itself and the replacement is
        // inserted exactly as typed.
        expression.SearchPattern = StringMethods::escapeString(replaceT);
        expression.ReplacementPattern = StringMethods::escapeString(swith);
    }
    expression.Options.CaseSensitive = matchCase;
    expression.Options.ReplaceAllMatches = true;
    // Every search of this entry over the text draws from one budget, so a
    // pattern that backtracks badly at every match cannot hang the program.
    RegExBudget budget(text.size());
    expression.SetBudget(&budget);
    const auto abort = [&](std::string (*explanation)(std::string_view)) {
        return AbortCleaningException(Locales::kReplaceTextActionRegExError() + std::string(2, kLineEnd)
                                      + Globals::FormatString(explanation({}), replaceT));
    };
    std::string result;
    try {
        result = expression.Replace(text);
    } catch (const RegExByteEscapeException&) {
        throw abort(&Locales::kReplaceTextActionRegExByteEscape);
    } catch (const RegExSearchPatternException&) {
        throw abort(&Locales::kReplaceTextActionRegExExplanation);
    } catch (const RegExException&) {
        // Any other failure of the matcher comes from what the pattern asks
        // of this text, not from how it is written.
        throw abort(&Locales::kReplaceTextActionRegExTooComplex);
    }
    // A search that ran out of the budget would leave the text half replaced:
    // the text is kept as it was and the user told the pattern is too complex.
    if (budget.Exhausted() || expression.LimitReached())
        throw abort(&Locales::kReplaceTextActionRegExTooComplex);
    return result;
}
