#pragma once

#include "controls/TextActionTarget.h"
#include "engine/TextCleaner.h"

#include <string>

class FilterSelectorElement;

// The document window's side of the lists, for the list tests: its whole
// text is cleaned through a cleaner, and each change handed back replaces it.
struct FakeCleanerDocument : TextActionTarget
{
    bool CleanWith(const Transform& transform, const LineFeedTransform& onLineFeeds,
                   const std::shared_ptr<FilterSelectorElement>& element, bool emptyToo) override
    {
        if (text.empty() && !emptyToo)
            return false;
        TextCleaner cleaner;
        text = cleaner.Clean(text, transform, onLineFeeds);
        ++changes;
        lastElement = element.get();
        return true;
    }
    std::string text;
    int changes = 0;
    // The element that made the latest change.
    const FilterSelectorElement* lastElement = nullptr;
};
