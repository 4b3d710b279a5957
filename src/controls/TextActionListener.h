#pragma once

#include "controls/FilterSelectorActionListener.h"
#include "presets/CommandTextAction.h"

#include <memory>

class FilterSelectorElement;
class FilterSelectorSection;
class TextCleaner;

// The action behind one element of the filter list: it makes the element for
// its filter, and a press runs the filter over the document's text (the
// selection, or the whole text) through the window's cleaner.
class TextActionListener : public CommandTextAction, public FilterSelectorActionListener
{
public:
    // Makes the element with the filter's name and help text, becomes its
    // listener and appends it to the section. The element keeps its listener
    // alive; the listener only points back at the element.
    static std::shared_ptr<TextActionListener> Create(std::shared_ptr<TextFilter> filter,
                                                      FilterSelectorSection& section, TextCleaner* cleaner);

    // Runs the filter on the cleaner's text and hands the result back with
    // the element: false, so the list shows the element pressed and marks it.
    // True when there was no text or the run failed: nothing changed.
    bool Action() override;

    std::shared_ptr<FilterSelectorElement> getElement() const { return selector.lock(); }

private:
    TextActionListener(std::shared_ptr<TextFilter> filter, TextCleaner* cleaner);

    TextCleaner* cleaner;
    std::weak_ptr<FilterSelectorElement> selector;
};
