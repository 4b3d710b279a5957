#include "controls/UserEdit.h"

#include "controls/ExactTextDocument.h"

void RecordKeyEdit(UndoRecorder& recorder, const UserEdit& edit)
{
    const std::int64_t length = CountCodePoints(edit.text);
    switch (edit.kind) {
    case UserEdit::Kind::Typed:
        if (edit.hadSelection)
            recorder.TextChanged(edit.start, edit.start, edit.length, length, nullptr);
        else
            recorder.TextAdded(edit.start, length, nullptr);
        return;
    case UserEdit::Kind::LineEnd:
        if (edit.hadSelection) {
            recorder.TextChanged(edit.start, edit.start, edit.length, length, nullptr);
        } else {
            recorder.setFinalize();
            recorder.TextAdded(edit.start, length, nullptr);
        }
        return;
    case UserEdit::Kind::DeleteBackward:
        recorder.TextDeleted(edit.start, recorder.TextMid(edit.start, edit.length), false, nullptr);
        return;
    case UserEdit::Kind::DeleteForward:
        recorder.TextDeleted(edit.start, recorder.TextMid(edit.start, edit.length), !edit.hadSelection, nullptr);
        return;
    default:
        return;
    }
}

void RecordOwnEdit(UndoRecorder& recorder, const UserEdit& edit)
{
    const std::int64_t length = CountCodePoints(edit.text);
    switch (edit.kind) {
    case UserEdit::Kind::Inserted:
        if (edit.hadSelection)
            recorder.TextChanged(edit.start, edit.start, edit.length, length, nullptr);
        else
            recorder.TextAdded(edit.start, length, nullptr);
        return;
    case UserEdit::Kind::Dropped:
        // Text from outside is an insertion, undone by taking it out again.
        recorder.TextAdded(edit.start, length, nullptr);
        return;
    case UserEdit::Kind::DraggedAway:
        recorder.TextDeleted(edit.start, recorder.TextMid(edit.start, edit.length), false, nullptr);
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
