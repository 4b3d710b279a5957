/*
 * Links a text filter with a pressable element of the filter list, and on a press passes the
 * filter's run to the target that holds the text. An exception from that run ends here and reaches
 * the caller only as the returned value.
 */
#include "controls/TextActionListener.h"

#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/TextActionTarget.h"
#include "engine/TextFilter.h"
#include "errors/core/Guarded.h"
#include "errors/QtTextConversion.h"

#include <cxxabi.h>


TextActionListener::TextActionListener(std::shared_ptr<TextFilter> filter, TextActionTarget* cleaner)
    : CommandTextAction(std::move(filter)), cleaner(cleaner)
{
}

std::shared_ptr<TextActionListener> TextActionListener::Create(std::shared_ptr<TextFilter> filter,
                                                               FilterSelectorSection& section, TextActionTarget* cleaner)
{
    return Guarded("TextActionListener.Constructor", [&] {
        // The constructor is private, which std::make_shared could not call.
        std::shared_ptr<TextActionListener> listener(new TextActionListener(filter, cleaner));
        auto element = std::make_shared<FilterSelectorElement>(Utf8ToQString(filter->getName()),
                                                               Utf8ToQString(filter->tooltipText));
        element->setActionListener(listener);
        listener->selector = element;
        section.add(element);
        return listener;
    });
}

bool TextActionListener::Action()
{
    // A failing filter leaves the press without effect and without a report:
    // the document keeps its text and the element its look.
    try {
        TextActionTarget::LineFeedTransform onLineFeeds;
        if (takesLineFeeds())
            onLineFeeds = [this](std::string_view text) { return runOnLineFeeds(text); };
        // CleanWith tells whether a result was put back, the opposite of what is returned here;
        // without a target the answer is true.
        return !(cleaner && cleaner->CleanWith([this](const std::string& text) { return run(text); }, onLineFeeds,
                                               selector.lock(), false));
    } catch (abi::__forced_unwind&) {
        // glibc cancels a thread by unwinding with this exception and aborts the process if a
        // handler swallows it.
        throw;
    } catch (...) {
        return true;
    }
}
