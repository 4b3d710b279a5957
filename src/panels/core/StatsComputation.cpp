#include "panels/core/StatsComputation.h"

#include "engine/strings/Utf8.h"
#include "engine/strings/WordTokens.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

using WordTokens::detail::WordCharAt;

// Bytes between two looks at the stop token: small enough that a cancelled
// run ends within a millisecond, large enough that looking costs nothing.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::int64_t kWordsBetweenLooks = 4096;

enum : unsigned char { kWord = 1, kSpace = 2, kCR = 4, kLF = 8 };

constexpr std::array<unsigned char, 128> MakeAsciiClasses()
{
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c)
        if (WordTokens::detail::kAscii[c]) t[c] = kWord;
    t[' '] = kSpace;
    t['\t'] = kSpace;
    t['\r'] = kCR;
    t['\n'] = kLF;
    return t;
}
constexpr std::array<unsigned char, 128> kAsciiClasses = MakeAsciiClasses();

// Calls f(word) for each word of the text, checking the stop token every few
// thousand words. False when stopped.
template <class F>
bool ForEachWord(std::string_view text, const std::stop_token& stop, F&& f)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::int64_t untilLook = kWordsBetweenLooks;
    std::size_t nextLook = kChunk;
    while (i < n) {
        std::size_t k = WordCharAt(s, i, n);
        if (k == 0) {
            ++i;
            if (i >= nextLook) {
                if (stop.stop_requested()) return false;
                nextLook = i + kChunk;
            }
            continue;
        }
        const std::size_t start = i;
        do {
            i += k;
        } while (i < n && (k = WordCharAt(s, i, n)) != 0);
        f(std::string_view(text.data() + start, i - start));
        if (--untilLook == 0) {
            if (stop.stop_requested()) return false;
            untilLook = kWordsBetweenLooks;
        }
    }
    return !stop.stop_requested();
}

// Whether a word holds a capital that folding changes. Words hold only word
// characters, so every byte at or above 0x80 belongs to an accented letter,
// which FoldInto then looks at more closely.
bool MayNeedFolding(std::string_view word)
{
    for (unsigned char c : word)
        if ((c >= 'A' && c <= 'Z') || c >= 0x80) return true;
    return false;
}

// Appends the word with its capitals made small. The word characters have
// simple case pairs: A-Z, the Latin-1 capitals À to Þ (C3 80 to C3 9E), Œ, Ÿ
// and the capital sharp s, which folds to ß.
void FoldInto(std::string& out, std::string_view word)
{
    const auto* s = reinterpret_cast<const unsigned char*>(word.data());
    const std::size_t n = word.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
        } else if (c == 0xC3 && i + 1 < n && s[i + 1] >= 0x80 && s[i + 1] <= 0x9E && s[i + 1] != 0x97) {
            out.push_back(static_cast<char>(0xC3));
            out.push_back(static_cast<char>(s[i + 1] + 0x20));
            i += 2;
        } else if (c == 0xC5 && i + 1 < n && s[i + 1] == 0x92) {  // Œ
            out.append("\xC5\x93");
            i += 2;
        } else if (c == 0xC5 && i + 1 < n && s[i + 1] == 0xB8) {  // Ÿ
            out.append("\xC3\xBF");
            i += 2;
        } else if (c == 0xE1 && i + 2 < n && s[i + 1] == 0xBA && s[i + 2] == 0x9E) {  // ẞ
            out.append("\xC3\x9F");
            i += 3;
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
}

// Counts of folded words, in one open-addressed table. Keys point into the
// measured text when the word needs no folding, else into the table's own
// store, so most words are counted without a copy.
class WordCounter
{
public:
    struct Entry
    {
        std::string_view key;      // empty: a free slot
        std::string_view spelling; // the first occurrence, in the text
        std::size_t hash = 0;
        std::int64_t count = 0;
        std::int64_t order = 0;
    };

    WordCounter() : slots_(1024) {}

    void Add(std::string_view word)
    {
        std::string_view key = word;
        if (MayNeedFolding(word)) {
            folded_.clear();
            FoldInto(folded_, word);
            key = folded_;
        }
        const std::size_t hash = std::hash<std::string_view>{}(key);
        std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (!slots_[at].key.empty()) {
            Entry& e = slots_[at];
            if (e.hash == hash && e.key == key) {
                ++e.count;
                return;
            }
            at = (at + 1) & mask;
        }
        if (key.data() == folded_.data()) key = Keep(key);
        slots_[at] = Entry{key, word, hash, 1, used_++};
        if (used_ * 2 > static_cast<std::int64_t>(slots_.size())) Grow();
    }

