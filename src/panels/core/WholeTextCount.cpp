#include "panels/core/WholeTextCount.h"

#include "engine/strings/CodePoints.h"
#include "engine/strings/Utf8.h"
#include "engine/strings/WordTokens.h"
#include "platform/core/HeapPolicy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// The first place of a word not known yet.
constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

// Bytes compared between two looks at the stop token.
constexpr std::size_t kLookEvery = std::size_t{1} << 20;

// The bytes `a` and `b` have in common at their starts, at most `limit`.
std::optional<std::size_t> CommonPrefix(std::string_view a, std::string_view b, std::size_t limit,
                                        const std::stop_token& stop)
{
    constexpr std::size_t kBlock = 4096;
    std::size_t p = 0;
    while (p + kBlock <= limit && std::memcmp(a.data() + p, b.data() + p, kBlock) == 0) {
        p += kBlock;
        if (p % kLookEvery == 0 && stop.stop_requested()) return std::nullopt;
    }
    while (p < limit && a[p] == b[p])
        ++p;
    return p;
}

// The same at their ends.
std::optional<std::size_t> CommonSuffix(std::string_view a, std::string_view b, std::size_t limit,
                                        const std::stop_token& stop)
{
    constexpr std::size_t kBlock = 4096;
    std::size_t s = 0;
    while (s + kBlock <= limit
           && std::memcmp(a.data() + a.size() - s - kBlock, b.data() + b.size() - s - kBlock, kBlock) == 0) {
        s += kBlock;
        if (s % kLookEvery == 0 && stop.stop_requested()) return std::nullopt;
    }
    while (s < limit && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    return s;
}

std::int64_t LineEndsOf(const StatsComputation::TextFigures& f)
{
    return f.lines == 0 ? 0 : f.lines - 1;
}

using WordTokens::detail::WordCharAt;

bool IsContinuation(char c)
{
    return Utf8::IsContinuation(static_cast<unsigned char>(c));
}

const unsigned char* Raw(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Whether `text` starts with a word character.
bool StartsInWord(std::string_view text)
{
    return !text.empty() && WordCharAt(Raw(text), 0, text.size()) != 0;
}

// Whether `text` ends with a word character (one that ends at its end).
bool EndsInWord(std::string_view text)
{
    if (text.empty()) return false;
    std::size_t c = text.size() - 1;
    while (c > 0 && IsContinuation(text[c]))
        --c;
    return WordCharAt(Raw(text), c, text.size()) == text.size() - c;
}

// Whether a word runs on over byte `at` of `text`: a count of the two sides
// apart then counts it twice.
bool RunsOver(std::string_view text, std::size_t at)
{
    return at > 0 && at < text.size() && EndsInWord(text.substr(0, at)) && StartsInWord(text.substr(at));
}

std::int64_t WordsOf(std::string_view text)
{
    return StatsComputation::Figures(text)->words;
}

} // namespace

std::shared_ptr<WholeTextCount> WholeTextCount::Make(
    std::shared_ptr<const std::string> text, const std::shared_ptr<WholeTextCount>& previous, std::stop_token stop,
    const std::function<void(const StatsComputation::TextFigures&)>& figuresReady,
    const std::shared_ptr<WholeTextCount>& earlier)
{
    if (!text) text = std::make_shared<const std::string>();
    bool stopped = false;
    if (std::shared_ptr<WholeTextCount> count = FromKnown(text, previous, stop, figuresReady, earlier, stopped))
        return count;
    if (stopped) return nullptr;
    return CountWhole(std::move(text), stop, figuresReady);
}

std::shared_ptr<WholeTextCount> WholeTextCount::FromKnown(
    const std::shared_ptr<const std::string>& text, const std::shared_ptr<WholeTextCount>& previous,
    const std::stop_token& stop, const std::function<void(const StatsComputation::TextFigures&)>& figuresReady,
    const std::shared_ptr<WholeTextCount>& earlier, bool& stopped)
{
    stopped = false;
    if (!text) return nullptr;
    // The text counted already, unchanged (a string is never changed once
    // shared): a selection moved, or an undo showing the text before again.
    for (const std::shared_ptr<WholeTextCount>& known : {previous, earlier}) {
        if (known && known->text_ == text) {
            if (figuresReady) figuresReady(known->figures_);
            return known;
        }
    }
    for (const std::shared_ptr<WholeTextCount>& from : {previous, earlier}) {
        if (!from || !from->text_) continue;
        bool tooMuch = false;
        std::shared_ptr<WholeTextCount> count = recount(text, *from, stop, tooMuch);
        if (count) {
            if (figuresReady) figuresReady(count->figures_);
            return count;
        }
        if (!tooMuch) {
            stopped = true;
            return nullptr;
        }
    }
    return nullptr;
}

std::shared_ptr<WholeTextCount> WholeTextCount::CountWhole(
    std::shared_ptr<const std::string> text, const std::stop_token& stop,
    const std::function<void(const StatsComputation::TextFigures&)>& figuresReady)
{
    if (!text) text = std::make_shared<const std::string>();
    auto count = std::shared_ptr<WholeTextCount>(new WholeTextCount);
    count->text_ = std::move(text);
    const std::string& t = *count->text_;
    // The figures are quick and shown first: they are counted beside the
    // slower word list, on a thread of their own, which then marks the text
    // for the edits the count may follow.
    std::optional<StatsComputation::TextFigures> figures;
    std::optional<std::vector<StatsComputation::WordEntry>> table;
    std::exception_ptr figuresFailed;
    {
        std::jthread counting([&] {
            const HeapPolicy::BulkWork bulk;
            try {
                figures = StatsComputation::Figures(t, stop);
                if (figures && figuresReady) figuresReady(*figures);
                if (figures) count->markBase(*count->text_, stop);
            } catch (...) {
                figuresFailed = std::current_exception();
            }
        });
        table = StatsComputation::WordTable(t, stop);
    }
    if (figuresFailed) std::rethrow_exception(figuresFailed);
    if (!figures || !table || stop.stop_requested()) return nullptr;
    count->figures_ = *figures;
    count->lineEnds_ = LineEndsOf(*figures);
    count->words_.reserve(table->size());
    for (StatsComputation::WordEntry& e : *table)
        count->words_.emplace(std::move(e.key), Word{e.count, e.first, t.substr(e.first, e.length)});
    return count;
}

std::shared_ptr<WholeTextCount> WholeTextCount::recount(std::shared_ptr<const std::string> text,
                                                        const WholeTextCount& previous, const std::stop_token& stop,
                                                        bool& tooMuch)
{
    const std::string_view before = *previous.text_;
    const std::string_view now = *text;
    tooMuch = true;
    if (before.size() < kRecountFrom || now.size() < kRecountFrom) return nullptr;
    tooMuch = false;
    const std::optional<Stretch> stretch = differingLines(before, now, stop);
    if (!stretch) return nullptr;
    const auto [from, toBefore, toNow] = *stretch;
    if (std::max(toBefore, toNow) - from > now.size() / 4) {
        tooMuch = true;
        return nullptr;
    }
    const std::string_view gone = before.substr(from, toBefore - from);
    const std::string_view came = now.substr(from, toNow - from);

    const std::optional<StatsComputation::TextFigures> goneFigures = StatsComputation::Figures(gone, stop);
    const std::optional<StatsComputation::TextFigures> cameFigures = StatsComputation::Figures(came, stop);
    if (!goneFigures || !cameFigures) return nullptr;
    auto count = std::shared_ptr<WholeTextCount>(new WholeTextCount);
    count->text_ = std::move(text);
    count->recounted_ = true;
    count->from_ = &previous;
    StatsComputation::TextFigures& f = count->figures_;
    f = previous.figures_;
    f.characters += cameFigures->characters - goneFigures->characters;
    f.spaces += cameFigures->spaces - goneFigures->spaces;
    f.words += cameFigures->words - goneFigures->words;
    count->lineEnds_ = previous.lineEnds_ + LineEndsOf(*cameFigures) - LineEndsOf(*goneFigures);
    f.lines = now.empty() ? 0 : count->lineEnds_ + 1;

    count->words_ = previous.words_;
    if (!swapWords(count->words_, gone, came, *stretch)) {
        // Never expected: the previous count is not of the text it holds.
        tooMuch = true;
        return nullptr;
    }
    switch (findFirstSeen(count->words_, now, toNow, stop)) {
    case FirstSeen::Stopped: return nullptr;
    case FirstSeen::Missing: tooMuch = true; return nullptr;
    case FirstSeen::Found: break;
    }
    if (stop.stop_requested()) return nullptr;
    return count;
}

std::optional<WholeTextCount::Stretch> WholeTextCount::differingLines(std::string_view before, std::string_view now,
                                                                      const std::stop_token& stop)
{
    const std::size_t limit = std::min(before.size(), now.size());
    const std::optional<std::size_t> prefix = CommonPrefix(before, now, limit, stop);
    if (!prefix) return std::nullopt;
    const std::optional<std::size_t> suffix = CommonSuffix(before, now, limit - *prefix, stop);
    if (!suffix) return std::nullopt;

    // The stretch that differs, widened to whole lines in both texts: it
    // starts after a line end the two share (or at the start) and ends after
    // one (or at the end). Nothing counted reaches over such a place: a word
    // ends at a line end, and no CR there can join an LF.
    std::size_t from = *prefix;
    while (from > 0) {
        const char c = before[from - 1];
        if (c == '\n' || (c == '\r' && from < *prefix && before[from] != '\n')) break;
        --from;
    }
    std::size_t toBefore = before.size();
    for (std::size_t i = before.size() - *suffix; i < before.size(); ++i) {
        if (before[i] == '\n' || before[i] == '\r') {
            toBefore = i + (before[i] == '\r' && i + 1 < before.size() && before[i + 1] == '\n' ? 2 : 1);
            break;
        }
    }
    return Stretch{from, toBefore, toBefore - before.size() + now.size()};
}

bool WholeTextCount::swapWords(Words& words, std::string_view gone, std::string_view came, const Stretch& stretch)
{
    // The words of the stretch before go, those of the stretch now come. A
    // word first seen after the stretch moves with the text; one first seen
    // in it is first seen where the stretch now has it, or later.
    const std::size_t from = stretch.from;
    for (auto& [key, word] : words) {
        if (word.first >= stretch.toBefore)
            word.first = word.first - stretch.toBefore + stretch.toNow;
        else if (word.first >= from)
            word.first = kUnknown;
    }
    bool consistent = true;
    StatsComputation::EachWord(gone, [&](std::size_t, std::string_view, std::string_view key) {
        const auto found = words.find(key);
        consistent = found != words.end() && found->second.count > 0;
        if (consistent) --found->second.count;
        return consistent;
    });
    if (!consistent) return false;
    StatsComputation::EachWord(came, [&](std::size_t at, std::string_view word, std::string_view key) {
        auto found = words.find(key);
        if (found == words.end()) found = words.emplace(std::string(key), Word{0, kUnknown, {}}).first;
        Word& w = found->second;
        ++w.count;
        if (w.first == kUnknown || w.first > from + at) {
            w.first = from + at;
            w.spelling = word;
        }
        return true;
    });
    std::erase_if(words, [](const auto& entry) { return entry.second.count == 0; });
    return true;
}

WholeTextCount::FirstSeen WholeTextCount::findFirstSeen(Words& words, std::string_view now, std::size_t toNow,
                                                        const std::stop_token& stop)
{
    // Words that were first seen in the stretch and are not in it any more
    // are first seen after it.
    std::size_t unknown = static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](const auto& entry) { return entry.second.first == kUnknown; }));
    if (unknown == 0) return FirstSeen::Found;
    const std::string_view rest = now.substr(toNow);
    std::size_t looked = 0;
    bool stopped = false;
    StatsComputation::EachWord(rest, [&](std::size_t at, std::string_view word, std::string_view key) {
        if ((++looked & 0xFFFF) == 0 && stop.stop_requested()) {
            stopped = true;
            return false;
        }
        const auto found = words.find(key);
        if (found != words.end() && found->second.first == kUnknown) {
            found->second.first = toNow + at;
            found->second.spelling = word;
            return --unknown > 0;
        }
        return true;
    });
    if (stopped) return FirstSeen::Stopped;
    return unknown > 0 ? FirstSeen::Missing : FirstSeen::Found;
}

