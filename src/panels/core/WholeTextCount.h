#pragma once

#include "panels/core/StatsComputation.h"
#include "panels/core/TextSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The figures and the word list of a whole text, kept with the text they
// were counted on, so that the count of the next text, when it differs from
// this one in one stretch (keys typed, a word pasted), recounts the lines of
// that stretch alone and takes the rest from here: on a long text a pause in
// typing then costs the statistics' threads a comparison of the two texts
// instead of a whole count. The result is the one a whole count gives, figure
// for figure and row for row.
//
// A count can also follow the edits made to its text (Follow), in place:
// each edit recounts the words and line ends next to it (the word it is in,
// a CR it may join to an LF) and leaves the rest of the text unread. The
// count then holds the text as pieces of immutable strings: the text it was
// made from, whose code points and word starts it marks every few kilobytes,
// and the short texts put in since. No copy of the whole text is made and no
// two texts are compared. What still grows with the text: one pass over the
// distinct words per edit (their first places move with the text) and per
// list (the rows are sorted); and, when an edit takes away the first
// occurrence of a word that occurs again, a search for its next occurrence
// in the text after the edit, which may read up to the end of the text.
class WholeTextCount
{
public:
    // Counts `text`: from `previous` when there is one and the texts differ
    // in one stretch of lines of at most a quarter of the text, else from
    // `earlier` (the count of a text before a large change, which an undo
    // brings back) on the same terms, else whole. A count of the very same
    // text (the same string) is that count itself. `figuresReady`, when
    // given, is told the figures as soon as they are known (a whole count
    // has them before the word list). Nothing when stopped.
    static std::shared_ptr<WholeTextCount> Make(
        std::shared_ptr<const std::string> text, const std::shared_ptr<WholeTextCount>& previous,
        std::stop_token stop = {},
        const std::function<void(const StatsComputation::TextFigures&)>& figuresReady = {},
        const std::shared_ptr<WholeTextCount>& earlier = nullptr);
    // The two steps of Make: the count of `text` taken from `previous` or
    // `earlier` (null when neither serves; `stopped` says when it was
    // stopped), and a whole count.
    static std::shared_ptr<WholeTextCount> FromKnown(
        const std::shared_ptr<const std::string>& text, const std::shared_ptr<WholeTextCount>& previous,
        const std::stop_token& stop, const std::function<void(const StatsComputation::TextFigures&)>& figuresReady,
        const std::shared_ptr<WholeTextCount>& earlier, bool& stopped);
    static std::shared_ptr<WholeTextCount> CountWhole(
        std::shared_ptr<const std::string> text, const std::stop_token& stop,
        const std::function<void(const StatsComputation::TextFigures&)>& figuresReady = {});

    // Follows `edits` (oldest first, each made to the text the one before
    // it left), changing this count in place: it becomes the count of the
    // text after them, whose revision is the last edit's. Stopped between
    // two edits, it is the count of the text after the last one followed.
    // Lost: the count can follow no more (edits in too many places, or
    // stopped in the middle of one): the text is best counted whole. Throws
    // when the edits do not fit the text. Only one thread at a time may use
    // a count that follows edits.
    enum class Followed { Done, Stopped, Lost };
    Followed Follow(const std::vector<TextEdit>& edits, std::stop_token stop = {});
    // Which text and revision this count is of (see TextSnapshot::Origin).
    void SetOrigin(std::uint64_t document, std::uint64_t revision)
    {
        document_ = document;
        revision_ = revision;
    }
    std::uint64_t Document() const { return document_; }
    std::uint64_t Revision() const { return revision_; }
    // The words of the selection, or before the caret (as
    // StatsComputation::Cursor measures them), read from the count's
    // pieces: the cost is that of the pieces, not of the text.
    StatsComputation::CursorFigures Cursor(std::int64_t selStart, std::int64_t selLength) const;
    // The length of the text in bytes.
    std::size_t Bytes() const { return text_ ? text_->size() : bytes_; }
    // The pieces the text is held in (1 until it follows an edit).
    std::size_t PieceCount() const { return pieces_.empty() ? 1 : pieces_.size(); }

    // The text as one string: the one the count was made from, until it
    // follows an edit; null after.
    const std::shared_ptr<const std::string>& Text() const { return text_; }
    const StatsComputation::TextFigures& Figures() const { return figures_; }
    // The word list, as StatsComputation::WordsFrequency gives it.
    std::vector<StatsComputation::FrequencyRow> Rows() const;
    // Whether this count took the previous one's and recounted a stretch.
    bool Recounted() const { return recounted_; }
    // Whether this count is `other` or was recounted from it.
    bool MadeFrom(const WholeTextCount* other) const { return other && (other == this || other == from_); }
    // Whether keeping this count for the next costs little beside the text:
    // a text of mostly distinct words (a word list, numbers) would keep a
    // word list larger than itself for as long as it is open.
    bool WorthKeeping() const { return words_.size() <= Bytes() / kBytesPerKeptWord; }

