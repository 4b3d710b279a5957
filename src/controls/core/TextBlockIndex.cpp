/*
 * Splits text into line entries and keeps them in chunks whose sums let a position be found
 * without the text. Split and Spans scan text with the same rules for what ends a line, taking
 * runs of plain characters at once where SSE2 is there. Entries reach the chunks through Replace,
 * which Reset also uses to fill an emptied index. Every change has to move three things together:
 * the entries, the sums of their chunk, and the totals with the count of each kind of line end.
 * Locate relies on those sums to pass whole chunks, and Consistent recomputes them all to compare.
 */
#include "controls/core/TextBlockIndex.h"

#include <algorithm>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How many units from `i` on are plain: above CR and below U+2029, so that
// none ends a line or is half a surrogate pair. A large text is mostly such
// runs, which the callers take at once, eight units at a time (the tail of a
// text shorter than eight, one at a time).
std::size_t PlainUnits(std::u16string_view text, std::size_t i)
{
    std::size_t run = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(u'\r');
    const __m128i high = _mm_set1_epi16(static_cast<short>(u'\u2029'));
    while (i + run + 8 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + run));
        // Signed comparisons: units from U+8000 on are below zero, and so
        // not plain here.
        const __m128i plain = _mm_and_si128(_mm_cmpgt_epi16(v, low), _mm_cmplt_epi16(v, high));
        // Three plain units before an LF set the six lowest bits and leave bit 6 clear, so the
        // count of trailing ones is 6 and the run is 3.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask != 0xFFFF)
            // Two bits a unit: the plain units before the first that is not.
            return run + static_cast<std::size_t>(__builtin_ctz(~mask)) / 2;
        run += 8;
    }
#endif
    // Zero here only means that no run was measured, as for a short tail or without SSE2; the
    // callers then judge the unit at `i` by itself.
    return run;
}

// The same for UTF-8, sixteen bytes at a time: ASCII above CR.
std::size_t PlainBytes(std::string_view text, std::size_t i)
{
    std::size_t run = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8('\r');
    while (i + run + 16 <= text.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + run));
        // Signed: bytes from 0x80 on are below zero, and so not plain here.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, low)));
        // One bit a byte here, so the count of trailing ones is the run itself, with no halving.
        if (mask != 0xFFFF)
            return run + static_cast<std::size_t>(__builtin_ctz(~mask));
        run += 16;
    }
#endif
    return run;
}

} // namespace

// Gives the end as it stands in the exact text, so CR LF is two units here although LineEndUnits
// counts it as the document's single break. The views point at literals and stay valid.
std::u16string_view LineEndText(LineEnd end)
{
    switch (end) {
    case LineEnd::None: return u"";
    case LineEnd::LF: return u"\n";
    case LineEnd::CR: return u"\r";
    case LineEnd::CRLF: return u"\r\n";
    case LineEnd::ParagraphSeparator: return u"\u2029";
    case LineEnd::FrameStart: return u"\uFDD0";
    case LineEnd::FrameEnd: return u"\uFDD1";
    }
    return u"";
}

