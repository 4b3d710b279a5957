#pragma once

#include "controls/core/SharedUtf8.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Anything a change can carry back to whoever made it: the list element of a
// filter or preset, or the paste marker. Records share it and never copy it.
class UndoAttachment
{
public:
    virtual ~UndoAttachment() = default;
};
using UndoAttachmentRef = std::shared_ptr<UndoAttachment>;

// What an undo record needs of a text control: its text, selection and the
// replacement of the selection. Positions and lengths count code points from
// 0; text is UTF-8.
class UndoableTextControl
{
public:
    virtual ~UndoableTextControl() = default;

    virtual std::int64_t TextLength() const = 0;
    // `length` code points of the text from `start`.
    virtual std::string TextMid(std::int64_t start, std::int64_t length) const = 0;
    // The same text, shared rather than copied where the control keeps it
    // already (most of a large text): a record of a whole-text change then
    // holds no copy of its own.
    virtual SharedUtf8 SharedTextMid(std::int64_t start, std::int64_t length) const
    {
        return SharedUtf8(TextMid(start, length));
    }

    virtual std::int64_t SelStart() const = 0;
    virtual std::int64_t SelLength() const = 0;
    // Puts the caret at `start`, nothing selected.
    virtual void SetSelStart(std::int64_t start) = 0;
    // Selects `length` code points from the selection start.
    virtual void SetSelLength(std::int64_t length) = 0;
    virtual std::string SelText() const = 0;
    // Replaces the selection; the caret ends right after the text put in,
    // nothing selected.
    virtual void SetSelText(std::string_view text) = 0;
    // The same with a text the caller holds shared: a control that keeps its
    // text's UTF-8 may keep this one rather than copy it.
    virtual void SetSelSharedText(const SharedUtf8& text) { SetSelText(text.View()); }
};

// One recorded edit of an undoable text control. Applying it reverses the
// edit; its opposite, asked for before applying it, reverses the reversal.
class UndoItem
{
public:
    virtual ~UndoItem() = default;

    virtual void ApplyUndo(UndoableTextControl* control) = 0;
    virtual UndoAttachmentRef getAttachment() const = 0;
    // Must be asked while the control still shows the edit.
    virtual std::unique_ptr<UndoItem> getOpposite(UndoableTextControl* control) const = 0;
    // Whether an edit at `position` continues this one (typing runs merge).
    virtual bool isSameAction(std::int64_t position, std::int64_t count) const = 0;
    virtual void setAttachment(UndoAttachmentRef attachment) = 0;

    // Whether the record's range lies within a text of `textLength` code
    // points. Undo and redo apply a record only when it does, so a record that
    // no longer fits changes nothing at all.
    virtual bool Fits(std::int64_t textLength) const = 0;
};
