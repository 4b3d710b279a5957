#pragma once

#include "engine/LineEndRun.h"

#include <cstdint>
#include <functional>
#include <string>

class FilterSelectorElement;
class MainWindow;

// The go-between of a document window and the lists from which the user
// applies filters and presets. It knows nothing of the text area: whoever
// applies a filter asks the cleaner for the text (getText) and hands the
// result back (setText), and the cleaner passes both on to its window through
// the window's handlers. It holds no widget: handlers are plain callables and
// the list it refreshes is reached through a small interface.
//
// The text handed out has carriage-return line ends; the text handed back gets
// the line ends of the text that was handed out (see LineEndRun).
class TextCleaner
{
public:
    // What the cleaner needs of the filter list it refreshes once its window
    // has filled it.
    class FilterList
    {
    public:
        virtual ~FilterList() = default;
        virtual void update() = 0;
    };

    // The filter list that Event_Open refreshes; set by the window's Open handler.
    FilterList* filterSel = nullptr;
    // A document window; cleared when the cleaner closes. The document window
    // leaves it unset.
    MainWindow* mwin = nullptr;
    // The range being cleaned, in characters of the window's text. Written by
    // the window's handlers, never by the cleaner.
    std::int32_t SelLength = 0;
    std::int32_t SelStart = 0;

    // The window's handlers. An unset handler means the event is not handled.
    std::function<void()> Open;
    std::function<void()> InitFilters;
    // Returns the text to clean, recording its range in SelStart and SelLength.
    std::function<std::string()> BeforeCleaning;
    // Puts the cleaned text in place of the recorded range as one undoable
    // change carrying `element`, then sets SelStart and SelLength to 0.
    std::function<void(const std::string& text, FilterSelectorElement* element)> CleaningDone;

    // Run by the window when it opens its controls: raises Open, then
    // InitFilters, then updates filterSel. Fails when Open left filterSel unset.
    void Event_Open();
    // Run by the window when it closes: drops the references to window and list.
    void Event_Close();

    // Raises BeforeCleaning and returns its text with carriage-return line ends;
    // the empty text when the window does not handle the event.
    std::string getText();
    // Raises CleaningDone with `text` given back the line ends of the text that
    // getText handed out; does nothing when the window does not handle it.
    void setText(const std::string& text, FilterSelectorElement* element);

private:
    LineEndRun run_;
};
