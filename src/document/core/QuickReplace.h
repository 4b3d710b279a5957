#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The engine's step of a quick replace group's Apply: every match of the
// group's find text in the whole text, the selection playing no part, replaced
// by its replacement text. The window records the result as one undo step of
// the whole text and puts the new text in place.
class QuickReplace
{
public:
    struct Result
    {
        // False when the find text is not a usable pattern: it does not compile,
        // or it runs over its budget on this text. The window then shows the
        // invalid-pattern alert and leaves the text and its undo stack alone.
        bool validPattern = true;
        std::string newText;
        // What the undo record needs besides the old text, which the text area
        // takes itself: the change starts at 0 and replaces `oldLength`
        // characters by `newLength` characters.
        std::int64_t oldLength = 0;
        std::int64_t newLength = 0;
    };

    // `ignoreCase` is the box captioned "Ignore case": checked, letter case is
    // ignored. With isRegEx the find and replace texts are patterns as typed;
    // otherwise each character stands for itself, and wholeWordsOnly asks for
    // the find text between word boundaries. A text in which nothing matches
    // comes back unchanged, and is still a valid result.
    static Result Apply(std::string_view text, std::string_view find, std::string_view replace, bool ignoreCase,
                        bool isRegEx, bool wholeWordsOnly);
};
