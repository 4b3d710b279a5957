#pragma once

#include "controls/SelectAllTextArea.h"
#include "controls/UndoableEditing.h"

extern template class UndoableEditing<SelectAllTextArea, "UndoableTextArea">;

// The document's text area: the undoable editing of UndoableEditing on a
// multi-line text area. When the new text of a change that TextChanged
// recorded then comes through SetSelText or SetText, only what really
// changed is kept and changed.
class UndoableTextArea : public UndoableEditing<SelectAllTextArea, "UndoableTextArea">
{
    Q_OBJECT
public:
    explicit UndoableTextArea(QWidget* parent = nullptr);

    void SetText(std::string_view text) override;
    void SetSelText(std::string_view text) override;

signals:
    void AddToRecents();
    void Redone(const UndoAttachmentRef& attachment);
    void ResetFilters();
    void Undone(const UndoAttachmentRef& attachment);

protected:
    void ForeignTextChange() override;
    void ChangeRecorded(const std::shared_ptr<UndoChange>& record, std::int64_t oldStart, std::int64_t start,
                        std::int64_t oldLength, std::int64_t newLength) override;
    void ForgetRecordedChange() override { pending_ = {}; }

private:
    void RaiseAddToRecents() override { emit AddToRecents(); }
    void RaiseRedone(const UndoAttachmentRef& a) override { emit Redone(a); }
    void RaiseResetFilters() override { emit ResetFilters(); }
    void RaiseUndone(const UndoAttachmentRef& a) override { emit Undone(a); }

    // The change TextChanged recorded last, waiting for its new text.
    struct PendingChange
    {
        std::weak_ptr<UndoChange> record;
        std::int64_t start = 0;
        std::int64_t oldLength = 0;
        std::int64_t newLength = 0;
    };
    // Puts the awaited new text in, keeping in the record and changing in the
    // text only what differs. False when `text` is not the awaited change.
    bool replacePending(std::int64_t start, std::int64_t length, std::string_view text, bool caretAtStart);

    PendingChange pending_;
};
