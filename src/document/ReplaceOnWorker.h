#pragma once

#include "controls/UndoableEditing.h"
#include "document/core/QuickReplace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class UndoableTextArea;

// A Replace All or a quick replace's Apply in a document's text area. The
// engine's replace (QuickReplace::Apply) runs on a worker thread over the
// text as it is now; a long one brings up the progress window with its
// Cancel (ProgressWork). The result goes in as one undo step, only while
// the text is still the one replaced: when it changed meanwhile (a text
// put in from outside the program, say) or its window has gone, nothing
// is put in.
namespace ReplaceOnWorker {

struct Request
{
    std::string_view find;
    std::string_view replace;
    bool ignoreCase = true;
    bool isRegEx = false;
    bool wholeWords = false;
};

// Replaces in `text`, the `length` characters at `start` of `field`'s text
// (the whole text or the selection), and selects as `after` says. Replaced
// once the new text is in place; Stopped when the user cancelled, a quit
// began or the window has gone; TextChanged when a result was left out
// because the text changed meanwhile; otherwise the pattern's fault. The
// caller tells the user of the last two with QuickReplace::AlertFor. It
// checks that it still exists before it goes on: the event loop may have
// run.
QuickReplace::Outcome Run(UndoableTextArea& field, std::shared_ptr<const std::string> text, std::int64_t start,
                          std::int64_t length, const Request& request, SelectAfter after);

} // namespace ReplaceOnWorker
