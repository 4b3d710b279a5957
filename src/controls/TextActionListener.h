#pragma once

#include "controls/FilterSelectorActionListener.h"
#include "presets/CommandTextAction.h"

#include <memory>

class FilterSelectorElement;
class FilterSelectorSection;
class TextActionTarget;

// The action behind one element of the filter list: it makes the element for
// its filter, and a press hands the filter to the document window's lists,
// which run it over the selection (or the whole text).
class TextActionListener : public CommandTextAction, public FilterSelectorActionListener
{
public:
    // Makes the element with the filter's name and help text, becomes its
    // listener and appends it to the section. The element keeps its listener
    // alive; the listener only points back at the element.
    static std::shared_ptr<TextActionListener> Create(std::shared_ptr<TextFilter> filter,
                                                      FilterSelectorSection& section, TextActionTarget* cleaner);

    // Has the filter run over the document's text, the change carrying the
    // element: false, so the list shows the element pressed and marks it.
    // True when there was no text or the run failed: nothing changed.
    bool Action() override;

    std::shared_ptr<FilterSelectorElement> getElement() const { return selector.lock(); }

private:
    TextActionListener(std::shared_ptr<TextFilter> filter, TextActionTarget* cleaner);

    TextActionTarget* cleaner;
    std::weak_ptr<FilterSelectorElement> selector;
};
