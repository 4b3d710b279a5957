/*
 * Makes the newest text out of a base string and a chain of edits, and keeps that chain short. Add
 * puts each edit in front of the list; Now hands out the list and base; State::Text replays the
 * edits, oldest first, over pieces that point into the existing strings, and copies bytes once at
 * the end. Adopt and Rebase move the base forward, and keepOnlyAfter cuts the list behind them
 * without going past the revision a reader still needs. Edits are taken only after Reset or
 * SetBase, and their revisions must follow one another without a gap.
 */
#include "controls/core/EditLog.h"

#include "engine/strings/CodePoints.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// A stretch of the base or of an inserted text.
struct Piece
{
    // Borrowed: points into the base or into an edit's inserted text, so those strings must
    // outlive the piece. In Text the state's shared pointers see to that.
    const char* data;
    std::size_t bytes;
    std::int64_t codePoints;
};

// The byte offset of code point `at` in `piece`, counted from the nearer end:
// typing in the middle of a long text scans from one end once, and the edits
// after it fall in or near the short pieces that edit left.
std::size_t ByteAt(const Piece& piece, std::int64_t at)
{
    if (at <= 0)
        return 0;
    if (at >= piece.codePoints)
        return piece.bytes;
    const std::string_view text(piece.data, piece.bytes);
    return at <= piece.codePoints - at ? CodePoints::ByteOffset(text, at)
                                       : CodePoints::ByteOffsetFromEnd(text, piece.codePoints - at);
}

// Cuts the pieces so that one starts at code point `at`; returns its index
// (the number of pieces when `at` is the end).
std::size_t CutAt(std::vector<Piece>& pieces, std::int64_t at)
{
    std::int64_t from = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (at == from)
            return i;
        Piece& piece = pieces[i];
        // With pieces of 5 and 3 code points and `at` 7, the second piece is cut 2 code points in,
        // and the answer is index 2, the new piece holding the last one.
        if (at < from + piece.codePoints) {
            const std::int64_t inside = at - from;
            const std::size_t bytes = ByteAt(piece, inside);
            // Made before the left part shrinks, since it is measured from the whole piece. The
            // insert below may move the vector's storage, so `piece` must not be used after it.
            const Piece right{piece.data + bytes, piece.bytes - bytes, piece.codePoints - inside};
            piece.bytes = bytes;
            piece.codePoints = inside;
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, right);
            return i + 1;
        }
        from += piece.codePoints;
    }
    return pieces.size();
}

} // namespace

std::shared_ptr<const std::string> EditLog::State::Text() const
{
    if (!base)
        return nullptr;
    std::vector<const Edit*> edits;
    // The list can reach back past the base for a reader's sake; the base already contains those
    // older edits, and replaying them would apply them twice.
    for (const Edit* e = newest.get(); e && e->revision > baseRevision; e = e->older.get())
        edits.push_back(e);
    if (edits.empty())
        return base;
    std::reverse(edits.begin(), edits.end());

    std::vector<Piece> pieces{{base->data(), base->size(), baseCodePoints}};
    std::int64_t length = baseCodePoints;
    for (const Edit* e : edits) {
        const std::int64_t start = std::clamp<std::int64_t>(e->start, 0, length);
        const std::int64_t removed = std::clamp<std::int64_t>(e->removed, 0, length - start);
        const std::size_t from = CutAt(pieces, start);
        // Cutting at the end second leaves `from` valid, as the end is never before the start.
        // Base "abcdef" with start 2, removed 3 and "XY" inserted goes from ab|cdef to ab|cde|f to
        // ab|XY|f, and the length from 6 to 5.
        const std::size_t to = CutAt(pieces, start + removed);
        const auto at = pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(from),
                                     pieces.begin() + static_cast<std::ptrdiff_t>(to));
        if (!e->inserted.empty())
            pieces.insert(at, Piece{e->inserted.data(), e->inserted.size(), e->insertedCodePoints});
        length += e->insertedCodePoints - removed;
    }

    std::size_t bytes = 0;
    for (const Piece& piece : pieces)
        bytes += piece.bytes;
    auto text = std::make_shared<std::string>();
    // Reserved, not filled: each byte is written once.
    text->reserve(bytes);
    for (const Piece& piece : pieces)
        text->append(piece.data, piece.bytes);
    return text;
}

std::optional<std::vector<const EditLog::Edit*>> EditLog::State::Since(std::uint64_t revision) const
{
    std::vector<const Edit*> edits;
    // Counts down one per edit to prove that none is missing. From revision 9 back to 6, the edits
    // 9, 8 and 7 leave 6, a match; a list that ends at 8 leaves 7, and the answer is nullopt.
    // Asking for the newest revision gives an empty list, asking for a later one nullopt.
    std::uint64_t expected = Revision();
    for (const Edit* e = newest.get(); e && e->revision > revision; e = e->older.get()) {
        if (e->revision != expected)
            return std::nullopt;
        edits.push_back(e);
        --expected;
    }
    if (expected != revision)
        return std::nullopt;
    std::reverse(edits.begin(), edits.end());
    return edits;
}

// The reader's mark goes too, so after this, or after Reset and SetBase, which come through here,
// a reader has to call KeepFrom again.
void EditLog::Drop()
{
    active_ = false;
    start_ = 0;
    startLength_ = 0;
    base_.reset();
    newest_.reset();
    count_ = 0;
    bytes_ = 0;
    from_ = 0;
    keep_ = kNoReader;
}

