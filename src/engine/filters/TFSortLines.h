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
//
// The sort is the described quicksort (Hoare partition around the middle
// line), whose order of lines that compare equal is part of the result. Some
// inputs (a sorted list pasted twice, lines going up then down) make that
// quicksort quadratic, so it runs under a budget of comparisons of the order
// of n log n. Past the budget the lines are sorted in a stable order instead
// (lines that compare equal keep the order they have in the text): where no
// two lines compare equal while differing in their bytes, the result is the
// same bytes; otherwise only the order of such lines can differ from the
// quicksort's.
class TFSortLines : public TextFilter
{
public:
    explicit TFSortLines(bool ascending);

    // The comparisons the quicksort may make on n lines.
    static std::uint64_t ComparisonBudget(std::size_t n);

protected:
    std::string Transformation(std::string_view text) override;
    // Sorts lines[lo..hi] in place: Hoare partition around the middle line.
    void QuickSort(std::ptrdiff_t lo, std::ptrdiff_t hi);

    // How deep the last sort's recursion went (one for a single call).
    std::size_t deepestSort() const { return deepestSort_; }
    // The comparisons of lines the last sort made, and whether it ran out of
    // its budget and the lines went into the stable order.
    std::uint64_t comparisons() const { return comparisons_; }
    bool finishedStably() const { return finishedStably_; }

    bool ascending;

private:
    void sortRange(std::ptrdiff_t lo, std::ptrdiff_t hi);

    // One line: a key of its first folded bytes whose order is the lines'
    // order unless the keys are equal, and where it starts in the text (40
    // bits) and its length (24 bits; kLongLine for a line that long or
    // longer, which ends at the next carriage return). 24 bytes a line, so
    // that a text of one-character lines needs twelve times its size here.
    struct Entry
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint64_t place = 0;
    };
    static constexpr std::uint64_t kLongLine = (std::uint64_t{1} << 24) - 1;
    std::vector<Entry> lines;
    // The key of a line: its first 15 folded bytes (zero after its end),
    // then its folded length when that is 15 or less, else 16.
    static void MakeKey(std::string_view line, Entry& entry);
    std::string_view lineAt(const Entry& entry) const;
    int compare(const Entry& a, const Entry& b);

    std::string_view target;  // the text being sorted, during the sort only
    std::size_t depth_ = 0;
    std::size_t deepestSort_ = 0;
    std::uint64_t comparisons_ = 0;
    std::uint64_t budget_ = 0;
    bool finishedStably_ = false;
};
