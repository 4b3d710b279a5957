#pragma once

#include "controls/core/SharedUtf8.h"
#include "controls/core/UndoAdd.h"

#include <string>

// The record of a replacement, or of a move when `oldStart` differs from
// `start`: the `length` code points at `start` replaced `text`, which stood at
// `oldStart` (an offset into the text with the new text taken out).
// It counts as an insertion, so typing that continues it lengthens it. The
// text may be shared with the text area's UTF-8 of an earlier text (see
// SharedUtf8): a record never copies a large text that is already kept.
class UndoChange : public UndoAdd
{
public:
    UndoChange(std::int64_t oldStart, std::int64_t start, SharedUtf8 text, std::int64_t length);
    UndoChange(std::int64_t oldStart, std::int64_t start, std::string text, std::int64_t length)
        : UndoChange(oldStart, start, SharedUtf8(std::move(text)), length)
    {
    }

    void ApplyUndo(UndoableTextControl* control) override;
    std::unique_ptr<UndoItem> getOpposite(UndoableTextControl* control) const override;
    bool Fits(std::int64_t textLength) const override;

    // Drops what the old and the new text share at both ends, so that the
    // record keeps only the part that really changed. `newText` is the text
    // about to replace `text`; the answer is the part of it still to put in
    // and where that part starts. Only for a replacement in place.
    struct Trimmed
    {
        std::int64_t start = 0;
        std::int64_t oldLength = 0;
        std::string_view newText;
    };
    Trimmed TrimCommonEnds(std::string_view newText);

    std::int64_t OldStart() const { return oldStart; }
    std::string_view Text() const { return text.View(); }
    // The string the text is kept in (possibly shared with others).
    const std::shared_ptr<const std::string>& TextHolder() const { return text.Holder(); }

protected:
    std::int64_t oldStart = 0;
    SharedUtf8 text;
};
