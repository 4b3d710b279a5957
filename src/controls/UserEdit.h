#pragma once

#include "controls/core/UndoItem.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>

// Attachments travel in the undoable controls' signals.
Q_DECLARE_METATYPE(UndoAttachmentRef)

// One change a user makes through a text control, in code points: `length`
// code points at `start` give way to `text`.
struct UserEdit
{
    enum class Kind
    {
        Typed,
        LineEnd,
        DeleteBackward,
        DeleteForward,
        Inserted,    // text the control puts in by itself (middle click, Qt's paste)
        Dropped,     // text dropped from outside, or copied by a drag
        Moved,       // the selection dragged elsewhere in the control
        DraggedAway, // the selection dragged out of the control as a move
    };
    Kind kind = Kind::Typed;
    std::int64_t start = 0;
    std::int64_t length = 0;
    QString text;
    std::int64_t oldStart = 0; // Moved: where the text stood
    bool hadSelection = false; // the edit replaces the selection
};

// What the rules below need of an undoable control.
class UndoRecorder
{
public:
    virtual ~UndoRecorder() = default;
    virtual void TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment) = 0;
    virtual void TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength,
                             std::int64_t newLength, UndoAttachmentRef attachment) = 0;
    virtual void TextDeleted(std::int64_t start, const std::string& text, bool forward,
                             UndoAttachmentRef attachment) = 0;
    virtual void setFinalize() = 0;
    virtual std::string TextMid(std::int64_t start, std::int64_t length) const = 0;
};

// Records that `oldLength` code points at `start` are about to give way to
// `newLength` ones: a change of the text there, or, where no text gives way,
// an insertion. `attachment` travels with the record.
void RecordReplacement(UndoRecorder& recorder, std::int64_t start, std::int64_t oldLength, std::int64_t newLength,
                       UndoAttachmentRef attachment);
// The key rules: records a key's edit before it is made. Typing runs and
// deletion runs merge into one step; a new line starts a new step.
void RecordKeyEdit(UndoRecorder& recorder, const UserEdit& edit);
// Records an edit the control makes by itself, before it is made: text it
// puts in, text dropped (an insertion, wherever it came from, and a step of
// its own that never merges), text dragged away. Moves are recorded after they are made (RecordMove).
void RecordOwnEdit(UndoRecorder& recorder, const UserEdit& edit);
void RecordMove(UndoRecorder& recorder, const UserEdit& edit);
