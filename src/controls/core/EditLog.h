#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The UTF-8 of a text at one revision (the base) and the edits made to it
// since, so that the text of the newest revision can be made on another
// thread without the text area's thread reading the whole text. Recording an
// edit costs the same on any length of text: a keystroke adds one node to
// the front of a list whose nodes never change once made, so a snapshot
// (Now) is two shared pointers that stay valid whatever is recorded after.
//
// The text made from a snapshot can be handed back (Adopt) to become the
// base, which drops the edits it already holds and keeps the list short.
// Without a base, edits are still recorded from the revision the log starts
// at, so that a text made of a later revision can become the base; past a
// number of edits or of inserted bytes the log starts again, empty.
//
// A reader that follows the edits themselves (the statistics, which count a
// text by its changes) says up to which revision it has them (KeepFrom): a
// new base, and a log grown too long, keep the edits after that revision,
// so that the reader never has to start again from the whole text.
//
// Positions and lengths are in code points; revisions are the text's own
// (each edit makes the next one). Used on one thread; only what Now returns
// may cross to others.
class EditLog
{
public:
    struct Edit
    {
        std::int64_t start = 0;   // code points before the edit
        std::int64_t removed = 0; // code points taken out
        std::string inserted;     // UTF-8 put in their place
        std::int64_t insertedCodePoints = 0;
        std::int64_t length = 0; // code points of the whole text after the edit
        std::uint64_t revision = 0;
        std::shared_ptr<const Edit> older;
    };

    // What a snapshot holds: nothing in it changes after it is taken, so it
    // may be read on any thread.
    struct State
    {
        std::shared_ptr<const std::string> base;
        std::int64_t baseCodePoints = 0;
        std::uint64_t baseRevision = 0;
        std::shared_ptr<const Edit> newest;
        // The edits after this revision are all there (it may be older than
        // the base's).
        std::uint64_t fromRevision = 0;

        bool HasBase() const { return base != nullptr; }
        // The revision the text made from this state has.
        std::uint64_t Revision() const { return newest ? newest->revision : baseRevision; }
        // The base with the edits made (the base itself when there are
        // none); null without a base.
        std::shared_ptr<const std::string> Text() const;
        // The edits after `revision`, oldest first, when the state holds
        // every one of them; they live as long as the state.
        std::optional<std::vector<const Edit*>> Since(std::uint64_t revision) const;
    };

    static constexpr std::size_t kMaxEdits = 4096;
    static constexpr std::size_t kMaxInsertedBytes = 16u << 20;

    // Nothing recorded and nothing can be, until Reset or SetBase: used when
    // the text changed in a way no edit describes.
    void Drop();
    // Records edits from `revision` on (the text having `codePoints`), with
    // no base.
    void Reset(std::uint64_t revision, std::int64_t codePoints);
    // `utf8` is the whole text at `revision`, the newest: it becomes the
    // base, with no edits.
    void SetBase(std::shared_ptr<const std::string> utf8, std::int64_t codePoints, std::uint64_t revision);
    // The edit that made `revision`. Recorded only when the log holds the
    // revision before it; otherwise the log is dropped.
    void Add(std::int64_t start, std::int64_t removed, std::string inserted, std::int64_t insertedCodePoints,
             std::uint64_t revision);
    // `utf8` is the whole text at `revision`, made from an earlier snapshot:
    // it becomes the base when the log reaches back to that revision, and
    // the edits it holds go, but those after the revision kept for a reader.
    // Answers whether it did.
    bool Adopt(std::shared_ptr<const std::string> utf8, std::uint64_t revision);
    // `utf8` is the whole text at the newest revision, made from the log (or
    // from the text itself): it becomes the base, and the edits after the
    // revision kept for a reader stay.
    void Rebase(std::shared_ptr<const std::string> utf8, std::int64_t codePoints);
    // A reader has the text up to `revision`: the edits after it are kept
    // through a new base and through a log grown too long.
    void KeepFrom(std::uint64_t revision);

    State Now() const;
    bool HasBase() const { return base_ != nullptr; }
    // Whether the log follows the text up to `revision` (its newest).
    bool Reaches(std::uint64_t revision) const { return active_ && newestRevision() == revision; }
    std::size_t EditCount() const { return count_; }

private:
    std::uint64_t newestRevision() const { return newest_ ? newest_->revision : start_; }
    // Keeps only the edits after `from` (none older than the log's own
    // start), in a list of their own: a snapshot may still hold the old one,
    // which never changes.
    void keepOnlyAfter(std::uint64_t from);
    // The text's code points at `revision`; -1 when the log does not know.
    std::int64_t lengthAt(std::uint64_t revision) const;

    bool active_ = false;
    std::uint64_t start_ = 0;      // the revision the log starts at (the base's)
    std::int64_t startLength_ = 0; // the text's code points at that revision
    std::shared_ptr<const std::string> base_;
    std::shared_ptr<const Edit> newest_;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    // The edits after `from_` are in the list (from_ <= start_); those
    // after `keep_` are kept for a reader, when one said so.
    static constexpr std::uint64_t kNoReader = ~std::uint64_t{0};
    std::uint64_t from_ = 0;
    std::uint64_t keep_ = kNoReader;
};