std::vector<StatsComputation::FrequencyRow> WholeTextCount::Rows() const
{
    std::vector<const Words::value_type*> repeated;
    for (const auto& entry : words_)
        if (entry.second.count > 1) repeated.push_back(&entry);
    std::sort(repeated.begin(), repeated.end(), [](const auto* a, const auto* b) {
        return a->second.count != b->second.count ? a->second.count > b->second.count
                                                  : a->second.first < b->second.first;
    });
    std::vector<StatsComputation::FrequencyRow> rows;
    rows.reserve(repeated.size());
    for (const auto* entry : repeated)
        rows.push_back({entry->second.count, entry->second.spelling});
    return rows;
}

// ---- Following edits --------------------------------------------------------

bool WholeTextCount::markBase(const std::string& base, const std::stop_token& stop)
{
    const std::string_view t = base;
    std::vector<Mark> marks{Mark{}};
    marks.reserve(t.size() / kMarkBytes + 2);
    std::size_t at = 0;
    std::int64_t codePoints = 0;
    std::int64_t starts = 0;
    while (at < t.size()) {
        if (stop.stop_requested()) return false;
        std::size_t end = std::min(t.size(), at + kMarkBytes);
        while (end < t.size() && IsContinuation(t[end]))
            ++end;
        const StatsComputation::TextFigures f = *StatsComputation::Figures(t.substr(at, end - at));
        codePoints += f.characters;
        starts += f.words - RunsOver(t, at);
        at = end;
        marks.push_back(Mark{at, codePoints, starts});
    }
    marked_ = &base;
    marks_ = std::move(marks);
    return true;
}

