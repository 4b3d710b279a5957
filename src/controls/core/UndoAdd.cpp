/*
 * Takes an insertion back out by selecting its recorded range and replacing it with nothing. The
 * opposite is a deletion record whose text is read from the control, so it must be built before
 * ApplyUndo removes that text.
 */
#include "controls/core/UndoAdd.h"

#include "controls/core/UndoDelete.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

UndoAdd::UndoAdd(std::int64_t start_, std::int64_t length_) : length(length_), start(start_) {}

void UndoAdd::ApplyUndo(UndoableTextControl* control)
{
    Guarded("UndoAdd.ApplyUndo", [&] {
        if (!control)
            return;
        control->SetSelStart(start);
        control->SetSelLength(length);
        control->SetSelText({});
    });
}

UndoAttachmentRef UndoAdd::getAttachment() const
{
    return Guarded("UndoAdd.getAttachment", [&] { return attached; });
}

std::unique_ptr<UndoItem> UndoAdd::getOpposite(UndoableTextControl* control) const
{
    return Guarded("UndoAdd.getOpposite", [&]() -> std::unique_ptr<UndoItem> {
        if (!control)
            throw NilObjectException("no text control");
        auto opposite = std::make_unique<UndoDelete>(start, control->TextMid(start, length));
        opposite->setAttachment(attached);
        return opposite;
    });
}

bool UndoAdd::isSameAction(std::int64_t position, std::int64_t) const
{
    // With start 5 and length 3, an edit at 8 continues the insertion.
    return Guarded("UndoAdd.isSameAction", [&] { return position == start + length; });
}

void UndoAdd::setAttachment(UndoAttachmentRef attachment)
{
    Guarded("UndoAdd.setAttachment", [&] { attached = std::move(attachment); });
}

bool UndoAdd::Fits(std::int64_t textLength) const
{
    // Subtracting start, already known to lie within 0 and textLength, avoids the overflow that
    // start + length could cause. In a text of 10, start 7 allows a length of 3 but not 4.
    return start >= 0 && length >= 0 && start <= textLength && length <= textLength - start;
}

void UndoAdd::update(std::int64_t count)
{
    Guarded("UndoAdd.update", [&] { length += count; });
}
