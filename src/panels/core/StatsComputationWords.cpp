#include "panels/core/StatsComputation.h"

#include "engine/strings/WordTokens.h"
#include "platform/core/HeapPolicy.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

// The word list of a text: its words with their capitals made small and
// counted, in parts side by side on a long text.

namespace {

using WordTokens::detail::WordCharAt;

constexpr std::int64_t kWordsBetweenLooks = 4096;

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

// Per byte: the small form of an ASCII word character, 0 for any other
// ASCII character, kOther for the bytes of other characters.
constexpr unsigned char kOther = 0xFF;
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 128; ++c)
        if (WordTokens::detail::kAscii[c]) t[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (int c = 128; c < 256; ++c)
        t[c] = kOther;
    return t;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();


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

    // Counts every word of the text; false when stopped.
    bool CountAll(std::string_view text, const std::stop_token& stop)
    {
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        std::size_t i = 0;
        std::int64_t untilLook = kWordsBetweenLooks;
        std::size_t nextLook = StatsComputation::kBytesBetweenLooks;
        while (i < n) {
            // Between words: skip what is no word character.
            const unsigned char first = kFold[s[i]];
            if (first == 0 || (first == kOther && WordCharAt(s, i, n) == 0)) {
                ++i;
                if (i >= nextLook) {
                    if (stop.stop_requested()) return false;
                    nextLook = i + StatsComputation::kBytesBetweenLooks;
                }
                continue;
            }
            // One word: its hash over its small letters as it goes, for the
            // usual word of ASCII letters; the rare word with other letters
            // is folded into a buffer and hashed from there.
            const std::size_t start = i;
            std::uint64_t hash = kFnvOffset;
            bool capitals = false;
            bool other = false;
            while (i < n) {
                const unsigned char c = s[i];
                const unsigned char f = kFold[c];
                if (f == 0) break;
                if (f == kOther) {
                    const std::size_t k = WordCharAt(s, i, n);
                    if (k == 0) break;
                    other = true;
                    i += k;
                    continue;
                }
                capitals |= f != c;
                hash = (hash ^ f) * kFnvPrime;
                ++i;
            }
            const std::string_view word(text.data() + start, i - start);
            if (other) {
                folded_.clear();
                FoldInto(folded_, word);
                AddFolded(word, folded_, Hash(folded_), true);
            } else {
                AddAscii(word, Mix(hash), capitals);
            }
            if (--untilLook == 0) {
                if (stop.stop_requested()) return false;
                untilLook = kWordsBetweenLooks;
            }
        }
        return !stop.stop_requested();
    }

    static std::size_t Hash(std::string_view key)
    {
        std::uint64_t hash = kFnvOffset;
        for (unsigned char c : key)
            hash = (hash ^ c) * kFnvPrime;
        return Mix(hash);
    }

    // Adds the counts of `later`, which counted the text right after this
    // one's: its words first seen there come after every word seen here. The
    // keys it keeps come along.
    void Merge(WordCounter&& later)
    {
        const std::int64_t offset = used_;
        for (const Entry& e : later.slots_) {
            if (e.key.empty()) continue;
            std::size_t at = e.hash & (slots_.size() - 1);
            while (!slots_[at].key.empty() && !(slots_[at].hash == e.hash && slots_[at].key == e.key))
                at = (at + 1) & (slots_.size() - 1);
            if (!slots_[at].key.empty())
                slots_[at].count += e.count;
            else
                Place(at, Entry{e.key, e.spelling, e.hash, e.count, offset + e.order});
        }
        used_ = offset + later.used_;
        // Put before this one's last block, which new keys still go to.
        store_.insert(store_.empty() ? store_.end() : store_.end() - 1, std::make_move_iterator(later.store_.begin()),
                      std::make_move_iterator(later.store_.end()));
        later.store_.clear();
    }

    template <class Take>
    void ForEachEntry(Take take) const
    {
        for (const Entry& e : slots_)
            if (!e.key.empty()) take(e);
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
    static constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

    // FNV-1a mixes its low bits poorly, and the table takes its slot from them.
    static std::size_t Mix(std::uint64_t h)
    {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }

    static bool SameAsciiFolded(std::string_view key, std::string_view word)
    {
        if (key.size() != word.size()) return false;
        for (std::size_t k = 0; k < key.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(word[k]);
            if (static_cast<unsigned char>(key[k]) != (c >= 'A' && c <= 'Z' ? c + 32u : c)) return false;
        }
        return true;
    }

    // A word of ASCII characters; with capitals its key is its folded copy.
    void AddAscii(std::string_view word, std::size_t hash, bool capitals)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (!slots_[at].key.empty()) {
            Entry& e = slots_[at];
            if (e.hash == hash && (capitals ? SameAsciiFolded(e.key, word) : e.key == word)) {
                ++e.count;
                return;
            }
            at = (at + 1) & mask;
        }
        std::string_view key = word;
        if (capitals) {
            folded_.clear();
            FoldInto(folded_, word);
            key = Keep(folded_);
        }
        Insert(at, key, word, hash);
    }

    // A word whose folded form is `key`; `copy` when the key must be kept.
    void AddFolded(std::string_view word, std::string_view key, std::size_t hash, bool copy)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (!slots_[at].key.empty()) {
            Entry& e = slots_[at];
            if (e.hash == hash && e.key == key) {
                ++e.count;
                return;
            }
            at = (at + 1) & mask;
        }
        Insert(at, copy ? Keep(key) : key, word, hash);
    }

    void Insert(std::size_t at, std::string_view key, std::string_view spelling, std::size_t hash)
    {
        Place(at, Entry{key, spelling, hash, 1, used_++});
    }

    void Place(std::size_t at, const Entry& entry)
    {
        slots_[at] = entry;
        if (++filled_ * 2 > static_cast<std::int64_t>(slots_.size())) Grow();
    }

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
    // The next word's order, and the slots in use.
    std::int64_t used_ = 0;
    std::int64_t filled_ = 0;
    std::string folded_;
    std::vector<std::unique_ptr<char[]>> store_;
    std::size_t storeUsed_ = 0;
};

