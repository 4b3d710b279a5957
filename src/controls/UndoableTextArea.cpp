#include "controls/UndoableTextArea.h"

#include "controls/core/CodePoints.h"
#include "controls/QtTextConversion.h"

UndoableTextArea::UndoableTextArea(QWidget* parent) : UndoableEditing(parent) {}

// ---- Changes whose new text comes next --------------------------------------

void UndoableTextArea::ChangeRecorded(const std::shared_ptr<UndoChange>& record, std::int64_t oldStart,
                                      std::int64_t start, std::int64_t oldLength, std::int64_t newLength)
{
    if (record && oldStart == start)
        pending_ = PendingChange{record, start, oldLength, newLength};
}

bool UndoableTextArea::replacePending(std::int64_t start, std::int64_t length, std::string_view text,
                                      bool caretAtStart)
{
    const PendingChange pending = pending_;
    pending_ = {};
    const std::shared_ptr<UndoChange> record = pending.record.lock();
    if (!record || History().Actions().empty() || History().Actions().back() != record)
        return false;
    if (pending.start != start || pending.oldLength != length || record->Start() != start
        || record->Length() != pending.newLength || CodePoints::Count(text) != pending.newLength)
        return false;
    const UndoChange::Trimmed trimmed = record->TrimCommonEnds(text);
    const std::int64_t caret = caretAtStart ? 0 : start + pending.newLength;
    replaceText(trimmed.start, trimmed.oldLength, Utf8ToQString(trimmed.newText), caret, 0);
    return true;
}

void UndoableTextArea::SetSelText(std::string_view text)
{
    if (!replacePending(SelStart(), SelLength(), text, false))
        SelectAllTextArea::SetSelText(text);
}

void UndoableTextArea::SetText(std::string_view text)
{
    if (!replacePending(0, TextLength(), text, true))
        SelectAllTextArea::SetText(text);
}

void UndoableTextArea::ForeignTextChange()
{
    // The records' positions no longer describe the text.
    resetUndoActions();
    SelectAllTextArea::ForeignTextChange();
}
