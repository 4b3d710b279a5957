/*
 * Puts deleted text back where it stood and supplies the opposite record for redo. The text is
 * held as bytes, but start and lengths count code points, so CodePoints::Count converts between
 * them.
 */
#include "controls/UndoDelete.h"

#include "controls/CodePoints.h"
#include "controls/UndoAdd.h"

#include <stdexcept>

UndoDelete::UndoDelete(std::int64_t start_, std::string text_) : start(start_), text(std::move(text_)) {}

void UndoDelete::ApplyUndo(UndoableTextControl* control)
{
    if (!control)
        return;
    control->SetSelStart(start);
    control->SetSelLength(0);
    control->SetSelText(text);
}

UndoAttachmentRef UndoDelete::getAttachment() const
{
    return attached;
}

std::unique_ptr<UndoItem> UndoDelete::getOpposite(UndoableTextControl* control) const
{
    if (!control)
        throw std::invalid_argument("UndoDelete.getOpposite: no text control");
    auto opposite = std::make_unique<UndoAdd>(start, CodePoints::Count(text));
    opposite->setAttachment(attached);
    return opposite;
}

bool UndoDelete::isSameAction(std::int64_t position, std::int64_t count) const
{
    // With start 5, deleting 1 at 4 gives 4 == 5 - 1: that deletion ends where this one begins, so
    // it continues the run.
    return position == start - count;
}

void UndoDelete::setAttachment(UndoAttachmentRef attachment)
{
    attached = std::move(attachment);
}

bool UndoDelete::Fits(std::int64_t textLength) const
{
    return start >= 0 && start <= textLength;
}

void UndoDelete::update(std::string_view deleted, bool forward)
{
    if (forward) {
        text.append(deleted);
    } else {
        text.insert(0, deleted);
        // The start moves back by code points, not bytes: a prepended "é" takes two bytes in UTF-8
        // but moves it by 1.
        start -= CodePoints::Count(deleted);
    }
}
