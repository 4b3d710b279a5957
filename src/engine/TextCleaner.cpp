/*
 * Carries one cleaning run from the chosen range to the new selection. Clean either gives the text
 * straight to onLineFeeds or goes through getText, the transform and setText. On the second path
 * run_ holds the line end between the two calls, so getText must come before setText on the same
 * object.
 */
#include "engine/TextCleaner.h"

#include "errors/core/Guarded.h"

TextCleaner::Range TextCleaner::RangeToClean(std::int64_t selStart, std::int64_t selLength, std::int64_t textLength)
{
    if (selLength != 0)
        return {selStart, selLength};
    // A caret at 7 in 20 characters gives {0, 20}; selStart is ignored.
    return {0, textLength};
}

std::string TextCleaner::getText(std::string_view text)
{
    return Guarded("TextCleaner.getText", [&] { return run_.enter(text); });
}

std::string TextCleaner::setText(std::string text, bool ownLineEnds) const
{
    return Guarded("TextCleaner.setText", [&] { return run_.leave(std::move(text), ownLineEnds); });
}

std::string TextCleaner::Clean(std::string_view text, const std::function<FilterOutput(const std::string&)>& transform,
                               const std::function<FilterOutput(std::string_view)>& onLineFeeds)
{
    if (onLineFeeds && LineEndRun::HoldsLineFeedsOnly(text)) return onLineFeeds(text).text;
    FilterOutput output = transform(getText(text));
    return setText(std::move(output.text), output.ownLineEnds);
}

TextCleaner::Selection TextCleaner::SelectionAfterCleaning(std::int32_t start, std::int32_t length,
                                                           std::int32_t textLength, std::int32_t cleanedLength)
{
    // Range {5, 3} of 20 characters cleaned to 2 gives {5, 2}.
    if (start != 0 || length != textLength)
        return {start, cleanedLength};
    return {};
}
