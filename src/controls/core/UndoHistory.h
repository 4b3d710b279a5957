#pragma once

#include "controls/core/UndoItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The events an undo history raises to the owner of its text control.
class UndoHistoryEvents
{
public:
    virtual ~UndoHistoryEvents() = default;
    virtual void RaiseAddToRecents() = 0;
    virtual void RaiseRedone(const UndoAttachmentRef& attachment) = 0;
    virtual void RaiseResetFilters() = 0;
    virtual void RaiseSelChange() = 0;
    virtual void RaiseUndone(const UndoAttachmentRef& attachment) = 0;
};

// The two stacks of an undoable text control and the rules that fill them:
// which edits merge into one step, how many steps are kept, and how a step is
// undone and redone. Shared by the multi-line area and the single-line field.
class UndoHistory
{
public:
    using ItemRef = std::shared_ptr<UndoItem>;

    // More steps than this are never kept, whatever the setting says.
    static constexpr std::int32_t kMaxUndoLevels = 10000;
    // The number of undo steps to keep: the setting, read afresh, within 0
    // and kMaxUndoLevels.
    static std::int32_t UndoLevels();

    UndoHistory(UndoableTextControl& control, UndoHistoryEvents& events) : host_(control), events_(events) {}

    void TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment);
    void TextDeleted(std::int64_t start, const std::string& text, bool forward, UndoAttachmentRef attachment);
    // Returns the new record, or null when the setting keeps no steps.
    std::shared_ptr<class UndoChange> TextChanged(std::int64_t oldStart, std::int64_t start,
                                                  std::int64_t oldLength, std::int64_t newLength,
                                                  UndoAttachmentRef attachment);
    void checkUndoLimits();
    void resetUndoActions();
    void setFinalize() { finalize = true; }

    // Whether a step can be undone or redone: never while the setting keeps
    // no steps, whatever the stacks held before it was set so.
    bool CanUndo() const { return !actions.empty() && UndoLevels() > 0; }
    bool CanRedo() const { return !redoActions.empty() && UndoLevels() > 0; }
    // Undo and redo are all or nothing: a step whose range no longer fits the
    // text, or that fails, leaves the text and both stacks as they were.
    void Undo();
    void Redo();

    const std::vector<ItemRef>& Actions() const { return actions; }
    const std::vector<ItemRef>& RedoActions() const { return redoActions; }
    // Bytes of text the records hold (both stacks).
    std::size_t StoredTextBytes() const;

    bool finalize = false;

private:
    UndoableTextControl& host_;
    UndoHistoryEvents& events_;
    std::vector<ItemRef> actions;
    std::vector<ItemRef> redoActions;
};