    // The entries counted more than once.
    std::vector<const Entry*> Repeated() const
    {
        std::vector<const Entry*> out;
        for (const Entry& e : slots_)
            if (e.count > 1) out.push_back(&e);
        return out;
    }

private:
    std::string_view Keep(std::string_view key)
    {
        // Blocks never move once made, so the views into them stay valid.
        if (store_.empty() || storeUsed_ + key.size() > kStoreBlock) {
            store_.push_back(std::make_unique<char[]>(std::max(kStoreBlock, key.size())));
            storeUsed_ = 0;
        }
        char* at = store_.back().get() + storeUsed_;
        std::copy(key.begin(), key.end(), at);
        storeUsed_ += key.size();
        return {at, key.size()};
    }

    void Grow()
    {
        std::vector<Entry> bigger(slots_.size() * 2);
        const std::size_t mask = bigger.size() - 1;
        for (const Entry& e : slots_) {
            if (e.key.empty()) continue;
            std::size_t at = e.hash & mask;
            while (!bigger[at].key.empty())
                at = (at + 1) & mask;
            bigger[at] = e;
        }
        slots_.swap(bigger);
    }

    static constexpr std::size_t kStoreBlock = 64 * 1024;
    std::vector<Entry> slots_;
    std::int64_t used_ = 0;
    std::string folded_;
    std::vector<std::unique_ptr<char[]>> store_;
    std::size_t storeUsed_ = 0;
};

} // namespace

std::optional<StatsComputation::TextFigures> StatsComputation::Figures(std::string_view text, std::stop_token stop)
{
    TextFigures f;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool inWord = false;
    bool afterCR = false;
    std::int64_t lineEnds = 0;
    std::size_t i = 0;
    while (i < n) {
        if (stop.stop_requested()) return std::nullopt;
        const std::size_t end = std::min(n, i + kChunk);
        // A character may run past `end`; the next chunk starts after it.
        while (i < end) {
            const unsigned char c = s[i];
            if (c < 0x80) {
                const unsigned char cls = kAsciiClasses[c];
                ++f.characters;
                if (cls & kWord) {
                    f.words += !inWord;
                    inWord = true;
                    afterCR = false;
                } else {
                    inWord = false;
                    f.spaces += (cls & kSpace) != 0;
                    lineEnds += (cls & kCR) != 0 || ((cls & kLF) != 0 && !afterCR);
                    afterCR = (cls & kCR) != 0;
                }
                ++i;
                continue;
            }
            afterCR = false;
            const std::size_t k = WordCharAt(s, i, n);
            if (k != 0) {
                ++f.characters;
                f.words += !inWord;
                inWord = true;
                i += k;
            } else {
                inWord = false;
                f.characters += !Utf8::IsContinuation(c);
                ++i;
            }
        }
    }
    if (stop.stop_requested()) return std::nullopt;
    f.lines = n == 0 ? 0 : lineEnds + 1;
    return f;
}

std::optional<std::int64_t> StatsComputation::CountWords(std::string_view text, std::stop_token stop)
{
    std::int64_t words = 0;
    if (!ForEachWord(text, stop, [&](std::string_view) { ++words; })) return std::nullopt;
    return words;
}

std::optional<std::vector<StatsComputation::FrequencyRow>> StatsComputation::WordsFrequency(std::string_view text,
                                                                                           std::stop_token stop)
{
    WordCounter counter;
    if (!ForEachWord(text, stop, [&](std::string_view word) { counter.Add(word); })) return std::nullopt;
    std::vector<const WordCounter::Entry*> repeated = counter.Repeated();
    std::sort(repeated.begin(), repeated.end(), [](const WordCounter::Entry* a, const WordCounter::Entry* b) {
        return a->count != b->count ? a->count > b->count : a->order < b->order;
    });
    if (stop.stop_requested()) return std::nullopt;
    std::vector<FrequencyRow> rows;
    rows.reserve(repeated.size());
    for (const WordCounter::Entry* e : repeated)
        rows.push_back(FrequencyRow{e->count, std::string(e->spelling)});
    return rows;
}

std::optional<StatsComputation::CursorFigures> StatsComputation::Cursor(std::string_view text, std::int64_t selStart,
                                                                        std::int64_t selLength, std::stop_token stop)
{
    CursorFigures f;
    if (text.empty()) return f;
    f.hasText = true;
    const std::size_t start = Utf8::ByteOffsetOfCodePoint(text, static_cast<std::size_t>(std::max<std::int64_t>(selStart, 0)));
    std::string_view measured;
    if (selLength > 0) {
        f.selection = true;
        const std::string_view rest = text.substr(start);
        measured = rest.substr(0, Utf8::ByteOffsetOfCodePoint(rest, static_cast<std::size_t>(selLength)));
    } else {
        measured = text.substr(0, start);
    }
    const std::optional<std::int64_t> words = CountWords(measured, stop);
    if (!words) return std::nullopt;
    f.words = *words;
    return f;
}

std::string StatsComputation::FoldWord(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    FoldInto(out, word);
    return out;
}