std::int64_t WholeTextCount::baseCodePoints(std::size_t at) const
{
    const auto m = std::prev(std::upper_bound(marks_.begin(), marks_.end(), at,
                                              [](std::size_t a, const Mark& mark) { return a < mark.at; }));
    return m->codePoints + CodePoints::Count(std::string_view(*base_).substr(m->at, at - m->at));
}

std::int64_t WholeTextCount::baseWordStarts(std::size_t at) const
{
    const auto m = std::prev(std::upper_bound(marks_.begin(), marks_.end(), at,
                                              [](std::size_t a, const Mark& mark) { return a < mark.at; }));
    if (at == m->at) return m->wordStarts;
    const std::string_view t = *base_;
    return m->wordStarts + WordsOf(t.substr(m->at, at - m->at)) - RunsOver(t, m->at);
}

WholeTextCount::Piece WholeTextCount::makePiece(std::shared_ptr<const std::string> store, std::size_t from,
                                                std::size_t bytes) const
{
    Piece piece;
    piece.store = std::move(store);
    piece.from = from;
    piece.bytes = bytes;
    const std::string_view view = piece.View();
    piece.firstInWord = StartsInWord(view);
    piece.lastInWord = EndsInWord(view);
    if (piece.store == base_ && bytes > 2 * kMarkBytes) {
        // A long piece of the marked text is measured from its marks.
        piece.baseCodePoints = baseCodePoints(from);
        piece.codePoints = baseCodePoints(from + bytes) - piece.baseCodePoints;
        piece.words = baseWordStarts(from + bytes) - baseWordStarts(from) + RunsOver(*base_, from);
    } else {
        const StatsComputation::TextFigures f = *StatsComputation::Figures(view);
        piece.codePoints = f.characters;
        piece.words = f.words;
        if (piece.store == base_) piece.baseCodePoints = baseCodePoints(from);
    }
    return piece;
}

