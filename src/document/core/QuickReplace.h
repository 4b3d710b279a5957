#pragma once

#include "engine/strings/WorkProgress.h"

#include <cstdint>
#include <string>
#include <string_view>

// The engine's step of a quick replace group's Apply and of Replace All:
// every match of the find text in the whole text given, the selection
// playing no part, replaced by its replacement text. The window records the
// result as one undo step and puts the new text in place.
class QuickReplace
{
public:
    // How an Apply ended. Only Replaced gives a new text; after any other the
    // window leaves the text and its undo stack alone.
    enum class Outcome
    {
        Replaced,       // newText holds the result (the text itself when nothing matched)
        InvalidPattern, // the find text does not compile as a pattern
        ByteEscape,     // the find text uses \C, which no pattern may use
        TooComplex,     // a valid pattern that ran out of its budget on this text
        Stopped,        // the progress given asked the replace to stop
        TextChanged,    // the text changed while the replace ran on a worker: its result was left out
    };

    struct Result
    {
        Outcome outcome = Outcome::Replaced;
        std::string newText;
        // What the undo record needs besides the old text, which the text area
        // takes itself: the change starts at 0 and replaces `oldLength`
        // characters by `newLength` characters.
        std::int64_t oldLength = 0;
        std::int64_t newLength = 0;

        bool Replaced() const { return outcome == Outcome::Replaced; }
    };

    // `ignoreCase` is the box captioned "Ignore case": checked, letter case is
    // ignored. With isRegEx the find and replace texts are patterns as typed;
    // otherwise each character stands for itself, and wholeWordsOnly asks for
    // the find text between word boundaries. A text in which nothing matches
    // comes back unchanged, and is still a valid result. With `progress` (the
    // replace runs on a worker thread) the searches report there how far they
    // got and stop when it asks.
    static Result Apply(std::string_view text, std::string_view find, std::string_view replace, bool ignoreCase,
                        bool isRegEx, bool wholeWordsOnly, WorkProgress* progress = nullptr);

    // What the window tells the user after an Apply that was refused
    // (InvalidPattern, ByteEscape, TooComplex) or left out (TextChanged):
    // the alert's message and its explanation.
    struct Alert
    {
        std::string message;
        std::string explanation;
    };
    static Alert AlertFor(Outcome outcome);
};
