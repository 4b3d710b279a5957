#pragma once

#include "engine/TextFilter.h"

#include <functional>
#include <memory>
#include <string>

class FilterSelectorElement;

// What the elements of the filter and preset lists act on: the document
// window's part that owns its lists. A press hands it what to run; it runs
// that over the text to clean (the selection, or the whole text) and puts the
// result back as one change that carries the pressed element.
class TextActionTarget
{
public:
    using Transform = std::function<FilterOutput(const std::string& text)>;
    // The same run on a text whose line ends are line feeds (see
    // TextCleaner::Clean); empty when the filters do not all take them.
    using LineFeedTransform = std::function<FilterOutput(std::string_view text)>;

    virtual ~TextActionTarget() = default;

    // Runs `transform` (or `onLineFeeds`, where the text to clean allows)
    // over the text to clean and puts its result in place as one undoable
    // change carrying `element` (null: none). An empty text is
    // cleaned only when `emptyToo` (a preset makes its one change also
    // then); otherwise nothing happens. False when nothing was put back. A
    // failure of `transform` passes on, the text as it was.
    virtual bool CleanWith(const Transform& transform, const LineFeedTransform& onLineFeeds,
                           const std::shared_ptr<FilterSelectorElement>& element, bool emptyToo) = 0;
};
