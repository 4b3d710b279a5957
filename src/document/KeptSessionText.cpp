#include "document/KeptSessionText.h"

#include "controls/UndoableTextArea.h"

KeptSessionText::KeptSessionText(UndoableTextArea& field) : field_(field) {}

KeptSessionText::~KeptSessionText() = default;

void KeptSessionText::Keep(const SessionWindow& state, Kind kind)
{
    // A new text of the session's takes the place of anything given way.
    supplanted_.reset();
    kept_.reset();
    if (state.MainWDLastTextModified.empty())
        return;
    Entry& entry = kept_.emplace(Entry{state, kind, 0, {}});
    Mark(entry);
}

std::optional<KeptSessionText::Kind> KeptSessionText::KindKept() const
{
    return kept_ ? std::optional<Kind>(kept_->kind) : std::nullopt;
}

std::optional<SessionWindow> KeptSessionText::TakeWaiting()
{
    if (!kept_ || kept_->kind != Kind::Waiting)
        return std::nullopt;
    std::optional<SessionWindow> state(std::move(kept_->state));
    kept_.reset();
    return state;
}

void KeptSessionText::TextChanged()
{
    // Still nothing of its own in the window: a filter or preset run on the
    // empty text, or the step of an Undo on its way back.
    if (field_.TextLength() == 0)
        return;
    if (kept_) {
        // The user's own text now; Undo can take the window back to the
        // kept one as long as its history reaches back there (a Redo
        // records its step only once the text has changed).
        supplanted_ = std::move(kept_);
        kept_.reset();
    } else if (supplanted_ && !CanReach(*supplanted_)) {
        supplanted_.reset();
    }
}

bool KeptSessionText::SelectionChanged()
{
    if (!supplanted_ || field_.TextLength() != 0 || !AtMark(*supplanted_))
        return false;
    kept_ = std::move(supplanted_);
    supplanted_.reset();
    return kept_->kind == Kind::Waiting;
}

void KeptSessionText::Mark(Entry& entry) const
{
    const auto& steps = field_.History().Actions();
    entry.depth = steps.size();
    entry.newest = steps.empty() ? std::weak_ptr<UndoItem>() : std::weak_ptr<UndoItem>(steps.back());
    // The next edit is a step of its own, not merged into one before it.
    field_.setFinalize();
}

bool KeptSessionText::AtMark(const Entry& entry) const
{
    const auto& steps = field_.History().Actions();
    return steps.size() == entry.depth && (entry.depth == 0 || steps.back() == entry.newest.lock());
}

bool KeptSessionText::CanReach(const Entry& entry) const
{
    const auto& steps = field_.History().Actions();
    return field_.History().CanUndo() && steps.size() > entry.depth
           && (entry.depth == 0 || steps[entry.depth - 1] == entry.newest.lock());
}
