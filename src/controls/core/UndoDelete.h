#pragma once

#include "controls/core/UndoItem.h"

// The record of a deletion: `text` stood at `start`.
class UndoDelete : public UndoItem
{
public:
    UndoDelete(std::int64_t start, std::string text);

    void ApplyUndo(UndoableTextControl* control) override;
    UndoAttachmentRef getAttachment() const override;
    std::unique_ptr<UndoItem> getOpposite(UndoableTextControl* control) const override;
    bool isSameAction(std::int64_t position, std::int64_t count) const override;
    void setAttachment(UndoAttachmentRef attachment) override;
    bool Fits(std::int64_t textLength) const override;

    // A run of deletions grows the record: a forward one (the Delete key)
    // appends its text, a backward one puts it in front and moves the start.
    virtual void update(std::string_view deleted, bool forward);

    std::int64_t Start() const { return start; }
    const std::string& Text() const { return text; }

private:
    UndoAttachmentRef attached;

protected:
    std::int64_t start = 0;
    std::string text;
};
