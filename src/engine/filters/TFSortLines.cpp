#include "engine/filters/TFSortLines.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/Utf8.h"
#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <unicode/uchar.h>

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

// The first 16 bytes of the line's code points folded as CaseFold compares
// them, in UTF-8, read as two big-endian numbers (zero after the end). UTF-8
// keeps the order of code points, so keys that differ order their lines.
TFSortLines::SortKey TFSortLines::MakeKey(std::string_view line)
{
    unsigned char bytes[16 + 4] = {};
    std::size_t k = 0;
    std::size_t pos = 0;
    while (pos < line.size() && k < 16) {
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
    TFSortLines::SortKey key;
    key.length = pos < line.size() || k > 16 ? 17 : static_cast<std::uint32_t>(k);
    for (int i = 0; i < 8; ++i) {
        key.high = key.high << 8 | bytes[i];
        key.low = key.low << 8 | bytes[8 + i];
    }
    return key;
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
    auto line = [this](std::ptrdiff_t k) { return lines[static_cast<std::size_t>(k)].extract(target); };
    // Most comparisons are settled by the folded first bytes; only lines that
    // agree there are compared in full.
    auto compare = [&](std::ptrdiff_t k, const SortKey& key, std::string_view text) {
        const SortKey& own = keys[static_cast<std::size_t>(k)];
        if (own.high != key.high) return own.high < key.high ? -1 : 1;
        if (own.low != key.low) return own.low < key.low ? -1 : 1;
        // Two lines that fit in their keys whole are equal when their keys and
        // lengths are.
        if (own.length <= 16 && own.length == key.length) return 0;
        return CaseFold::Compare(line(k), text);
    };
    // The smaller part is sorted by recursion and the larger one by the loop,
    // so the depth stays below log2 of the line count. The two parts never
    // overlap, so the order in which they are sorted changes nothing.
    while (lo < hi) {
        const std::string_view pivot = line(lo + (hi - lo) / 2);
        const SortKey pivotKey = keys[static_cast<std::size_t>(lo + (hi - lo) / 2)];
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi;
        do {
            while (compare(i, pivotKey, pivot) < 0)
                ++i;
            while (compare(j, pivotKey, pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(lines[static_cast<std::size_t>(i)], lines[static_cast<std::size_t>(j)]);
                std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(lo, j);
            lo = i;
        } else {
            if (i < hi) QuickSort(i, hi);
            hi = j;
        }
    }
}

std::string TFSortLines::Transformation(std::string_view text)
{
    StringMethods::DivideLines(text, lines);
    if (lines.empty()) return {};
    target = text;
    keys.resize(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        keys[k] = MakeKey(lines[k].extract(text));
    deepestSort_ = 0;
    QuickSort(0, static_cast<std::ptrdiff_t>(lines.size()) - 1);
    target = {};

    const std::string& eol = StringMethods::myEndOfLine();
    MemBlockString out(text.size() + eol.size());
    auto put = [&](const LineRef& ref) {
        out.append(ref.extract(text));
        out.append(eol);
    };
    if (ascending)
        for (const LineRef& ref : lines)
            put(ref);
    else
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            put(*it);
    // The line end after the last line goes, unless the text ended with one:
    // sorting whole selected lines must not glue the next line on.
    if (!text.ends_with(eol)) out.CutEnd(eol.size());
    return out.release();
}
