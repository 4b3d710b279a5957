#pragma once

#include "controls/core/EditLog.h"
#include "controls/core/TextBlockIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a text area knows of its text besides the widget's document: the
// lines with their own line ends (the index), the revision, the UTF-8 of the
// whole text once someone asked for it, and the edits made since a revision
// that a reader holds. It reads no text of its own: the document side tells
// it every change and hands it the text's UTF-8 when it has to be made.
//
// Positions and lengths are in code points; the index maps them to the
// document's units.
class ExactTextModel
{
public:
    ExactTextModel() = default;
    ExactTextModel(const ExactTextModel&) = delete;
    ExactTextModel& operator=(const ExactTextModel&) = delete;

    const TextBlockIndex& Index() const { return index_; }
    std::int64_t Length() const { return index_.CodePoints(); }
    // Grows with every change of the text.
    std::uint64_t Revision() const { return revision_; }
    // Tells this model's text from every other's, for as long as the
    // program runs: a revision names one text only together with it.
    std::uint64_t Id() const { return id_; }
    // The line end Return puts in: the first one the text holds, LF when it
    // holds none.
    LineEnd OwnLineEnd() const;
    // The line end every break of the text has, when they are all alike.
    std::optional<LineEnd> UniformLineEnd() const;

    // A whole new text: its index, its UTF-8 when known, and whether it may
    // hold a lone surrogate (see MayHoldLoneSurrogates).
    void SetWhole(TextBlockIndex index, std::shared_ptr<const std::string> utf8, bool loneSurrogates);
    // Gives up the index for a text that is put aside (another SetWhole
    // follows at once).
    TextBlockIndex TakeIndex() { return std::exchange(index_, TextBlockIndex()); }
    // `removed` code points at `start` gave way to `inserted`; the lines
    // `firstBlock` to `lastBlock` of the index became `lines`. `utf8After`,
    // when known, is the whole text after the change.
    void Replace(std::int64_t firstBlock, std::int64_t lastBlock, std::vector<TextBlockIndex::Entry> lines,
                 std::int64_t start, std::int64_t removed, std::u16string_view inserted,
                 std::shared_ptr<const std::string> utf8After);

    // A lone surrogate is U+FFFD in UTF-8, but the document pairs it with one
    // put beside it later, which no edit describes: while the text may hold
    // one, no edit is recorded.
    bool MayHoldLoneSurrogates() const { return loneSurrogates_; }
    // The document changed in a way no edit describes: neither the shared
    // copy nor the log can make the text any more.
    void ForgetUtf8();

    // The shared UTF-8 of the whole text, null until asked for.
    const std::shared_ptr<const std::string>& Utf8() const { return utf8_; }
    // The same, made now when there is none: from an earlier copy and the
    // edits since when there are, else by `encode` (the document's text).
    std::shared_ptr<const std::string> SharedUtf8(const std::function<std::string()>& encode) const;
    // Byte offsets in the shared copy of a range of at least half the text;
    // none without a shared copy or for a smaller range.
    std::optional<std::pair<std::size_t, std::size_t>> SharedBytes(std::int64_t start, std::int64_t length) const;
    // The whole text as it will be once `utf8` replaces `length` code points
    // at `start`, made from the shared copy; null when there is none or the
    // range is a small part of the text.
    std::shared_ptr<const std::string> SharedTextAfter(std::int64_t start, std::int64_t length,
                                                       std::string_view utf8) const;

    // A reader that makes the text of a later revision from one it has (the
    // statistics, which work on a copy) holds the returned handle: while any
    // is held, every edit from the revision held on is recorded, so that
    // the later text is made from the reader's copy and the edits since.
    // With no reader the log holds nothing, not even the shared copy it
    // would start from (the whole text again). Held and let go on the
    // model's thread.
    std::shared_ptr<const void> HoldRevisions() const;
    bool Held() const { return *holds_ > 0; }

    // An earlier UTF-8 of the text and the edits since that make the current
    // one; no base when there is none.
    EditLog::State EditsToNow() const;
    // `utf8` is the whole text at `revision`, made from a state taken then:
    // later states start from it. Changes nothing that can be read.
    void Adopt(std::uint64_t revision, std::shared_ptr<const std::string> utf8) const;

    // The edits recorded up to now, with or without an earlier text to make
    // the current one from: a reader that keeps what it needs of the text
    // (the statistics' count) follows them instead. Empty when the log does
    // not reach the current revision.
    EditLog::State Edits() const;
    // The reader holding revisions has the text up to `revision`: the edits
    // after it are kept (see EditLog::KeepFrom).
    void KeepEditsFrom(std::uint64_t revision) const { edits_.KeepFrom(revision); }

private:
    // Keeps the edit log following the text after a change of the whole
    // text, whose UTF-8, when known, is `utf8`.
    void restartEdits(const std::shared_ptr<const std::string>& utf8) const;

    TextBlockIndex index_;
    std::uint64_t revision_ = 0;
    std::uint64_t id_ = NextId();
    static std::uint64_t NextId();
    mutable std::shared_ptr<const std::string> utf8_;
    mutable EditLog edits_;
    bool loneSurrogates_ = false;
    // The readers holding revisions; shared with their handles, which
    // outlive it harmlessly.
    std::shared_ptr<int> holds_ = std::make_shared<int>(0);
};