std::vector<TextBlockIndex::Entry> TextBlockIndex::Split(std::u16string_view text)
{
    std::vector<Entry> entries;
    Entry line;
    std::int64_t units = 0;
    std::int64_t codePoints = 0;
    // Stores the line gathered so far and starts the next one at zero; the line end itself is in
    // neither length, as sum() and Locate add it separately.
    const auto finish = [&](LineEnd end) {
        line.units = static_cast<std::int32_t>(units);
        line.codePoints = static_cast<std::int32_t>(codePoints);
        line.end = end;
        entries.push_back(line);
        units = 0;
        codePoints = 0;
    };
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (const std::size_t run = PlainUnits(text, i); run > 0) {
            units += static_cast<std::int64_t>(run);
            codePoints += static_cast<std::int64_t>(run);
            // One less than the run, since the loop's own step adds the last unit.
            i += run - 1;
            continue;
        }
        const char16_t c = text[i];
        // Still needed after the run test: it takes the units of a short tail and those from
        // U+202A on, which the vector comparison does not count as plain. Surrogates are left to
        // the code below, which has to look at the unit before them.
        const bool plain = c > u'\r' && c != u'\u2029' && (c < 0xD800 || (c > 0xDFFF && c != u'\uFDD0' && c != u'\uFDD1'));
        if (plain) {
            ++units;
            ++codePoints;
            continue;
        }
        switch (c) {
        case u'\n': finish(LineEnd::LF); continue;
        case u'\r':
            // CR LF has to be taken as one end; read apart, it would give an extra empty line and
            // shift every later block number.
            if (i + 1 < n && text[i + 1] == u'\n') {
                ++i;
                finish(LineEnd::CRLF);
            } else {
                finish(LineEnd::CR);
            }
            continue;
        case u'\u2029': finish(LineEnd::ParagraphSeparator); continue;
        case u'\uFDD0': finish(LineEnd::FrameStart); continue;
        case u'\uFDD1': finish(LineEnd::FrameEnd); continue;
        default: break;
        }
        // Reached by surrogates and by control characters such as tab. U+1F600 is D83D DE00: both
        // halves add a unit but only the first adds a code point, giving 2 and 1.
        ++units;
        // The low half of a surrogate pair belongs to the code point its high
        // half began; a lone half counts as one.
        const bool lowAfterHigh = c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800
                                  && text[i - 1] <= 0xDBFF;
        if (!lowAfterHigh)
            ++codePoints;
    }
    // The last line is stored even when it is empty: "a" and LF give a line of 1 ended by LF and a
    // line of 0 with no end, and an empty text gives one empty line.
    finish(LineEnd::None);
    return entries;
}

namespace {

// Gathers the line lengths of TextBlockIndex::Spans as the lines end.
struct SpanCounter
{
    // For lines of 2, 4 and 1 units, `first` is 2, `inner` 4 and `last` 1. `inner` stays 0 when
    // there are fewer than three lines.
    TextBlockIndex::LineSpans spans;
    std::int64_t units = 0;

    void EndLine()
    {
        // Every line that ends but the first lies between the first and the
        // last (which ends nothing).
        if (spans.broken)
            spans.inner = std::max(spans.inner, units);
        else
            spans.first = units;
        spans.broken = true;
        units = 0;
    }
    TextBlockIndex::LineSpans Finish()
    {
        // Whatever follows the last break is the last line, possibly of length 0. Without a break
        // the same length is also the first.
        spans.last = units;
        if (!spans.broken)
            spans.first = units;
        return spans;
    }
};

} // namespace

TextBlockIndex::LineSpans TextBlockIndex::Spans(std::u16string_view text)
{
    SpanCounter counter;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (const std::size_t run = PlainUnits(text, i); run > 0) {
            counter.units += static_cast<std::int64_t>(run);
            i += run - 1;
            continue;
        }
        const char16_t c = text[i];
        // Surrogates need no care here, unlike in Split: only units are counted, and each half is
        // one.
        if (c > u'\r' && c != u'\u2029' && c != u'\uFDD0' && c != u'\uFDD1') {
            ++counter.units;
            continue;
        }
        switch (c) {
        case u'\r':
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            [[fallthrough]];
        case u'\n':
        case u'\u2029':
        case u'\uFDD0':
        case u'\uFDD1':
            counter.EndLine();
            break;
        default:
            ++counter.units;
            break;
        }
    }
    return counter.Finish();
}

TextBlockIndex::LineSpans TextBlockIndex::Spans(std::string_view utf8)
{
    SpanCounter counter;
    const std::size_t n = utf8.size();
    // Reads 0 past the end, so a sequence cut off by the end of the text matches no line end and
    // nothing is read out of bounds.
    const auto at = [&](std::size_t i) { return i < n ? static_cast<unsigned char>(utf8[i]) : 0u; };
    for (std::size_t i = 0; i < n; ++i) {
        if (const std::size_t run = PlainBytes(utf8, i); run > 0) {
            counter.units += static_cast<std::int64_t>(run);
            i += run - 1;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b > '\r' && b < 0x80) {
            ++counter.units;
            continue;
        }
        if (b == '\n') {
            counter.EndLine();
        } else if (b == '\r') {
            if (at(i + 1) == '\n')
                ++i;
            counter.EndLine();
        } else if (b == 0xE2 && at(i + 1) == 0x80 && at(i + 2) == 0xA9) {
            i += 2; // U+2029
            counter.EndLine();
        } else if (b == 0xEF && at(i + 1) == 0xB7 && (at(i + 2) == 0x90 || at(i + 2) == 0x91)) {
            i += 2; // U+FDD0, U+FDD1
            // Continuation bytes add nothing, as their lead byte has already counted the
            // character.
            counter.EndLine();
        } else if ((b & 0xC0) != 0x80) {
            // A lead byte: one unit, two for a character beyond U+FFFF.
            counter.units += b >= 0xF0 ? 2 : 1;
        }
    }
    return counter.Finish();
}