void EditLog::Reset(std::uint64_t revision, std::int64_t codePoints)
{
    Drop();
    active_ = true;
    start_ = revision;
    startLength_ = codePoints;
    from_ = revision;
}

void EditLog::SetBase(std::shared_ptr<const std::string> utf8, std::int64_t codePoints, std::uint64_t revision)
{
    Reset(revision, codePoints);
    base_ = std::move(utf8);
}

void EditLog::Add(std::int64_t start, std::int64_t removed, std::string inserted, std::int64_t insertedCodePoints,
                  std::uint64_t revision)
{
    // A skipped or repeated revision means that some change is unknown here, and replaying the
    // rest would give a wrong text.
    if (!active_ || revision != newestRevision() + 1) {
        Drop();
        return;
    }
    const std::int64_t before = newest_ ? newest_->length : startLength_;
    start = std::clamp<std::int64_t>(start, 0, before);
    removed = std::clamp<std::int64_t>(removed, 0, before - start);
    const std::int64_t after = before - removed + insertedCodePoints;
    // The 4097th edit gets here. Trimming helps only when the reader's revision is past from_;
    // otherwise no edit would go.
    if ((count_ + 1 > kMaxEdits || bytes_ + inserted.size() > kMaxInsertedBytes) && keep_ != kNoReader
        && keep_ > from_) {
        // A reader has the edits up to keep_: those go, and with them the
        // base, which they were needed to make the text from.
        const std::int64_t length = lengthAt(keep_);
        if (length >= 0) {
            // The length had to be read before this call, which drops the edit that carries it.
            keepOnlyAfter(keep_);
            base_.reset();
            start_ = keep_;
            startLength_ = length;
        }
    }
    // Tested again because the trimmed list can still be too long. This edit is then not recorded:
    // the log starts at its revision, with the length it leaves.
    if (count_ + 1 > kMaxEdits || bytes_ + inserted.size() > kMaxInsertedBytes) {
        // Nobody took the text for a long while: start again from here.
        Reset(revision, after);
        return;
    }
    auto edit = std::make_shared<Edit>();
    edit->start = start;
    edit->removed = removed;
    // Counted before the move below empties the string.
    bytes_ += inserted.size();
    edit->inserted = std::move(inserted);
    edit->insertedCodePoints = insertedCodePoints;
    edit->length = after;
    edit->revision = revision;
    edit->older = std::move(newest_);
    newest_ = std::move(edit);
    ++count_;
}

bool EditLog::Adopt(std::shared_ptr<const std::string> utf8, std::uint64_t revision)
{
    if (!active_ || !utf8 || revision < start_ || revision > newestRevision())
        return false;
    // That revision is the base already, so the text handed in is not needed.
    if (revision == start_ && base_)
        return true;
    const std::int64_t length = lengthAt(revision);
    if (length < 0)
        return false;
    // kNoReader is the largest value, so without a reader everything up to `revision` goes. With a
    // reader at 5 and a base adopted at 8, the edits from 6 on stay, and Text skips 6 to 8.
    keepOnlyAfter(std::min(keep_, revision));
    base_ = std::move(utf8);
    start_ = revision;
    startLength_ = length;
    return true;
}

void EditLog::Rebase(std::shared_ptr<const std::string> utf8, std::int64_t codePoints)
{
    if (!active_) {
        SetBase(std::move(utf8), codePoints, start_);
        return;
    }
    // Read before the list is cut: once the list is empty, newestRevision() would answer the old
    // start_.
    const std::uint64_t newest = newestRevision();
    keepOnlyAfter(std::min(keep_, newest));
    base_ = std::move(utf8);
    start_ = newest;
    startLength_ = codePoints;
}

// A revision outside what the log holds is ignored, and an earlier mark stays in force.
void EditLog::KeepFrom(std::uint64_t revision)
{
    if (active_ && revision >= from_ && revision <= newestRevision())
        keep_ = revision;
}

// Revisions fall along the list, so the search stops at the first older one. start_ may have no
// edit of its own, which is why its length is kept apart.
std::int64_t EditLog::lengthAt(std::uint64_t revision) const
{
    for (const Edit* e = newest_.get(); e; e = e->older.get()) {
        if (e->revision == revision)
            return e->length;
        if (e->revision < revision)
            break;
    }
    return revision == start_ ? startLength_ : -1;
}

void EditLog::keepOnlyAfter(std::uint64_t from)
{
    from = std::max(from, from_);
    // The edits after `from`, newest first.
    std::vector<const Edit*> newer;
    for (const Edit* e = newest_.get(); e && e->revision > from; e = e->older.get())
        newer.push_back(e);
    std::shared_ptr<const Edit> chain;
    std::size_t bytes = 0;
    // Built oldest first, since each copy needs its older neighbour finished before it points to
    // it. The old list must stay in newest_ until the loop ends, because `newer` holds bare
    // pointers into it.
    for (auto it = newer.rbegin(); it != newer.rend(); ++it) {
        auto copy = std::make_shared<Edit>(**it);
        copy->older = std::move(chain);
        bytes += copy->inserted.size();
        chain = std::move(copy);
    }
    newest_ = std::move(chain);
    count_ = newer.size();
    bytes_ = bytes;
    from_ = from;
    if (keep_ != kNoReader)
        keep_ = std::max(keep_, from);
}

// A log that is not active gives an empty state, without base or edits and at revision 0.
EditLog::State EditLog::Now() const
{
    State state;
    if (!active_)
        return state;
    state.base = base_;
    state.baseCodePoints = startLength_;
    state.baseRevision = start_;
    state.newest = newest_;
    state.fromRevision = from_;
    return state;
}
