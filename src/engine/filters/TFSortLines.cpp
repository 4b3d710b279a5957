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

// The first 15 bytes of the line's code points folded as CaseFold compares
// them, in UTF-8, read as a big-endian number (zero after the end), then a
// byte for the folded length when the whole line fits, else 16. UTF-8 keeps
// the order of code points, so keys that differ order their lines; two equal
// keys with a length of 15 or less are two equal lines.
void TFSortLines::MakeKey(std::string_view line, Entry& entry)
{
    unsigned char bytes[15 + 4] = {};
    std::size_t k = 0;
    std::size_t pos = 0;
    while (pos < line.size() && k < 15) {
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
    entry.high = 0;
    entry.low = 0;
    for (int i = 0; i < 8; ++i)
        entry.high = entry.high << 8 | bytes[i];
    for (int i = 8; i < 15; ++i)
        entry.low = entry.low << 8 | bytes[i];
    const std::uint64_t length = pos < line.size() || k > 15 ? 16 : k;
    entry.low = entry.low << 8 | length;
}

std::string_view TFSortLines::lineAt(const Entry& entry) const
{
    const std::size_t start = static_cast<std::size_t>(entry.place >> 24);
    std::size_t length = static_cast<std::size_t>(entry.place & kLongLine);
    if (length == kLongLine) {
        const std::size_t end = target.find(StringMethods::myEndOfLine()[0], start);
        length = (end == std::string_view::npos ? target.size() : end) - start;
    }
    return target.substr(start, length);
}

int TFSortLines::compare(const Entry& a, const Entry& b)
{
    ++comparisons_;
    // Most comparisons are settled by the keys; only lines that agree there
    // and are longer than them are compared in full.
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    if ((a.low & 0xFF) <= 15) return 0;
    return CaseFold::Compare(lineAt(a), lineAt(b));
}

void TFSortLines::QuickSort(std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    Guarded("TFSortLines.QuickSort", [&] { sortRange(lo, hi); });
}

void TFSortLines::sortRange(std::ptrdiff_t lo, std::ptrdiff_t hi)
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
    auto at = [this](std::ptrdiff_t k) -> Entry& { return lines[static_cast<std::size_t>(k)]; };
    // The smaller part is sorted by recursion and the larger one by the loop,
    // so the depth stays below log2 of the line count. The two parts never
    // overlap, so the order in which they are sorted changes nothing.
    while (lo < hi) {
        const Entry pivot = at(lo + (hi - lo) / 2);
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

std::string TFSortLines::Transformation(std::string_view text)
{
    if (text.empty()) return {};
    const std::string& eol = StringMethods::myEndOfLine();
    const char cut = eol[0];
    std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), cut));
    if (text.back() != cut) ++count;
    // The entries of this run only: a large text's entries are not kept.
    std::vector<Entry>().swap(lines);
    lines.reserve(count);
    target = text;
    for (std::size_t g = 0; g < text.size();) {
        std::size_t h = text.find(cut, g);
        if (h == std::string_view::npos) h = text.size();
        Entry entry;
        MakeKey(text.substr(g, h - g), entry);
        entry.place = std::uint64_t{g} << 24 | std::min<std::uint64_t>(h - g, kLongLine);
        lines.push_back(entry);
        g = h + 1;
    }
    deepestSort_ = 0;
    comparisons_ = 0;
    budget_ = ComparisonBudget(lines.size());
    finishedStably_ = false;
    QuickSort(0, static_cast<std::ptrdiff_t>(lines.size()) - 1);
    if (comparisons_ > budget_) {
        // Lines that compare equal in the order of the text: the place of a
        // line, its start first, tells them apart. No memory beyond the
        // entries is needed.
        std::sort(lines.begin(), lines.end(), [this](const Entry& a, const Entry& b) {
            const int order = compare(a, b);
            return order != 0 ? order < 0 : a.place < b.place;
        });
        finishedStably_ = true;
    }

    MemBlockString out(text.size() + eol.size());
    auto put = [&](const Entry& entry) {
        out.append(lineAt(entry));
        out.append(eol);
    };
    if (ascending)
        for (const Entry& entry : lines)
            put(entry);
    else
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            put(*it);
    target = {};
    std::vector<Entry>().swap(lines);
    // The line end after the last line goes, unless the text ended with one:
    // sorting whole selected lines must not glue the next line on.
    if (!text.ends_with(eol)) out.CutEnd(eol.size());
    return out.release();
}