TextBlockIndex::TextBlockIndex()
{
    // Even an empty text has one line, without an end; FirstLineEnd reads the first entry without
    // a check.
    Reset({Entry{}});
}

void TextBlockIndex::count(const Entry& e, int sign)
{
    counts_[static_cast<int>(e.end)] += sign;
}

void TextBlockIndex::sum(Chunk& chunk) const
{
    // Line ends are included, unlike in the entries: a line of 3 letters ended by CR LF adds 4
    // units and 5 code points.
    chunk.units = 0;
    chunk.codePoints = 0;
    for (const Entry& e : chunk.entries) {
        chunk.units += e.units + LineEndUnits(e.end);
        chunk.codePoints += e.codePoints + LineEndCodePoints(e.end);
    }
}

void TextBlockIndex::Reset(std::vector<Entry> entries)
{
    if (entries.empty())
        entries.push_back(Entry{});
    // The totals have to be zero before the new lines are added, as countedChunks only adds to
    // them. With no chunks left, Replace takes its filling branch and does not look at the range 0
    // to -1, which its check would refuse.
    chunks_.clear();
    counts_.fill(0);
    blocks_ = 0;
    units_ = 0;
    codePoints_ = 0;
    Replace(0, -1, std::move(entries));
}

std::pair<std::size_t, std::size_t> TextBlockIndex::chunkOf(std::int64_t block) const
{
    // Walks the chunk sizes rather than the lines, so the cost grows with the number of chunks. A
    // block at or past the last line's successor throws.
    std::int64_t first = 0;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const auto size = static_cast<std::int64_t>(chunks_[c].entries.size());
        if (block < first + size)
            return {c, static_cast<std::size_t>(block - first)};
        first += size;
    }
    throw std::out_of_range("TextBlockIndex: no such line");
}

const TextBlockIndex::Entry& TextBlockIndex::At(std::int64_t block) const
{
    const auto [c, offset] = chunkOf(block);
    return chunks_[c].entries[offset];
}

void TextBlockIndex::Replace(std::int64_t first, std::int64_t last, std::vector<Entry> entries)
{
    if (chunks_.empty()) {
        // Filling a fresh index: only Reset comes here.
        chunks_ = countedChunks(entries);
        return;
    }
    // Checked before anything is changed, so a refused call leaves the index as it was. An empty
    // `entries` is refused too, since a replacement must leave at least one line.
    if (first < 0 || last < first || last >= blocks_ || entries.empty())
        throw std::out_of_range("TextBlockIndex: no such lines");

    // The common case, typing within a line: change one entry in place.
    if (first == last && entries.size() == 1) {
        replaceOne(first, entries[0]);
        return;
    }

    auto [cFirst, oFirst] = chunkOf(first);
    const auto [cLastFound, oLast] = chunkOf(last);
    std::size_t cLast = cLastFound;
    const std::size_t oLastEnd = oLast + 1; // one past the last replaced entry in cLast

    std::vector<Entry> merged;
    merged.reserve(oFirst + entries.size() + (chunks_[cLast].entries.size() - oLastEnd));
    merged.insert(merged.end(), chunks_[cFirst].entries.begin(),
                  chunks_[cFirst].entries.begin() + static_cast<std::ptrdiff_t>(oFirst));
    merged.insert(merged.end(), entries.begin(), entries.end());
    merged.insert(merged.end(), chunks_[cLast].entries.begin() + static_cast<std::ptrdiff_t>(oLastEnd),
                  chunks_[cLast].entries.end());
    // Keep chunks from shrinking to nothing: a small remainder joins its
    // neighbour.
    if (merged.size() < kMinChunk && chunks_.size() > cLast - cFirst + 1) {
        if (cLast + 1 < chunks_.size()) {
            // Widening the range also makes the code below take the neighbour out of the totals
            // and erase it; otherwise its lines would be there twice.
            ++cLast;
            merged.insert(merged.end(), chunks_[cLast].entries.begin(), chunks_[cLast].entries.end());
        } else {
            // The neighbour before goes in front of the merged entries, as its lines come first.
            --cFirst;
            merged.insert(merged.begin(), chunks_[cFirst].entries.begin(), chunks_[cFirst].entries.end());
        }
    }

    // Whole chunks leave the totals here, kept lines included; countedChunks adds the kept lines
    // back with the new ones, so only the real difference remains.
    for (std::size_t c = cFirst; c <= cLast; ++c) {
        for (const Entry& e : chunks_[c].entries)
            count(e, -1);
        units_ -= chunks_[c].units;
        codePoints_ -= chunks_[c].codePoints;
        blocks_ -= static_cast<std::int64_t>(chunks_[c].entries.size());
    }
    std::vector<Chunk> fresh = countedChunks(merged);
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(cFirst),
                  chunks_.begin() + static_cast<std::ptrdiff_t>(cLast + 1));
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(cFirst),
                   std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
}

