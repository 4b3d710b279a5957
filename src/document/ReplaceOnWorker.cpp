#include "document/ReplaceOnWorker.h"

#include "controls/ProgressWork.h"
#include "controls/UndoableTextArea.h"
#include "errors/QtTextConversion.h"
#include "platform/Lifecycle.h"
#include "texts/Locales.h"

#include <QPointer>

namespace ReplaceOnWorker {

QuickReplace::Outcome Run(UndoableTextArea& field, std::shared_ptr<const std::string> text, std::int64_t start,
                          std::int64_t length, const Request& request, SelectAfter after)
{
    const QPointer<UndoableTextArea> guard(&field);
    const quint64 revision = field.ExactText().Revision();
    WorkProgress progress(text->size());
    QuickReplace::Result result;
    const ProgressWork::Captions captions{Utf8ToQString(Locales::kMainWDReplaceProgressTITLE()),
                                          Utf8ToQString(Locales::kMainWDReplaceProgressTEXT()),
                                          Utf8ToQString(Locales::kMainWDReplaceProgressCancelBTN())};
    // The worker reads the text it was given, which nothing changes: the
    // text area makes a new string for its next revision.
    ProgressWork::Run(&field, progress, captions, [&] {
        result = QuickReplace::Apply(*text, request.find, request.replace, request.ignoreCase, request.isRegEx,
                                     request.wholeWords, &progress);
    });
    if (!guard)
        return QuickReplace::Outcome::Stopped;
    if (guard->ExactText().Revision() != revision) {
        // Made from a text that is no longer there, the result would undo
        // what came meanwhile: it is left out, and the user is told so,
        // unless there was nothing to put in or a quit has begun.
        const bool tell = result.Replaced() && !Lifecycle::Program().QuitBegun();
        return tell ? QuickReplace::Outcome::TextChanged : QuickReplace::Outcome::Stopped;
    }
    if (!result.Replaced())
        return result.outcome;
    guard->ReplaceAsOneStep(start, length, SharedUtf8(std::move(result.newText)), nullptr, after);
    return QuickReplace::Outcome::Replaced;
}

} // namespace ReplaceOnWorker
