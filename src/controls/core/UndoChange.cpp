#include "controls/core/UndoChange.h"

#include "engine/strings/CodePoints.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

UndoChange::UndoChange(std::int64_t oldStart_, std::int64_t start_, std::string text_, std::int64_t length_)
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
            control->SetSelText(text);
        } else {
            // A move: take the text out at its new place, put it back at the old.
            control->SetSelText({});
            control->SetSelStart(oldStart);
            control->SetSelLength(0);
            control->SetSelText(text);
        }
    });
}

std::unique_ptr<UndoItem> UndoChange::getOpposite(UndoableTextControl* control) const
{
    return Guarded("UndoChange.getOpposite", [&]() -> std::unique_ptr<UndoItem> {
        if (!control)
            throw NilObjectException("no text control");
        auto opposite = std::make_unique<UndoChange>(start, oldStart, control->TextMid(start, length),
                                                     CodePoints::Count(text));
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
    return oldStart >= 0 && oldStart <= textLength - length;
}

UndoChange::Trimmed UndoChange::TrimCommonEnds(std::string_view newText)
{
    Trimmed trimmed{start, CodePoints::Count(text), newText};
    if (oldStart != start)
        return trimmed;
    const CodePoints::CommonEnds ends = CodePoints::FindCommonEnds(text, newText);
    if (ends.prefixBytes == 0 && ends.suffixBytes == 0)
        return trimmed;
    const std::int64_t shared = ends.prefixCodePoints + ends.suffixCodePoints;
    trimmed.start = start + ends.prefixCodePoints;
    trimmed.oldLength -= shared;
    trimmed.newText = newText.substr(ends.prefixBytes, newText.size() - ends.prefixBytes - ends.suffixBytes);
    // A fresh string, so that the old text's buffer is given back.
    std::string middle = text.substr(ends.prefixBytes, text.size() - ends.prefixBytes - ends.suffixBytes);
    text.swap(middle);
    start = trimmed.start;
    oldStart = trimmed.start;
    length -= shared;
    return trimmed;
}