void TextBlockIndex::replaceOne(std::int64_t block, const Entry& entry)
{
    const auto [c, offset] = chunkOf(block);
    Chunk& chunk = chunks_[c];
    Entry& old = chunk.entries[offset];
    // A line of 3 letters with LF that becomes 4 letters with CR LF gives du = 5 - 4 = 1 and dc =
    // 6 - 4 = 2.
    const std::int64_t du = (entry.units + LineEndUnits(entry.end)) - (old.units + LineEndUnits(old.end));
    const std::int64_t dc =
        (entry.codePoints + LineEndCodePoints(entry.end)) - (old.codePoints + LineEndCodePoints(old.end));
    // `old` refers to the stored entry, so its lengths and its line end must be used before the
    // assignment overwrites them.
    count(old, -1);
    count(entry, +1);
    old = entry;
    chunk.units += du;
    chunk.codePoints += dc;
    units_ += du;
    codePoints_ += dc;
}

// Adds to the totals as it cuts, so each result must be put into chunks_ exactly once, and the
// chunks it replaces must be subtracted by the caller.
std::vector<TextBlockIndex::Chunk> TextBlockIndex::countedChunks(const std::vector<Entry>& entries)
{
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < entries.size();) {
        const std::size_t remaining = entries.size() - at;
        // Up to 1024 entries stay together, while 1025 become 512 and 513. A list that is cut thus
        // never ends in a tiny chunk, and new chunks have room to grow before they are cut again.
        const std::size_t take = remaining > kMaxChunk ? kTargetChunk : remaining;
        Chunk chunk;
        chunk.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(at),
                             entries.begin() + static_cast<std::ptrdiff_t>(at + take));
        sum(chunk);
        for (const Entry& e : chunk.entries)
            count(e, +1);
        units_ += chunk.units;
        codePoints_ += chunk.codePoints;
        blocks_ += static_cast<std::int64_t>(chunk.entries.size());
        chunks.push_back(std::move(chunk));
        at += take;
    }
    return chunks;
}

namespace {

// Walks to the block a position falls in: whole chunks are passed while
// `pastChunk` says the position lies beyond them, then blocks until
// `inEntry` says it lies in one. The last chunk and the last block of a
// chunk take what lies beyond them.
template <class Chunks, class PastChunk, class InEntry>
TextBlockIndex::Where Locate(const Chunks& chunks, PastChunk pastChunk, InEntry inEntry)
{
    TextBlockIndex::Where where;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const auto& chunk = chunks[c];
        const bool lastChunk = c + 1 == chunks.size();
        // The last chunk is entered whatever pastChunk says, or the position at the very end of
        // the text would find no line.
        if (!lastChunk && pastChunk(where, chunk)) {
            where.unitStart += chunk.units;
            where.codePointStart += chunk.codePoints;
            where.block += static_cast<std::int64_t>(chunk.entries.size());
            continue;
        }
        for (std::size_t i = 0; i < chunk.entries.size(); ++i) {
            const TextBlockIndex::Entry& e = chunk.entries[i];
            if (inEntry(where, e) || i + 1 == chunk.entries.size()) {
                where.entry = e;
                return where;
            }
            where.unitStart += e.units + LineEndUnits(e.end);
            where.codePointStart += e.codePoints + LineEndCodePoints(e.end);
            ++where.block;
        }
    }
    return where;
}

} // namespace