WholeTextCount::Part WholeTextCount::partOf(const Piece& piece, std::size_t u, std::size_t v) const
{
    if (u == 0 && v == piece.bytes) return Part{piece.words, piece.firstInWord, piece.lastInWord};
    const std::string_view part = piece.View().substr(u, v - u);
    Part p{0, StartsInWord(part), EndsInWord(part)};
    if (part.empty()) return p;
    if (piece.store == base_ && part.size() > 2 * kMarkBytes) {
        const std::size_t a = piece.from + u, b = piece.from + v;
        p.words = baseWordStarts(b) - baseWordStarts(a) + RunsOver(*base_, a);
    } else {
        p.words = WordsOf(part);
    }
    return p;
}

std::size_t WholeTextCount::byteOfCodePoint(std::int64_t codePoint) const
{
    std::size_t at = 0;
    for (const Piece& piece : pieces_) {
        if (codePoint < piece.codePoints) {
            if (codePoint <= 0) return at;
            if (piece.store == base_ && piece.bytes > 2 * kMarkBytes) {
                // From the last mark before it: a scan of a few kilobytes.
                const std::int64_t target = piece.baseCodePoints + codePoint;
                const auto m = std::prev(std::upper_bound(
                    marks_.begin(), marks_.end(), target,
                    [](std::int64_t cp, const Mark& mark) { return cp < mark.codePoints; }));
                const std::size_t from = std::max(m->at, piece.from);
                const std::int64_t before = from == m->at ? m->codePoints : piece.baseCodePoints;
                const std::size_t byte =
                    from + CodePoints::ByteOffset(std::string_view(*base_).substr(from), target - before);
                return at + (byte - piece.from);
            }
            return at + CodePoints::ByteOffset(piece.View(), codePoint);
        }
        codePoint -= piece.codePoints;
        at += piece.bytes;
    }
    return at;
}

