#include "controls/core/UndoHistory.h"

#include "controls/core/AttachmentShouldRedoAttach.h"
#include "controls/core/UndoChange.h"
#include "controls/core/UndoDelete.h"
#include "engine/strings/CodePoints.h"
#include "prefs/core/GlobalsSettings.h"

#include <algorithm>

namespace {

bool IsPasteMarker(const UndoAttachmentRef& attachment)
{
    return dynamic_cast<const AttachmentShouldRedoAttach*>(attachment.get()) != nullptr;
}

void RemoveRecord(std::vector<UndoHistory::ItemRef>& stack, const UndoHistory::ItemRef& record)
{
    // The events raised before the removal may have changed the stack; take
    // out this very record, wherever it now stands.
    const auto it = std::find(stack.rbegin(), stack.rend(), record);
    if (it != stack.rend())
        stack.erase(std::next(it).base());
}

// Applies the newest record of `from` to the text and keeps its opposite
// on `to`; null, with nothing changed, when the record no longer fits the
// text or has no opposite. The record stays on `from` for the caller to
// take out once its events are raised.
UndoHistory::ItemRef ApplyNewest(std::vector<UndoHistory::ItemRef>& from, std::vector<UndoHistory::ItemRef>& to,
                                 UndoableTextControl& host)
{
    if (from.empty())
        return nullptr;
    UndoHistory::ItemRef record = from.back();
    if (!record->Fits(host.TextLength()))
        return nullptr;
    UndoHistory::ItemRef opposite = record->getOpposite(&host);
    if (!opposite)
        return nullptr;
    record->ApplyUndo(&host);
    to.push_back(std::move(opposite));
    return record;
}

} // namespace

std::int32_t UndoHistory::UndoLevels()
{
    // The setting comes from the preferences and the Preferences window
    // without a range check: a negative or absurd number must not empty the
    // stack forever or keep unbounded memory.
    return std::clamp<std::int32_t>(Globals::MainWDUndoLevels, 0, kMaxUndoLevels);
}

void UndoHistory::TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment)
{
    if (UndoLevels() > 0) {
        auto* newest = actions.empty() ? nullptr : dynamic_cast<UndoAdd*>(actions.back().get());
        if (newest && newest->isSameAction(start, 0) && !finalize) {
            newest->update(length);
        } else {
            auto record = std::make_shared<UndoAdd>(start, length);
            record->setAttachment(std::move(attachment));
            actions.push_back(std::move(record));
        }
        redoActions.clear();
        finalize = false;
    } else {
        // A change that is not recorded moves the text under every record:
        // none of them would put back what it says.
        resetUndoActions();
    }
    checkUndoLimits();
}

void UndoHistory::TextDeleted(std::int64_t start, const std::string& text, bool forward,
                              UndoAttachmentRef attachment)
{
    if (start == 0 && host_.SelLength() == host_.TextLength())
        events_.RaiseAddToRecents();
    if (UndoLevels() > 0) {
        auto* newest = actions.empty() ? nullptr : dynamic_cast<UndoDelete*>(actions.back().get());
        const std::int64_t count = CodePoints::Count(text);
        if (newest && !finalize && forward && newest->isSameAction(start, 0)) {
            newest->update(text, true);
        } else if (newest && !finalize && newest->isSameAction(start, count)) {
            // The deleted text ends where the record's starts (Backspace, or
            // Delete after the caret moved left): it goes in front, so the
            // record restores the text in order.
            newest->update(text, false);
        } else {
            auto record = std::make_shared<UndoDelete>(start, text);
            record->setAttachment(std::move(attachment));
            actions.push_back(std::move(record));
        }
        redoActions.clear();
        finalize = false;
    } else {
        resetUndoActions();
    }
    checkUndoLimits();
}

std::shared_ptr<UndoChange> UndoHistory::TextChanged(std::int64_t oldStart, std::int64_t start,
                                                     std::int64_t oldLength, std::int64_t newLength,
                                                     UndoAttachmentRef attachment)
{
    if (oldStart == 0 && newLength != host_.TextLength())
        events_.RaiseAddToRecents();
    const std::int32_t levels = UndoLevels();
    if (levels <= 0) {
        resetUndoActions();
        return nullptr;
    }
    // Room for the new record within the steps kept now: more than one goes
    // when the setting was lowered since the last change.
    if (static_cast<std::int64_t>(actions.size()) >= levels)
        actions.erase(actions.begin(), actions.end() - (levels - 1));
    auto record = std::make_shared<UndoChange>(oldStart, start, host_.SharedTextMid(start, oldLength), newLength);
    record->setAttachment(std::move(attachment));
    actions.push_back(record);
    redoActions.clear();
    return record;
}

void UndoHistory::checkUndoLimits()
{
    const auto levels = static_cast<std::size_t>(UndoLevels());
    if (actions.size() > levels)
        actions.erase(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(actions.size() - levels));
}

void UndoHistory::resetUndoActions()
{
    actions.clear();
    redoActions.clear();
}

void UndoHistory::Undo()
{
    if (!CanUndo())
        return;
    const ItemRef record = ApplyNewest(actions, redoActions, host_);
    if (!record)
        return;

    const UndoAttachmentRef attachment = record->getAttachment();
    if (IsPasteMarker(attachment)) {
        // Undoing a paste brings back the marks of every change still on the
        // stack, the paste's own record included.
        std::vector<UndoAttachmentRef> attachments;
        attachments.reserve(actions.size());
        for (const ItemRef& item : actions)
            attachments.push_back(item->getAttachment());
        for (const UndoAttachmentRef& each : attachments)
            events_.RaiseRedone(each);
    } else {
        events_.RaiseUndone(attachment);
    }
    RemoveRecord(actions, record);
    events_.RaiseSelChange();
}

void UndoHistory::Redo()
{
    if (!CanRedo())
        return;
    const ItemRef record = ApplyNewest(redoActions, actions, host_);
    if (!record)
        return;

    const UndoAttachmentRef attachment = record->getAttachment();
    if (IsPasteMarker(attachment))
        events_.RaiseResetFilters();
    else
        events_.RaiseRedone(attachment);
    RemoveRecord(redoActions, record);
    events_.RaiseSelChange();
}

std::size_t UndoHistory::StoredTextBytes() const
{
    std::size_t bytes = 0;
    // Records that share one string (a change and the opposite of its undo
    // can) hold it once.
    std::vector<const std::string*> counted;
    for (const auto* stack : {&actions, &redoActions}) {
        for (const ItemRef& item : *stack) {
            if (const auto* change = dynamic_cast<const UndoChange*>(item.get())) {
                const std::string* held = change->TextHolder().get();
                if (held && std::find(counted.begin(), counted.end(), held) == counted.end()) {
                    counted.push_back(held);
                    bytes += held->capacity();
                }
            } else if (const auto* deletion = dynamic_cast<const UndoDelete*>(item.get())) {
                bytes += deletion->Text().capacity();
            }
        }
    }
    return bytes;
}
