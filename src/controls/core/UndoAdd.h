#pragma once

#include "controls/core/UndoItem.h"

// The record of an insertion: `length` code points put in at `start`.
class UndoAdd : public UndoItem
{
public:
    UndoAdd(std::int64_t start, std::int64_t length);

    void ApplyUndo(UndoableTextControl* control) override;
    UndoAttachmentRef getAttachment() const override;
    std::unique_ptr<UndoItem> getOpposite(UndoableTextControl* control) const override;
    bool isSameAction(std::int64_t position, std::int64_t count) const override;
    void setAttachment(UndoAttachmentRef attachment) override;
    bool Fits(std::int64_t textLength) const override;

    // Typing that continues the insertion lengthens it.
    virtual void update(std::int64_t count);

    std::int64_t Start() const { return start; }
    std::int64_t Length() const { return length; }

protected:
    UndoAttachmentRef attached;
    std::int64_t length = 0;
    std::int64_t start = 0;
};