std::string WholeTextCount::read(std::size_t from, std::size_t to) const
{
    std::string out;
    if (to <= from) return out;
    out.reserve(to - from);
    std::size_t at = 0;
    for (const Piece& piece : pieces_) {
        const std::size_t end = at + piece.bytes;
        if (end > from && at < to) {
            const std::size_t u = std::max(from, at) - at;
            const std::size_t v = std::min(to, end) - at;
            out.append(piece.View().substr(u, v - u));
        }
        if (end >= to) break;
        at = end;
    }
    return out;
}

std::size_t WholeTextCount::stretchStart(std::size_t start) const
{
    // Back over the word the edit is in; then over a CR, which an LF put
    // after it would join.
    for (std::size_t look = 64;; look *= 4) {
        const std::size_t from = start > look ? start - look : 0;
        const std::string before = read(from, start);
        std::size_t i = before.size();
        bool more = false;
        while (i > 0) {
            std::size_t c = i - 1;
            while (c > 0 && IsContinuation(before[c]))
                --c;
            if (IsContinuation(before[c]) && from > 0) {
                more = true;
                break;
            }
            if (WordCharAt(Raw(before), c, i) != i - c) break;
            i = c;
        }
        if (more || (i == 0 && from > 0)) continue;
        if (i > 0 && before[i - 1] == '\r') --i;
        return from + i;
    }
}

