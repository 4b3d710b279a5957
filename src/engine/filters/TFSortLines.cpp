#include "engine/filters/TFSortLines.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/Utf8.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>

TFSortLines::TFSortLines(bool ascending) : TextFilter("TFSortLines"), ascending(ascending)
{
    Guarded("TFSortLines.Constructor", [&] {
        if (ascending) {
            name = Locales::kMainWDSortLinesAscendingTEXT();
            tooltipText = Locales::kMainWDSortLinesAscendingEXPLANATION();
            uniqId = "TFSortLinesAsc";
        } else {
            name = Locales::kMainWDSortLinesDescendingTEXT();
            tooltipText = Locales::kMainWDSortLinesDescendingEXPLANATION();
            uniqId = "TFSortLinesDesc";
        }
    });
}

std::uint64_t TFSortLines::ComparisonBudget(std::size_t n)
{
    // The quicksort makes about 1.4 n log2 n comparisons on lines in random
    // order and fewer on sorted ones; four times n log2 n, and a little more
    // for short lists, is never met but by the inputs that make it quadratic.
    std::uint64_t log2 = 1;
    while ((std::uint64_t{1} << log2) < n) ++log2;
    return 4 * static_cast<std::uint64_t>(n) * log2 + 64 * static_cast<std::uint64_t>(n);
}

