#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// How one line of a text ends. The document of a text widget folds every one
// of these into one block break of one unit; the index keeps which one it was
// so that the text reads back exactly as it was put in.
enum class LineEnd : std::uint8_t
{
    None,               // the last line
    LF,                 // U+000A
    CR,                 // U+000D
    CRLF,               // U+000D U+000A
    ParagraphSeparator, // U+2029
    FrameStart,         // U+FDD0, which the document also takes for a break
    FrameEnd,           // U+FDD1, likewise
};
constexpr int kLineEndKinds = 7;

// Code points the line end stands for in the text (CR LF is two).
constexpr std::int64_t LineEndCodePoints(LineEnd end)
{
    return end == LineEnd::None ? 0 : end == LineEnd::CRLF ? 2 : 1;
}
// Units the line end takes in the document: one block break, or none.
constexpr std::int64_t LineEndUnits(LineEnd end)
{
    return end == LineEnd::None ? 0 : 1;
}
std::u16string_view LineEndText(LineEnd end);

// The lines of a text as a text document holds them, with each line's length
// in UTF-16 units and in code points and its own line end, so that positions
// convert between the document's units and the code points of the program
// and the exact text can be rebuilt, without reading the text itself.
//
// Lines are kept in chunks of a few hundred with running sums: finding a
// position walks the chunk sums, and an edit touches one chunk, so the cost of
// a keystroke does not grow with the length of the text.
class TextBlockIndex
{
public:
    struct Entry
    {
        std::int32_t units = 0;      // UTF-16 units of the line, line end excluded
        std::int32_t codePoints = 0; // code points of the line, line end excluded
        LineEnd end = LineEnd::None;
        bool operator==(const Entry&) const = default;
    };
    // A line and where it starts.
    struct Where
    {
        std::int64_t block = 0;
        std::int64_t unitStart = 0;
        std::int64_t codePointStart = 0;
        Entry entry;
    };

    // Splits UTF-16 text into lines exactly as the text document does: every
    // LF, CR, CR LF, U+2029, U+FDD0 and U+FDD1 ends a line; the last line has
    // no end.
    static std::vector<Entry> Split(std::u16string_view text);

    // The lengths in UTF-16 units of a text's lines, split as Split does:
    // its first line, its last, the longest of those between them, and
    // whether it ends a line at all (when not, `first` is the whole text and
    // `last` the same). What a change does to the length of the lines it
    // touches, without the text's lines themselves.
    struct LineSpans
    {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::int64_t inner = 0;
        bool broken = false;
        std::int64_t Longest() const { return std::max({first, last, inner}); }
    };
    static LineSpans Spans(std::u16string_view text);
    // The same from UTF-8 (a character beyond U+FFFF takes two units).
    static LineSpans Spans(std::string_view utf8);

    TextBlockIndex(); // one empty line

    void Reset(std::vector<Entry> entries);
    // Replaces the lines first..last (both included) by `entries`.
    void Replace(std::int64_t first, std::int64_t last, std::vector<Entry> entries);

    std::int64_t BlockCount() const { return blocks_; }
    std::int64_t Units() const { return units_; }
    std::int64_t CodePoints() const { return codePoints_; }
    const Entry& At(std::int64_t block) const;
    // The line holding the position; a position at a line end belongs to the
    // line it ends. A code point position can fall between the CR and the LF
    // of a CR LF: it is then past the line's text by one.
    Where LocateUnit(std::int64_t unit) const;
    Where LocateCodePoint(std::int64_t codePoint) const;

    // The first line end of the text, None when it has one line.
    LineEnd FirstLineEnd() const;
    std::int64_t CountOf(LineEnd end) const { return counts_[static_cast<int>(end)]; }
    // The line ends of `count` lines from `first`, in order.
    std::vector<LineEnd> LineEnds(std::int64_t first, std::int64_t count) const;

    // Checks the running sums against the entries (tests).
    bool Consistent() const;

private:
    struct Chunk
    {
        std::vector<Entry> entries;
        std::int64_t units = 0;
        std::int64_t codePoints = 0;
    };
    static constexpr std::size_t kTargetChunk = 512;
    static constexpr std::size_t kMaxChunk = 1024;
    static constexpr std::size_t kMinChunk = 64;

    // The chunk holding `block` and the block's offset in it.
    std::pair<std::size_t, std::size_t> chunkOf(std::int64_t block) const;
    void count(const Entry& e, int sign);
    // Puts `entry` in place of the line `block`, the sums kept.
    void replaceOne(std::int64_t block, const Entry& entry);
    // Cuts `entries` into chunks, counted in the index's totals; the caller
    // puts them in place.
    std::vector<Chunk> countedChunks(const std::vector<Entry>& entries);
    void sum(Chunk& chunk) const;

    std::vector<Chunk> chunks_;
    std::int64_t blocks_ = 0;
    std::int64_t units_ = 0;
    std::int64_t codePoints_ = 0;
    std::array<std::int64_t, kLineEndKinds> counts_{};
};