std::size_t WholeTextCount::stretchEnd(std::size_t end) const
{
    // On over the word the edit is in; then over an LF, which a CR put
    // before it would join.
    const std::size_t total = bytes_;
    for (std::size_t look = 64;; look *= 4) {
        const std::size_t to = std::min(total, end + look);
        const std::string after = read(end, to);
        std::size_t i = 0;
        bool more = false;
        while (i < after.size()) {
            const std::size_t k = WordCharAt(Raw(after), i, after.size());
            if (k == 0) {
                // A word character cut off by the end of what was read.
                more = to < total && static_cast<unsigned char>(after[i]) >= 0x80 && i + 3 >= after.size();
                break;
            }
            i += k;
        }
        if (more || (i == after.size() && to < total)) continue;
        if (i < after.size() && after[i] == '\n') ++i;
        return end + i;
    }
}

void WholeTextCount::replaceBytes(std::size_t start, std::size_t end, const std::string& inserted)
{
    // The pieces before `start` and from `end` on stay; those they cut are
    // cut in two.
    constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    std::vector<Piece> out;
    out.reserve(pieces_.size() + 2);
    std::size_t at = 0;
    std::size_t insertAt = kNowhere;
    for (Piece& piece : pieces_) {
        const std::size_t pieceEnd = at + piece.bytes;
        if (pieceEnd <= start) {
            out.push_back(std::move(piece));
        } else if (at >= end) {
            if (insertAt == kNowhere) insertAt = out.size();
            out.push_back(std::move(piece));
        } else {
            if (at < start) out.push_back(makePiece(piece.store, piece.from, start - at));
            if (insertAt == kNowhere) insertAt = out.size();
            if (pieceEnd > end) out.push_back(makePiece(piece.store, piece.from + (end - at), pieceEnd - end));
        }
        at = pieceEnd;
    }
    if (insertAt == kNowhere) insertAt = out.size();
    if (!inserted.empty()) {
        // Typing goes on where it was: what is put in next to a short text
        // put in before joins it, so that the pieces stay few.
        constexpr std::size_t kShort = 4096;
        std::string joined = inserted;
        std::size_t first = insertAt, last = insertAt;
        if (first > 0 && out[first - 1].store != base_ && out[first - 1].bytes + joined.size() <= kShort) {
            joined.insert(0, out[first - 1].View());
            --first;
        }
        if (last < out.size() && out[last].store != base_ && out[last].bytes + joined.size() <= kShort) {
            joined.append(out[last].View());
            ++last;
        }
        auto store = std::make_shared<const std::string>(std::move(joined));
        const std::size_t bytes = store->size();
        Piece piece = makePiece(std::move(store), 0, bytes);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(last));
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(first), std::move(piece));
    }
    std::erase_if(out, [](const Piece& p) { return p.bytes == 0; });
    pieces_ = std::move(out);
    bytes_ = bytes_ - (end - start) + inserted.size();
}

WholeTextCount::Followed WholeTextCount::Follow(const std::vector<TextEdit>& edits, std::stop_token stop)
{
    if (pieces_.empty()) {
        // The first edit: the text becomes the first piece of itself.
        const std::shared_ptr<const std::string> text = text_ ? text_ : std::make_shared<const std::string>();
        if (marked_ != text.get() && !markBase(*text, stop)) return Followed::Stopped;
        base_ = text;
        bytes_ = text->size();
        if (!text->empty()) pieces_.push_back(makePiece(text, 0, text->size()));
    }
    for (const TextEdit& edit : edits) {
        if (stop.stop_requested()) return Followed::Stopped;
        if (pieces_.size() + 2 > kMostPieces) return Followed::Lost;
        // From here on the count is of no one string.
        text_.reset();
        if (!follow(edit, stop)) return Followed::Lost;
        revision_ = edit.revision;
    }
    return Followed::Done;
}

