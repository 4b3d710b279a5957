/*
 * Keeps the line index, the revision number, the shared UTF-8 copy and the edit log of one text in
 * step. SetWhole and Replace each make a new revision and either record the change in the log or
 * restart it. SharedUtf8 fills the copy when it is asked for, from the log if that reaches the
 * current revision, and Adopt takes in a text made from an earlier snapshot. The log runs only
 * while Held() is true and the text has no lone surrogates.
 */
#include "controls/core/ExactTextModel.h"

#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf16.h"

#include <algorithm>
#include <atomic>

std::uint64_t ExactTextModel::NextId()
{
    // Starts at 1. Relaxed order is enough, as the numbers only have to differ and order no other
    // memory.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

LineEnd ExactTextModel::OwnLineEnd() const
{
    const LineEnd first = index_.FirstLineEnd();
    return first == LineEnd::None ? LineEnd::LF : first;
}

std::optional<LineEnd> ExactTextModel::UniformLineEnd() const
{
    // Four blocks have three breaks, so two CRLF and one LF match no kind and give nullopt. A
    // single block has no breaks, and LF, tried first, is the answer.
    const std::int64_t breaks = index_.BlockCount() - 1;
    for (const LineEnd end : {LineEnd::LF, LineEnd::CRLF, LineEnd::CR, LineEnd::ParagraphSeparator})
        if (index_.CountOf(end) == breaks)
            return end;
    return std::nullopt;
}

void ExactTextModel::SetWhole(TextBlockIndex index, std::shared_ptr<const std::string> utf8, bool loneSurrogates)
{
    index_ = std::move(index);
    ++revision_;
    loneSurrogates_ = loneSurrogates;
    utf8_ = std::move(utf8);
    // Comes last, as it reads the revision, the length and the surrogate flag set above.
    restartEdits(utf8_);
}

void ExactTextModel::Replace(std::int64_t firstBlock, std::int64_t lastBlock,
                             std::vector<TextBlockIndex::Entry> lines, std::int64_t start, std::int64_t removed,
                             std::u16string_view inserted, std::shared_ptr<const std::string> utf8After)
{
    const std::int64_t lengthBefore = Length();
    // Once set, the flag is cleared only by an edit that replaces the whole text, since what
    // remains is not searched. In a text of length 10, removing 10 from 0 clears it; removing 9
    // does not.
    loneSurrogates_ = (loneSurrogates_ && (start > 0 || removed < lengthBefore)) || !Utf16::IsValid(inserted);
    index_.Replace(firstBlock, lastBlock, std::move(lines));
    ++revision_;
    // A ready copy of the new text serves as the base itself, so the edit need not be recorded.
    if (loneSurrogates_ || utf8After || !Held()) {
        restartEdits(utf8After);
    } else {
        // The shared copy of the text before the edit, when there is one, is
        // the log's start.
        if (!edits_.Reaches(revision_ - 1) && utf8_)
            edits_.SetBase(utf8_, lengthBefore, revision_ - 1);
        // Works only if the log stands at the revision just before; otherwise Add drops it, and
        // SharedUtf8 has to encode the whole text.
        edits_.Add(start, removed, Utf16::ToUtf8(inserted), CodePoints::Count(inserted), revision_);
    }
    // Replaced even when null, because the old copy no longer matches the text. It is done last,
    // since SetBase above may need that old copy.
    utf8_ = std::move(utf8After);
}

void ExactTextModel::ForgetUtf8()
{
    utf8_.reset();
    edits_.Drop();
}

// `utf8`, when given, must be the text of the current revision. Without it, edits are still
// recorded from here on, so that a later Adopt can supply a base.
void ExactTextModel::restartEdits(const std::shared_ptr<const std::string>& utf8) const
{
    if (loneSurrogates_ || !Held())
        edits_.Drop();
    else if (utf8)
        edits_.SetBase(utf8, Length(), revision_);
    else
        edits_.Reset(revision_, Length());
}

std::shared_ptr<const std::string> ExactTextModel::SharedUtf8(const std::function<std::string()>& encode) const
{
    if (!utf8_) {
        // An earlier copy with the edits since is copied faster than the
        // document's text is encoded.
        const EditLog::State state = edits_.Now();
        utf8_ = state.HasBase() && state.Revision() == revision_ ? state.Text()
                                                                  : std::make_shared<const std::string>(encode());
        // The edits a reader still follows stay.
        if (!loneSurrogates_ && Held()) {
            // Rebase keeps the edits that a reader has yet to take, while SetBase would throw them
            // away.
            if (edits_.Reaches(revision_))
                edits_.Rebase(utf8_, Length());
            else
                edits_.SetBase(utf8_, Length(), revision_);
        }
    }
    return utf8_;
}

std::optional<std::pair<std::size_t, std::size_t>> ExactTextModel::SharedBytes(std::int64_t start,
                                                                             std::int64_t length) const
{
    const std::int64_t total = Length();
    start = std::clamp<std::int64_t>(start, 0, total);
    length = std::clamp<std::int64_t>(length, 0, total - start);
    // Of 100 code points, a range of 50 is answered and one of 49 is not, so the scans below pass
    // over at most half the text.
    if (!utf8_ || length * 2 < total)
        return std::nullopt;
    // Counted from the nearer end, so that the cost is that of the part left
    // out.
    const std::string_view text = *utf8_;
    const std::size_t from = CodePoints::ByteOffset(text, start);
    // In "héllo", start 1 and length 3 give bytes 1 to 5: one code point is left out at the end,
    // and é takes two bytes.
    const std::size_t to = from + CodePoints::ByteOffsetFromEnd(text.substr(from), total - start - length);
    return std::make_pair(from, to);
}

std::shared_ptr<const std::string> ExactTextModel::SharedTextAfter(std::int64_t start, std::int64_t length,
                                                                   std::string_view utf8) const
{
    const auto bytes = SharedBytes(start, length);
    if (!bytes)
        return nullptr;
    const std::string& text = *utf8_;
    std::string after;
    after.reserve(bytes->first + utf8.size() + (text.size() - bytes->second));
    after.append(text, 0, bytes->first);
    after.append(utf8);
    after.append(text, bytes->second);
    return std::make_shared<const std::string>(std::move(after));
}

std::shared_ptr<const void> ExactTextModel::HoldRevisions() const
{
    if ((*holds_)++ == 0)
        restartEdits(utf8_);
    // The handle may outlive the model. The count then no longer locks, and the deleter leaves
    // `this` alone.
    const std::weak_ptr<int> holds = holds_;
    // Releasing the pointer only lowers the count; it does not own or delete the model.
    return std::shared_ptr<const void>(this, [this, holds](const void*) {
        const std::shared_ptr<int> count = holds.lock();
        // The last reader gone, nothing will read what the log holds.
        if (count && --*count == 0)
            edits_.Drop();
    });
}

// Insists on a base, so that Text() of a state that is not empty gives the current text.
EditLog::State ExactTextModel::EditsToNow() const
{
    const EditLog::State state = edits_.Now();
    if (state.HasBase() && state.Revision() == revision_)
        return state;
    return {};
}

// Does without a base, for readers that take the edits through Since.
EditLog::State ExactTextModel::Edits() const
{
    EditLog::State state = edits_.Now();
    if (state.Revision() == revision_ && edits_.Reaches(revision_))
        return state;
    return {};
}

void ExactTextModel::Adopt(std::uint64_t revision, std::shared_ptr<const std::string> utf8) const
{
    if (!utf8 || !edits_.Adopt(utf8, revision))
        return;
    // A text of an older revision only moves the log's base forward; a copy already held is kept.
    if (revision == revision_ && !utf8_)
        utf8_ = std::move(utf8);
}
