#pragma once

#include "engine/strings/CaseFold.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The filter's line sort in its plain form: a recursive Hoare quicksort on the middle line,
// comparing whole lines without regard to case. The reference that the
// filter's faster sort must agree with, equal lines' order included.
inline void ReferenceQuickSort(std::vector<std::string>& v, std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    const std::string pivot = v[static_cast<std::size_t>((lo + hi) / 2)];
    std::ptrdiff_t i = lo, j = hi;
    do {
        while (CaseFold::Compare(v[static_cast<std::size_t>(i)], pivot) < 0)
            ++i;
        while (CaseFold::Compare(pivot, v[static_cast<std::size_t>(j)]) < 0)
            --j;
        if (i <= j) std::swap(v[static_cast<std::size_t>(i++)], v[static_cast<std::size_t>(j--)]);
    } while (i <= j);
    if (lo < j) ReferenceQuickSort(v, lo, j);
    if (i < hi) ReferenceQuickSort(v, i, hi);
}

// The text of `lines`: the lines joined by carriage returns.
inline std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k)
        text += (k ? "\r" : "") + lines[k];
    return text;
}

// The text of `lines` sorted by the reference quicksort.
inline std::string ReferenceSorted(std::vector<std::string> lines)
{
    ReferenceQuickSort(lines, 0, static_cast<std::ptrdiff_t>(lines.size()) - 1);
    return JoinLines(lines);
}