bool WholeTextCount::follow(const TextEdit& edit, const std::stop_token& stop)
{
    const std::int64_t total = figures_.characters;
    const std::int64_t start = std::clamp<std::int64_t>(edit.start, 0, total);
    const std::int64_t removed = std::clamp<std::int64_t>(edit.removed, 0, total - start);
    const std::size_t s = byteOfCodePoint(start);
    const std::size_t e = byteOfCodePoint(start + removed);
    // The stretch around the edit that is counted before and after it.
    const std::size_t from = stretchStart(s);
    const std::size_t toBefore = stretchEnd(e);
    const std::string gone = read(from, toBefore);
    std::string came = read(from, s);
    came += edit.inserted;
    came += read(e, toBefore);
    const StatsComputation::TextFigures goneFigures = *StatsComputation::Figures(gone);
    const StatsComputation::TextFigures cameFigures = *StatsComputation::Figures(came);

    replaceBytes(s, e, edit.inserted);
    StatsComputation::TextFigures& f = figures_;
    f.characters += cameFigures.characters - goneFigures.characters;
    f.spaces += cameFigures.spaces - goneFigures.spaces;
    f.words += cameFigures.words - goneFigures.words;
    lineEnds_ += LineEndsOf(cameFigures) - LineEndsOf(goneFigures);
    f.lines = bytes_ == 0 ? 0 : lineEnds_ + 1;

    const Stretch stretch{from, toBefore, from + came.size()};
    if (!swapWords(words_, gone, came, stretch))
        throw std::logic_error("WholeTextCount: an edit that does not fit the text");
    switch (findFirstSeenInPieces(stretch.toNow, stop)) {
    case FirstSeen::Found: return true;
    case FirstSeen::Stopped: return false;
    case FirstSeen::Missing: break;
    }
    throw std::logic_error("WholeTextCount: a word counted but not in the text");
}

namespace {

// A byte with its ASCII capitals and the second bytes of the Latin-1
// capitals (C3 80 to C3 9E) made small: two spellings of a word are equal
// under it byte for byte (Œ, Ÿ and ẞ aside), and only a few other texts are.
constexpr unsigned char LooseFold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0x80 && c <= 0x9E) return static_cast<unsigned char>(c + 0x20);
    return c;
}

constexpr std::array<unsigned char, 256> MakeLooseFolds()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = LooseFold(static_cast<unsigned char>(c));
    return t;
}
constexpr std::array<unsigned char, 256> kLoose = MakeLooseFolds();

// Where `key` (folded) is first found in `text` from `from` on, any of its
// letters in either case: a Boyer-Moore-Horspool search on folded bytes.
std::size_t FindLoose(std::string_view text, std::string_view key, std::size_t from)
{
    const std::size_t n = key.size();
    if (n == 0 || text.size() < n) return std::string_view::npos;
    std::array<std::size_t, 256> skip;
    skip.fill(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        skip[kLoose[static_cast<unsigned char>(key[i])]] = n - 1 - i;
    const auto* t = Raw(text);
    const auto* k = Raw(key);
    for (std::size_t i = from; i + n <= text.size();) {
        std::size_t j = n;
        while (j > 0 && kLoose[t[i + j - 1]] == kLoose[k[j - 1]])
            --j;
        if (j == 0) return i;
        i += skip[kLoose[t[i + n - 1]]];
    }
    return std::string_view::npos;
}

// Whether a key can be looked for byte for byte: its letters have no
// capital of another length or lead byte (œ, ÿ, ß).
bool SearchableKey(std::string_view key)
{
    return key.find("\xC5\x93") == std::string_view::npos && key.find("\xC3\xBF") == std::string_view::npos
           && key.find("\xC3\x9F") == std::string_view::npos;
}

} // namespace