// From this length on the word list of a text is counted in parts side by
// side, on a thread each, and the parts' counts added up.
constexpr std::size_t kBytesInParts = std::size_t{8} << 20;
constexpr int kMostParts = 4;

// The processors this process may run on.
int UsableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Where a part that should start at `at` starts: at the first ASCII
// character after it that is no word character, so that no word nor
// character is cut in two.
std::size_t PartStart(std::string_view text, std::size_t at)
{
    while (at < text.size() && kFold[static_cast<unsigned char>(text[at])] != 0)
        ++at;
    return at;
}

// Counts the words of `text` in `parts` parts side by side and adds the
// parts' counts up; nothing when stopped.
std::optional<WordCounter> CountInParts(std::string_view text, int parts, const std::stop_token& stop)
{
    std::vector<std::size_t> starts{0};
    for (int k = 1; k < parts; ++k) {
        const std::size_t share = text.size() / static_cast<std::size_t>(parts) * static_cast<std::size_t>(k);
        const std::size_t at = PartStart(text, std::max(starts.back(), share));
        if (at < text.size() && at > starts.back()) starts.push_back(at);
    }
    starts.push_back(text.size());
    const std::size_t count = starts.size() - 1;
    std::vector<WordCounter> counters(count);
    std::vector<char> counted(count, 0);
    std::vector<std::exception_ptr> failed(count);
    const auto countPart = [&](std::size_t k) {
        const HeapPolicy::BulkWork bulk;
        try {
            counted[k] = counters[k].CountAll(text.substr(starts[k], starts[k + 1] - starts[k]), stop);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < count; ++k)
            helpers.emplace_back(countPart, k);
        countPart(0);
    }
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    if (std::find(counted.begin(), counted.end(), 0) != counted.end()) return std::nullopt;
    for (std::size_t k = 1; k < count; ++k)
        counters.front().Merge(std::move(counters[k]));
    if (stop.stop_requested()) return std::nullopt;
    return std::move(counters.front());
}

int PartsFor(std::string_view text)
{
    // One processor is left to the figures counted beside the word list.
    return text.size() < kBytesInParts ? 1 : std::clamp(UsableProcessors() - 1, 1, kMostParts);
}

} // namespace

std::optional<std::vector<StatsComputation::FrequencyRow>> StatsComputation::WordsFrequency(std::string_view text,
                                                                                           std::stop_token stop)
{
    return WordsFrequencyInParts(text, PartsFor(text), stop);
}

std::optional<std::vector<StatsComputation::FrequencyRow>>
StatsComputation::WordsFrequencyInParts(std::string_view text, int parts, std::stop_token stop)
{
    std::optional<WordCounter> counter = CountInParts(text, parts, stop);
    if (!counter) return std::nullopt;
    std::vector<const WordCounter::Entry*> repeated = counter->Repeated();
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

std::optional<std::vector<StatsComputation::WordEntry>> StatsComputation::WordTable(std::string_view text,
                                                                                   std::stop_token stop)
{
    std::optional<WordCounter> counter = CountInParts(text, PartsFor(text), stop);
    if (!counter) return std::nullopt;
    std::vector<WordEntry> table;
    counter->ForEachEntry([&](const WordCounter::Entry& e) {
        table.push_back(WordEntry{std::string(e.key), e.count, static_cast<std::size_t>(e.spelling.data() - text.data()),
                                  e.spelling.size()});
    });
    return table;
}

bool StatsComputation::EachWord(std::string_view text,
                                const std::function<bool(std::size_t, std::string_view, std::string_view)>& take)
{
    // The same words as WordCounter::CountAll finds.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string key;
    for (std::size_t i = 0; i < n;) {
        const unsigned char first = kFold[s[i]];
        if (first == 0 || (first == kOther && WordCharAt(s, i, n) == 0)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n) {
            const unsigned char f = kFold[s[i]];
            if (f == 0) break;
            if (f == kOther) {
                const std::size_t k = WordCharAt(s, i, n);
                if (k == 0) break;
                i += k;
                continue;
            }
            ++i;
        }
        const std::string_view word = text.substr(start, i - start);
        key.clear();
        FoldInto(key, word);
        if (!take(start, word, key)) return false;
    }
    return true;
}

std::string StatsComputation::FoldWord(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    FoldInto(out, word);
    return out;
}