TextBlockIndex::Where TextBlockIndex::LocateUnit(std::int64_t unit) const
{
    // A position outside the text is taken to its nearest end instead of failing.
    unit = std::clamp<std::int64_t>(unit, 0, units_);
    // The two tests differ on purpose: a chunk's sum includes its last break, so a unit equal to
    // it starts the next chunk, while a unit equal to a line's length is at its break and belongs
    // to that line. With lines of 2 and 2, unit 2 is in block 0 and unit 3 starts block 1.
    return Locate(
        chunks_, [unit](const Where& where, const Chunk& chunk) { return unit >= where.unitStart + chunk.units; },
        [unit](const Where& where, const Entry& e) { return unit <= where.unitStart + e.units; });
}

TextBlockIndex::Where TextBlockIndex::LocateCodePoint(std::int64_t codePoint) const
{
    codePoint = std::clamp<std::int64_t>(codePoint, 0, codePoints_);
    // The line end's length is part of the test so that CR LF stays whole. With lines of 2 and 2
    // joined by CR LF, code points 2 and 3 are in block 0 and 4 starts block 1. The end of the
    // text, 6, passes no test and falls to the last line.
    return Locate(
        chunks_,
        [codePoint](const Where& where, const Chunk& chunk) {
            return codePoint >= where.codePointStart + chunk.codePoints;
        },
        [codePoint](const Where& where, const Entry& e) {
            return codePoint < where.codePointStart + e.codePoints + LineEndCodePoints(e.end);
        });
}

LineEnd TextBlockIndex::FirstLineEnd() const
{
    return chunks_.front().entries.front().end;
}

std::vector<LineEnd> TextBlockIndex::LineEnds(std::int64_t first, std::int64_t howMany) const
{
    std::vector<LineEnd> ends;
    // Returns before chunkOf, so asking for no lines does not throw even when `first` is past the
    // last one.
    if (howMany <= 0)
        return ends;
    ends.reserve(static_cast<std::size_t>(howMany));
    auto [c, offset] = chunkOf(first);
    // Only the first chunk is entered partway, hence the offset's return to 0. When the lines run
    // out, fewer than `howMany` ends come back.
    for (; c < chunks_.size() && static_cast<std::int64_t>(ends.size()) < howMany; ++c, offset = 0) {
        const auto& entries = chunks_[c].entries;
        for (std::size_t i = offset; i < entries.size() && static_cast<std::int64_t>(ends.size()) < howMany; ++i)
            ends.push_back(entries[i].end);
    }
    return ends;
}

bool TextBlockIndex::Consistent() const
{
    std::int64_t blocks = 0, units = 0, codePoints = 0;
    std::array<std::int64_t, kLineEndKinds> counts{};
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        Chunk copy = chunks_[c];
        sum(copy);
        if (copy.units != chunks_[c].units || copy.codePoints != chunks_[c].codePoints || copy.entries.empty())
            return false;
        for (std::size_t i = 0; i < copy.entries.size(); ++i) {
            const bool lastLine = c + 1 == chunks_.size() && i + 1 == copy.entries.size();
            // No end on the last line, and an end on every other: a line without one in the middle
            // would run into the next when the text is rebuilt.
            if ((copy.entries[i].end == LineEnd::None) != lastLine)
                return false;
            ++counts[static_cast<int>(copy.entries[i].end)];
        }
        blocks += static_cast<std::int64_t>(copy.entries.size());
        units += copy.units;
        codePoints += copy.codePoints;
    }
    return blocks == blocks_ && units == units_ && codePoints == codePoints_ && counts == counts_;
}
