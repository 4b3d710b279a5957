/*
 * Restores deleted text by inserting it at the recorded start without replacing anything. The
 * opposite is an insertion record sized by counting the text's code points, so the control's
 * content is not read. Runs of deletions grow the record at either end.
 */
#include "controls/core/UndoDelete.h"

#include "controls/core/UndoAdd.h"
#include "engine/strings/CodePoints.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

UndoDelete::UndoDelete(std::int64_t start_, std::string text_) : start(start_), text(std::move(text_)) {}

void UndoDelete::ApplyUndo(UndoableTextControl* control)
{
    Guarded("UndoDelete.ApplyUndo", [&] {
        if (!control)
            return;
        control->SetSelStart(start);
        control->SetSelLength(0);
        control->SetSelText(text);
    });
}

UndoAttachmentRef UndoDelete::getAttachment() const
{
    return Guarded("UndoDelete.getAttachment", [&] { return attached; });
}

std::unique_ptr<UndoItem> UndoDelete::getOpposite(UndoableTextControl* control) const
{
    return Guarded("UndoDelete.getOpposite", [&]() -> std::unique_ptr<UndoItem> {
        if (!control)
            throw NilObjectException("no text control");
        auto opposite = std::make_unique<UndoAdd>(start, CodePoints::Count(text));
        opposite->setAttachment(attached);
        return opposite;
    });
}

bool UndoDelete::isSameAction(std::int64_t position, std::int64_t count) const
{
    // With start 10, a backward deletion of 1 continues the record at 9; a forward one is asked
    // about with count 0 and must stand at 10.
    return Guarded("UndoDelete.isSameAction", [&] { return position == start - count; });
}

void UndoDelete::setAttachment(UndoAttachmentRef attachment)
{
    Guarded("UndoDelete.setAttachment", [&] { attached = std::move(attachment); });
}

bool UndoDelete::Fits(std::int64_t textLength) const
{
    // The text is no longer in the control, so the insertion point alone matters; the very end is
    // allowed.
    return start >= 0 && start <= textLength;
}

void UndoDelete::update(std::string_view deleted, bool forward)
{
    Guarded("UndoDelete.update", [&] {
        if (forward) {
            text.append(deleted);
        } else {
            text.insert(0, deleted);
            // The start moves by code points, not bytes: a two-byte character moves it by 1.
            start -= CodePoints::Count(deleted);
        }
    });
}
