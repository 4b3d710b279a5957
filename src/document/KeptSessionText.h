#pragma once

#include "prefs/core/SavedSession.h"

#include <cstddef>
#include <memory>
#include <optional>

class UndoItem;
class UndoableTextArea;

// The session's text for a document window while the window does not show
// it, with its selection and scroll position: one store for every such text
// and one rule for all of them.
//
// A window keeps its session's text unshown in three cases: the restore made
// the window and has not shown it yet (Waiting: nothing of a text is laid
// out before anyone can see it), the text has a line too long to show
// (TooLong), or the text stays in its own file beside the settings, past
// what a session restores (InFile). While the window keeps it, that text is
// the window's text: the session saves it, whatever the empty text area
// shows.
//
// The rule: only the user's own change in the window takes its place.
// - A waiting text goes in when the window shows, or before anything from
//   outside changes the window (TakesTextFromOutside).
// - A text from outside never takes the place of a text the window cannot
//   show: the window refuses it (TakesTextFromOutside), and the text goes
//   to a window of its own.
// - A change that leaves the window's text empty (a filter or a preset run
//   on the empty text) changes nothing of it.
// - A change that gives the window a text of its own (typed, pasted, a file
//   dropped) takes its place, as the window's alert told the user; Undo back
//   to before that change brings the kept text back.
class KeptSessionText
{
public:
    enum class Kind
    {
        Waiting,
        TooLong,
        InFile,
    };

    explicit KeptSessionText(UndoableTextArea& field);
    ~KeptSessionText();
    KeptSessionText(const KeptSessionText&) = delete;
    KeptSessionText& operator=(const KeptSessionText&) = delete;

    // The window keeps `state`'s text (and selection and scroll position)
    // from now on, in place of its text area's, which is empty.
    void Keep(const SessionWindow& state, Kind kind);
    // What the window keeps, or null.
    const SessionWindow* State() const { return kept_ ? &kept_->state : nullptr; }
    std::optional<Kind> KindKept() const;
    // Takes a waiting text out, for the window to put it in; nothing when
    // the window keeps none, or one that cannot be shown.
    std::optional<SessionWindow> TakeWaiting();

    // The text area's text changed.
    void TextChanged();
    // The selection changed, as it does at the end of every Undo: back at
    // an empty text before the change that took the kept text's place, the
    // window keeps that text again. True when it is back and waits to go in.
    bool SelectionChanged();

private:
    struct Entry
    {
        SessionWindow state;
        Kind kind;
        // The undo history when the text was kept: how many steps, and the
        // newest of them. Undo back to there brings the text back.
        std::size_t depth = 0;
        std::weak_ptr<UndoItem> newest;
    };
    void Mark(Entry& entry) const;
    // Whether the history stands where it stood when `entry` was kept, and
    // whether Undo can still take it back there.
    bool AtMark(const Entry& entry) const;
    bool CanReach(const Entry& entry) const;

    UndoableTextArea& field_;
    std::optional<Entry> kept_;
    // Given way to a change of the user's, until Undo brings it back.
    std::optional<Entry> supplanted_;
};