    // A text shorter than this is counted whole: that takes no longer than
    // comparing it with the previous one.
    static constexpr std::size_t kRecountFrom = std::size_t{256} << 10;
    // Bytes of text at least for each distinct word of a count worth keeping:
    // a word kept takes some 100 bytes, so the list stays within about
    // half the text.
    static constexpr std::size_t kBytesPerKeptWord = 200;
    // Bytes between two marks of the text a count was made from.
    static constexpr std::size_t kMarkBytes = std::size_t{16} << 10;
    // Past this many pieces a count no longer follows edits (Follow answers
    // Lost): edits in so many places are best counted whole again.
    static constexpr std::size_t kMostPieces = 4096;

private:
    struct Word
    {
        std::int64_t count = 0;
        std::size_t first = 0; // byte offset of the first occurrence
        std::string spelling;  // the spelling there
    };
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using Words = std::unordered_map<std::string, Word, KeyHash, std::equal_to<>>;

    // The stretch of whole lines in which two texts differ: from `from` to
    // `toBefore` in the text before, to `toNow` in the text now.
    struct Stretch
    {
        std::size_t from = 0;
        std::size_t toBefore = 0;
        std::size_t toNow = 0;
    };
    // Nothing when stopped.
    static std::optional<Stretch> differingLines(std::string_view before, std::string_view now,
                                                 const std::stop_token& stop);
    // Takes the words of `gone` out of `words` and puts those of `came` in,
    // first places moved with the text; a word first seen in the stretch
    // before and not in it now is left without a first place. False when a
    // word of `gone` is not there to take out.
    static bool swapWords(Words& words, std::string_view gone, std::string_view came, const Stretch& stretch);
    // Finds, in `now` after `toNow`, where the words without a first place
    // are first seen: Missing when one is not there.
    enum class FirstSeen { Found, Stopped, Missing };
    static FirstSeen findFirstSeen(Words& words, std::string_view now, std::size_t toNow, const std::stop_token& stop);
    static std::shared_ptr<WholeTextCount> recount(std::shared_ptr<const std::string> text,
                                                   const WholeTextCount& previous, const std::stop_token& stop,
                                                   bool& tooMuch);

    // ---- The text as pieces, for following edits ----
    struct Piece
    {
        std::shared_ptr<const std::string> store;
        std::size_t from = 0;
        std::size_t bytes = 0;
        std::int64_t codePoints = 0;
        // The code points of `base_` before `from`, for a piece of it.
        std::int64_t baseCodePoints = 0;
        // The words of the piece alone, and whether it starts and ends
        // with a word character.
        std::int64_t words = 0;
        bool firstInWord = false;
        bool lastInWord = false;
        std::string_view View() const { return std::string_view(*store).substr(from, bytes); }
    };
    // Every kMarkBytes of `base_` (at a character's start): the code points
    // and the word starts before it.
    struct Mark
    {
        std::size_t at = 0;
        std::int64_t codePoints = 0;
        std::int64_t wordStarts = 0;
    };
    // Marks `base` (the text the count is made from); false when stopped.
    bool markBase(const std::string& base, const std::stop_token& stop);
    std::int64_t baseCodePoints(std::size_t at) const;
    std::int64_t baseWordStarts(std::size_t at) const;
    // The piece of `store` from `from`, `bytes` long, measured.
    Piece makePiece(std::shared_ptr<const std::string> store, std::size_t from, std::size_t bytes) const;
    // The words of bytes [u, v) of a piece, with whether they start and end
    // in a word character.
    struct Part
    {
        std::int64_t words = 0;
        bool firstInWord = false;
        bool lastInWord = false;
    };
    Part partOf(const Piece& piece, std::size_t u, std::size_t v) const;
    // The byte offset in the text of a code point position.
    std::size_t byteOfCodePoint(std::int64_t codePoint) const;
    std::string read(std::size_t from, std::size_t to) const;
    // Where the stretch recounted for an edit of bytes [start, end) begins
    // and ends: no word and no CR LF runs over either place, before the
    // edit or after it.
    std::size_t stretchStart(std::size_t start) const;
    std::size_t stretchEnd(std::size_t end) const;
    // Puts `inserted` in place of bytes [start, end) of the pieces.
    void replaceBytes(std::size_t start, std::size_t end, const std::string& inserted);
    // False when stopped while looking for a first occurrence.
    bool follow(const TextEdit& edit, const std::stop_token& stop);
    // findFirstSeen over the pieces from byte `from` on.
    FirstSeen findFirstSeenInPieces(std::size_t from, const std::stop_token& stop);
    std::int64_t wordsBetween(std::size_t from, std::size_t to) const;

    std::shared_ptr<const std::string> text_;
    StatsComputation::TextFigures figures_;
    // Line ends, as the figures count them (a text's lines are one more).
    std::int64_t lineEnds_ = 0;
    Words words_;
    bool recounted_ = false;
    // The count this one was recounted from; only compared, never followed.
    const WholeTextCount* from_ = nullptr;

    std::uint64_t document_ = 0;
    std::uint64_t revision_ = 0;
    // The pieces, once the count follows edits (text_ is then null), and
    // the text's length in bytes.
    std::vector<Piece> pieces_;
    std::size_t bytes_ = 0;
    // The text the pieces were first cut from, once the count follows
    // edits, and the string the marks are of (compared only).
    std::shared_ptr<const std::string> base_;
    const std::string* marked_ = nullptr;
    std::vector<Mark> marks_;
};
