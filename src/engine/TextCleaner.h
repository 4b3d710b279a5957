#pragma once

#include "controls/core/UndoItem.h"
#include "engine/LineEndRun.h"
#include "engine/TextFilter.h"

#include <cstdint>
#include <functional>
#include <string>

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
        virtual void updateList() = 0;
    };

    // The filter list that Event_Open refreshes; set by the window's Open handler.
    FilterList* filterSel = nullptr;
    // The range being cleaned, in characters of the window's text. Written by
    // BeforeCleaning; the cleaner sets both back to 0 once CleaningDone has
    // returned or failed.
    std::int32_t SelLength = 0;
    std::int32_t SelStart = 0;

    // The window's handlers. An unset handler means the event is not handled.
    std::function<void()> Open;
    std::function<void()> InitFilters;
    // Returns the text to clean, recording its range in SelStart and SelLength.
    std::function<std::string()> BeforeCleaning;
    // Puts the cleaned text in place of the recorded range as one undoable
    // change carrying `attachment` (the list element that ran, or null), and
    // selects as SelectionAfterCleaning says.
    std::function<void(const std::string& text, const UndoAttachmentRef& attachment)> CleaningDone;

    // Run by the window when it opens its controls: raises Open, then
    // InitFilters, then updates filterSel. Fails when Open left filterSel unset.
    void Event_Open();
    // Run by the window when it closes: drops the reference to the list.
    void Event_Close();

    // Raises BeforeCleaning and returns its text with carriage-return line ends;
    // the empty text when the window does not handle the event.
    std::string getText();
    // Raises CleaningDone with `text` given back the line ends of the text that
    // getText handed out (unless they are a line-break filter's own); does
    // nothing when the window does not handle it.
    void setText(const std::string& text, const UndoAttachmentRef& attachment, bool ownLineEnds = false);

    // One press of a list entry: runs `transform` on the text getText hands
    // out and gives the result back through setText, also when nothing
    // changed (the window counts the use all the same). A window without
    // text is left alone. Any failure, of the transform or of the window's
    // handlers, ends the press quietly with the text as it was. True when
    // the result was handed back.
    bool Apply(const std::function<FilterOutput(const std::string&)>& transform,
               const UndoAttachmentRef& attachment);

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
