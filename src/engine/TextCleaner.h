#pragma once

#include "engine/LineEndRun.h"
#include "engine/TextFilter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What one press on the filter or preset list does to the text, the window
// aside: the range it cleans (the selection, or the whole text when nothing
// is selected), the text of that range handed to the filters with carriage
// returns for line ends, and the result given back the line ends of the text
// it came from. The cleaner knows no window: the document window reads the
// text, runs the cleaner on it and puts the result in place itself.
class TextCleaner
{
public:
    // A range of a text, in characters.
    struct Range
    {
        std::int64_t start = 0;
        std::int64_t length = 0;
    };
    // The range one press cleans in a text of `textLength` characters.
    static Range RangeToClean(std::int64_t selStart, std::int64_t selLength, std::int64_t textLength);

    // The text of the range as the filters get it: its line ends turned into
    // carriage returns; its own line end is kept for setText.
    std::string getText(std::string_view text);
    // The filters' result given back the line ends of the text getText had,
    // unless they are a line-break filter's own.
    std::string setText(std::string text, bool ownLineEnds = false) const;
    // One press over `text`, the range's text: getText, `transform`, setText.
    // `onLineFeeds`, when given, is the same run for a text whose line ends
    // are line feeds, set when the filters of the press all take them
    // (TextFilter::takesLineFeeds): a text that holds no carriage return (the
    // document's) goes to it as it is, without the two passes over it and the
    // copy. A failure of either passes on.
    std::string Clean(std::string_view text, const std::function<FilterOutput(const std::string&)>& transform,
                      const std::function<FilterOutput(std::string_view)>& onLineFeeds = {});

    // Where the window's selection goes once the cleaned text, of
    // `cleanedLength` characters, replaced the range [start, start + length)
    // of a text of `textLength` characters (all counted before the change):
    // a cleaned part stays selected; after the whole text was cleaned,
    // nothing is selected and the caret is at the start.
    struct Selection {
        std::int32_t start = 0;
        std::int32_t length = 0;
    };
    static Selection SelectionAfterCleaning(std::int32_t start, std::int32_t length, std::int32_t textLength,
                                            std::int32_t cleanedLength);

private:
    LineEndRun run_;
};