namespace {

// The first `limit` bytes of the line's code points folded as CaseFold
// compares them, in UTF-8, into `bytes` (which holds limit + 3 bytes, zero
// after the end); returns the folded length when the whole line fits in
// `limit` bytes, else limit + 1. UTF-8 keeps the order of code points, so
// keys made of these bytes order their lines unless they are equal, and two
// equal keys of lines that fit are two equal lines.
std::size_t FoldedPrefix(std::string_view line, std::size_t limit, unsigned char* bytes)
{
    std::size_t k = 0;
    std::size_t pos = 0;
    while (pos < line.size() && k < limit) {
        const auto b = static_cast<unsigned char>(line[pos]);
        if (b < 0x80) {
            bytes[k++] = (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b;
            ++pos;
            continue;
        }
        const char32_t c = Utf8::Decode(line, pos);
        const auto f = static_cast<std::uint32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
        if (f < 0x80) {
            bytes[k++] = static_cast<unsigned char>(f);
        } else if (f < 0x800) {
            bytes[k++] = static_cast<unsigned char>(0xC0 | (f >> 6));
            bytes[k++] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        } else if (f < 0x10000) {
            bytes[k++] = static_cast<unsigned char>(0xE0 | (f >> 12));
            bytes[k++] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
            bytes[k++] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        } else {
            bytes[k++] = static_cast<unsigned char>(0xF0 | (f >> 18));
            bytes[k++] = static_cast<unsigned char>(0x80 | ((f >> 12) & 0x3F));
            bytes[k++] = static_cast<unsigned char>(0x80 | ((f >> 6) & 0x3F));
            bytes[k++] = static_cast<unsigned char>(0x80 | (f & 0x3F));
        }
    }
    return pos < line.size() || k > limit ? limit + 1 : k;
}

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

void TFSortLines::Entry::SetKey(const unsigned char* bytes, std::size_t length)
{
    high = 0;
    low = 0;
    for (std::size_t i = 0; i < 8; ++i)
        high = high << 8 | bytes[i];
    for (std::size_t i = 8; i < kKeyBytes; ++i)
        low = low << 8 | bytes[i];
    low = low << 8 | length;
}

int TFSortLines::Entry::CompareKeys(const Entry& other) const
{
    if (high != other.high) return Order(high, other.high);
    if (low != other.low) return Order(low, other.low);
    return (low & 0xFF) <= kKeyBytes ? 0 : 2;
}

void TFSortLines::Entry::SetPlace(std::uint64_t start, std::uint64_t length)
{
    place = start << 24 | std::min(length, kLongLength);
}

void TFSortLines::ShortEntry::SetKey(const unsigned char* bytes, std::size_t length)
{
    const std::uint64_t key = std::uint64_t{bytes[0]} << 10 | std::uint64_t{bytes[1]} << 2 | length;
    bits = key << 46 | (bits & ((std::uint64_t{1} << 46) - 1));
}

int TFSortLines::ShortEntry::CompareKeys(const ShortEntry& other) const
{
    const std::uint64_t a = bits >> 46;
    const std::uint64_t b = other.bits >> 46;
    if (a != b) return Order(a, b);
    return (a & 3) <= kKeyBytes ? 0 : 2;
}

void TFSortLines::ShortEntry::SetPlace(std::uint64_t start, std::uint64_t length)
{
    bits = (bits >> 46) << 46 | std::min(length, kLongLength) << 40 | start;
}

template <class E>
std::string_view TFSortLines::lineAt(const E& entry) const
{
    const auto start = static_cast<std::size_t>(entry.Start());
    auto length = static_cast<std::size_t>(entry.Length());
    if (length == E::kLongLength) {
        const std::size_t end = target.find(StringMethods::myEndOfLine()[0], start);
        length = (end == std::string_view::npos ? target.size() : end) - start;
    }
    return target.substr(start, length);
}

template <class E>
int TFSortLines::compare(const E& a, const E& b)
{
    ++comparisons_;
    // Most comparisons are settled by the keys; only lines that agree there
    // and are longer than them are compared in full.
    const int order = a.CompareKeys(b);
    return order != 2 ? order : CaseFold::Compare(lineAt(a), lineAt(b));
}

void TFSortLines::QuickSort(std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    Guarded("TFSortLines.QuickSort", [&] {
        if (shortEntries_)
            sortRange(shortLines, lo, hi);
        else
            sortRange(lines, lo, hi);
    });
}

template <class E>
void TFSortLines::sortRange(std::vector<E>& entries, std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    struct Depth
    {
        std::size_t& current;
        explicit Depth(std::size_t& c, std::size_t& deepest) : current(c)
        {
            if (++current > deepest) deepest = current;
        }
        ~Depth() { --current; }
    } depth(depth_, deepestSort_);
    auto at = [&entries](std::ptrdiff_t k) -> E& { return entries[static_cast<std::size_t>(k)]; };
    // The smaller part is sorted by recursion and the larger one by the loop,
    // so the depth stays below log2 of the line count. The two parts never
    // overlap, so the order in which they are sorted changes nothing.
    while (lo < hi) {
        const E pivot = at(lo + (hi - lo) / 2);
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi;
        do {
            while (compare(at(i), pivot) < 0)
                ++i;
            while (compare(pivot, at(j)) < 0)
                --j;
            if (i <= j) {
                std::swap(at(i), at(j));
                ++i;
                --j;
            }
            // Out of budget: the stable order takes over.
            if (comparisons_ > budget_) return;
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(lo, j);
            lo = i;
        } else {
            if (i < hi) QuickSort(i, hi);
            hi = j;
        }
        if (comparisons_ > budget_) return;
    }
}

template <class E>
std::string TFSortLines::sortAndWrite(std::vector<E>& entries, std::string_view text, std::size_t count)
{
    const std::string& eol = StringMethods::myEndOfLine();
    const char cut = eol[0];
    entries.reserve(count);
    for (std::size_t g = 0; g < text.size();) {
        std::size_t h = text.find(cut, g);
        if (h == std::string_view::npos) h = text.size();
        unsigned char bytes[E::kKeyBytes + 3] = {};
        const std::size_t length = FoldedPrefix(text.substr(g, h - g), E::kKeyBytes, bytes);
        E entry;
        entry.SetKey(bytes, length);
        entry.SetPlace(g, h - g);
        entries.push_back(entry);
        g = h + 1;
    }
    deepestSort_ = 0;
    comparisons_ = 0;
    budget_ = ComparisonBudget(entries.size());
    finishedStably_ = false;
    QuickSort(0, static_cast<std::ptrdiff_t>(entries.size()) - 1);
    if (comparisons_ > budget_) {
        // Lines that compare equal in the order of the text: the start of a
        // line tells them apart. No memory beyond the entries is needed.
        std::sort(entries.begin(), entries.end(), [this](const E& a, const E& b) {
            const int order = compare(a, b);
            return order != 0 ? order < 0 : a.Start() < b.Start();
        });
        finishedStably_ = true;
    }

    MemBlockString out(text.size() + eol.size());
    auto put = [&](const E& entry) {
        out.append(lineAt(entry));
        out.append(eol);
    };
    if (ascending)
        for (const E& entry : entries)
            put(entry);
    else
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            put(*it);
    // The entries of this run only: a large text's entries are not kept.
    std::vector<E>().swap(entries);
    // The line end after the last line goes, unless the text ended with one:
    // sorting whole selected lines must not glue the next line on.
    if (!text.ends_with(eol)) out.CutEnd(eol.size());
    return out.release();
}

std::string TFSortLines::Transformation(std::string_view text)
{
    if (text.empty()) return {};
    const char cut = StringMethods::myEndOfLine()[0];
    std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), cut));
    if (text.back() != cut) ++count;
    // Entries of 24 bytes cost up to twelve times a text of empty lines; on
    // a text of lines that short the keys of 8-byte entries settle almost
    // every comparison, and the entries stay within eight times the text.
    std::vector<Entry>().swap(lines);
    std::vector<ShortEntry>().swap(shortLines);
    shortEntries_ = count * sizeof(Entry) > text.size() * 8;
    target = text;
    std::string out = shortEntries_ ? sortAndWrite(shortLines, text, count) : sortAndWrite(lines, text, count);
    target = {};
    return out;
}