WholeTextCount::FirstSeen WholeTextCount::findFirstSeenInPieces(std::size_t from, const std::stop_token& stop)
{
    std::vector<Words::iterator> unknown;
    for (auto it = words_.begin(); it != words_.end(); ++it)
        if (it->second.first == kUnknown) unknown.push_back(it);
    if (unknown.empty()) return FirstSeen::Found;
    // A word first seen where the edit took it away is first seen further
    // on: the text after the edit is read in parts, each ending where no
    // word runs on, until every such word is found. A few words are looked
    // for as they are spelt (any capitals); many, word by word.
    const bool search = unknown.size() <= 8 && std::all_of(unknown.begin(), unknown.end(), [](const auto& it) {
        return SearchableKey(it->first);
    });
    constexpr std::size_t kPart = std::size_t{1} << 20;
    std::size_t at = from;
    while (!unknown.empty() && at < bytes_) {
        if (stop.stop_requested()) return FirstSeen::Stopped;
        std::size_t to = std::min(bytes_, at + kPart);
        std::string part = read(at, to);
        while (to < bytes_) {
            const std::string next = read(to, std::min(bytes_, to + 64));
            std::size_t i = 0;
            while (i < next.size() && (static_cast<unsigned char>(next[i]) >= 0x80
                                       || WordCharAt(Raw(next), i, next.size()) != 0))
                ++i;
            part += next.substr(0, i);
            to += i;
            if (i < next.size()) break;
        }
        const auto found = [&](Words::iterator it, std::size_t offset, std::string_view word) {
            it->second.first = at + offset;
            it->second.spelling = word;
        };
        if (search) {
            const std::string_view text = part;
            std::erase_if(unknown, [&](Words::iterator it) {
                const std::string& key = it->first;
                for (std::size_t p = 0;;) {
                    const std::size_t offset = FindLoose(text, key, p);
                    if (offset == std::string_view::npos) return false;
                    const std::string_view word = text.substr(offset, key.size());
                    // A whole word, and that word.
                    if (!EndsInWord(text.substr(0, offset)) && !StartsInWord(text.substr(offset + key.size()))
                        && StatsComputation::FoldWord(word) == key) {
                        found(it, offset, word);
                        return true;
                    }
                    p = offset + 1;
                }
            });
        } else {
            StatsComputation::EachWord(part, [&](std::size_t offset, std::string_view word, std::string_view key) {
                const auto it = words_.find(key);
                if (it == words_.end() || it->second.first != kUnknown) return true;
                found(it, offset, word);
                std::erase(unknown, it);
                return !unknown.empty();
            });
        }
        at = to;
    }
    return unknown.empty() ? FirstSeen::Found : FirstSeen::Missing;
}

std::int64_t WholeTextCount::wordsBetween(std::size_t from, std::size_t to) const
{
    std::int64_t words = 0;
    bool lastInWord = false;
    bool any = false;
    std::size_t at = 0;
    for (const Piece& piece : pieces_) {
        const std::size_t end = at + piece.bytes;
        if (end > from && at < to) {
            const Part part = partOf(piece, std::max(from, at) - at, std::min(to, end) - at);
            // A word that runs on from the piece before is one word.
            words += part.words - (any && lastInWord && part.firstInWord);
            lastInWord = part.lastInWord;
            any = true;
        }
        if (end >= to) break;
        at = end;
    }
    return words;
}

StatsComputation::CursorFigures WholeTextCount::Cursor(std::int64_t selStart, std::int64_t selLength) const
{
    StatsComputation::CursorFigures f;
    if (Bytes() == 0) return f;
    f.hasText = true;
    if (pieces_.empty()) {
        // Not following edits: the one string is the text.
        return *StatsComputation::Cursor(*text_, selStart, selLength, figures_);
    }
    const std::int64_t total = figures_.characters;
    const std::int64_t start = std::clamp<std::int64_t>(selStart, 0, total);
    std::int64_t from = 0, to = start;
    if (selLength > 0) {
        f.selection = true;
        from = start;
        to = start + std::min(selLength, total - start);
    }
    f.words = wordsBetween(byteOfCodePoint(from), byteOfCodePoint(to));
    return f;
}
