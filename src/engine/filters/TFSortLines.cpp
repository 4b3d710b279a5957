#include "engine/filters/TFSortLines.h"

#include "engine/strings/CaseFold.h"
#include "engine/strings/MemBlockString.h"
#include "engine/strings/StringMethods.h"
#include "errors/Guarded.h"
#include "texts/Locales.h"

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
    // The smaller part is sorted by recursion and the larger one by the loop,
    // so the depth stays below log2 of the line count. The two parts never
    // overlap, so the order in which they are sorted changes nothing.
    while (lo < hi) {
        const std::string_view pivot = line(lo + (hi - lo) / 2);
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi;
        do {
            while (CaseFold::Compare(line(i), pivot) < 0)
                ++i;
            while (CaseFold::Compare(pivot, line(j)) < 0)
                --j;
            if (i <= j) {
                std::swap(lines[static_cast<std::size_t>(i)], lines[static_cast<std::size_t>(j)]);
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
