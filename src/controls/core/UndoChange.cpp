/*
 * Reverses a replacement by putting the old text over the new, or a move by taking the text out
 * and inserting it at its old place. The opposite is another record of the same type with the two
 * positions swapped. TrimCommonEnds shrinks a record before the new text goes in.
 */
#include "controls/core/UndoChange.h"

#include "engine/strings/CodePoints.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

UndoChange::UndoChange(std::int64_t oldStart_, std::int64_t start_, SharedUtf8 text_, std::int64_t length_)
    : UndoAdd(start_, length_), oldStart(oldStart_), text(std::move(text_))
{
}

void UndoChange::ApplyUndo(UndoableTextControl* control)
{
    Guarded("UndoChange.ApplyUndo", [&] {
        if (!control)
            return;
        control->SetSelStart(start);
        control->SetSelLength(length);
        if (oldStart == start) {
            control->SetSelSharedText(text);
        } else {
            // A move: take the text out at its new place, put it back at the old.
            control->SetSelText({});
            control->SetSelStart(oldStart);
            control->SetSelLength(0);
            control->SetSelSharedText(text);
        }
    });
}

std::unique_ptr<UndoItem> UndoChange::getOpposite(UndoableTextControl* control) const
{
    return Guarded("UndoChange.getOpposite", [&]() -> std::unique_ptr<UndoItem> {
        if (!control)
            throw NilObjectException("no text control");
        // The old text's count becomes the length, since that text is what will stand in the
        // control. Undoing a move of 3 code points from 2 to 9 gives a record with oldStart 9 and
        // start 2.
        auto opposite = std::make_unique<UndoChange>(start, oldStart, control->SharedTextMid(start, length),
                                                     CodePoints::Count(text.View()));
        opposite->setAttachment(attached);
        return opposite;
    });
}

bool UndoChange::Fits(std::int64_t textLength) const
{
    if (!UndoAdd::Fits(textLength))
        return false;
    if (oldStart == start)
        return true;
    // The old position counts without the new text: in a text of 10 with length 4, it may be at
    // most 6.
    return oldStart >= 0 && oldStart <= textLength - length;
}

UndoChange::Trimmed UndoChange::TrimCommonEnds(std::string_view newText)
{
    const std::string_view old = text.View();
    Trimmed trimmed{start, CodePoints::Count(old), newText};
    if (oldStart != start)
        return trimmed;
    const CodePoints::CommonEnds ends = CodePoints::FindCommonEnds(old, newText);
    if (ends.prefixBytes == 0 && ends.suffixBytes == 0)
        return trimmed;
    // Positions count code points while the cuts below count bytes. With start 10, old length 4, a
    // prefix of 2 and a suffix of 1, the start becomes 12 and the old length 1.
    const std::int64_t shared = ends.prefixCodePoints + ends.suffixCodePoints;
    trimmed.start = start + ends.prefixCodePoints;
    trimmed.oldLength -= shared;
    // Still a view into the caller's text, which must outlive the result.
    trimmed.newText = newText.substr(ends.prefixBytes, newText.size() - ends.prefixBytes - ends.suffixBytes);
    // A small middle gets a string of its own, so that the old text's buffer
    // is given back; most of a large text stays a piece of the shared one.
    text = text.Part(ends.prefixBytes, old.size() - ends.prefixBytes - ends.suffixBytes);
    start = trimmed.start;
    oldStart = trimmed.start;
    length -= shared;
    return trimmed;
}
