#pragma once

#include "engine/TextFilter.h"
#include "engine/strings/LineRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts the lines of the text (cut at carriage returns) without regard to
// case, ascending or descending; the descending result is the ascending one
// read backwards. Lines equal apart from case may change their order. A final
// line end is kept.
class TFSortLines : public TextFilter
{
public:
    explicit TFSortLines(bool ascending);

protected:
    std::string Transformation(std::string_view text) override;
    // Sorts lines[lo..hi] in place: Hoare partition around the middle line.
    void QuickSort(std::ptrdiff_t lo, std::ptrdiff_t hi);

    // How deep the last sort's recursion went (one for a single call).
    std::size_t deepestSort() const { return deepestSort_; }

    bool ascending;

private:
    void sortRange(std::ptrdiff_t lo, std::ptrdiff_t hi);

    std::vector<LineRef> lines;
    // The first 16 bytes of each line folded to lower case, as two numbers
    // whose order is the lines' order unless they are equal; kept beside
    // `lines` and moved with them.
    struct SortKey
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        // The folded line's length in bytes when it all fits in the key,
        // else a number above 16.
        std::uint32_t length = 0;
    };
    std::vector<SortKey> keys;
    static SortKey MakeKey(std::string_view line);
    std::string_view target;  // the text being sorted, during the sort only
    std::size_t depth_ = 0;
    std::size_t deepestSort_ = 0;
};
