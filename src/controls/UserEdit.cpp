#include "controls/UserEdit.h"

#include "engine/strings/CodePoints.h"
#include "errors/QtTextConversion.h"

namespace {

// Text put in at the caret, or in place of the selection.
void RecordInsertion(UndoRecorder& recorder, const UserEdit& edit, std::int64_t length)
{
    RecordReplacement(recorder, edit.start, edit.hadSelection ? edit.length : 0, length, nullptr);
}

void RecordDeletion(UndoRecorder& recorder, const UserEdit& edit, bool forward)
{
    recorder.TextDeleted(edit.start, recorder.TextMid(edit.start, edit.length), forward, nullptr);
}

} // namespace

void RecordReplacement(UndoRecorder& recorder, std::int64_t start, std::int64_t oldLength, std::int64_t newLength,
                       UndoAttachmentRef attachment)
{
    if (oldLength != 0)
        recorder.TextChanged(start, start, oldLength, newLength, std::move(attachment));
    else
        recorder.TextAdded(start, newLength, std::move(attachment));
}

void RecordKeyEdit(UndoRecorder& recorder, const UserEdit& edit)
{
    const std::int64_t length = CodePoints::Count(AsU16(edit.text));
    switch (edit.kind) {
    case UserEdit::Kind::Typed:
        RecordInsertion(recorder, edit, length);
        return;
    case UserEdit::Kind::LineEnd:
        // A new line starts a new step.
        if (!edit.hadSelection)
            recorder.setFinalize();
        RecordInsertion(recorder, edit, length);
        return;
    case UserEdit::Kind::DeleteBackward:
        RecordDeletion(recorder, edit, false);
        return;
    case UserEdit::Kind::DeleteForward:
        RecordDeletion(recorder, edit, !edit.hadSelection);
        return;
    default:
        return;
    }
}

void RecordOwnEdit(UndoRecorder& recorder, const UserEdit& edit)
{
    const std::int64_t length = CodePoints::Count(AsU16(edit.text));
    switch (edit.kind) {
    case UserEdit::Kind::Inserted:
        RecordInsertion(recorder, edit, length);
        return;
    case UserEdit::Kind::Dropped:
        // Text from outside is an insertion, undone by taking it out again,
        // and a step of its own as a paste is: it never merges with the
        // typing before it, and the typing after it starts a new step.
        recorder.setFinalize();
        recorder.TextAdded(edit.start, length, nullptr);
        recorder.setFinalize();
        return;
    case UserEdit::Kind::DraggedAway:
        RecordDeletion(recorder, edit, false);
        return;
    default:
        return;
    }
}

void RecordMove(UndoRecorder& recorder, const UserEdit& edit)
{
    // The moved text already stands at its new place.
    recorder.TextChanged(edit.oldStart, edit.start, edit.length, edit.length, nullptr);
}
