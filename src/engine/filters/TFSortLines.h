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
// The sort is a quicksort (Hoare partition around the middle line), whose
// order of lines that compare equal is part of the result. Some inputs (a
// sorted list pasted twice, lines going up then down) make that quicksort
// quadratic, so it runs under a budget of comparisons of the order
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
    // The bytes the last sort took for each line: sizeof(Entry), or
    // sizeof(ShortEntry) on a text of very short lines.
    std::size_t entryBytes() const { return shortEntries_ ? sizeof(ShortEntry) : sizeof(Entry); }

    bool ascending;

private:
    // One line: a key of its first folded bytes whose order is the lines'
    // order unless the keys are equal, and where it starts in the text (40
    // bits) and its length (24 bits; kLongLength for a line that long or
    // longer, which ends at the next carriage return). 24 bytes a line.
    struct Entry
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint64_t place = 0;

        static constexpr std::uint64_t kLongLength = (std::uint64_t{1} << 24) - 1;
        // The key: the first 15 folded bytes (zero after the line's end),
        // then the folded length when that is 15 or less, else 16.
        static constexpr std::size_t kKeyBytes = 15;
        void SetKey(const unsigned char* bytes, std::size_t length);
        // -1 or 1 when the keys order the lines, 0 for two equal lines, 2
        // when the lines are to be compared whole.
        int CompareKeys(const Entry& other) const;
        std::uint64_t Start() const { return place >> 24; }
        std::uint64_t Length() const { return place & kLongLength; }
        void SetPlace(std::uint64_t start, std::uint64_t length);
    };

    // The same in 8 bytes, for a text whose lines are so short (under three
    // bytes on average with their line end: empty lines, one-character
    // lines) that 24 bytes a line would cost more than eight times the text.
    // From the top: the key (the first 2 folded bytes, then 0 to 2 for the
    // folded length, 3 when longer), the length (6 bits, kLongLength for a
    // line that long or longer), the start (40 bits).
    struct ShortEntry
    {
        std::uint64_t bits = 0;

        static constexpr std::uint64_t kLongLength = 63;
        static constexpr std::size_t kKeyBytes = 2;
        void SetKey(const unsigned char* bytes, std::size_t length);
        int CompareKeys(const ShortEntry& other) const;
        std::uint64_t Start() const { return bits & ((std::uint64_t{1} << 40) - 1); }
        std::uint64_t Length() const { return (bits >> 40) & kLongLength; }
        void SetPlace(std::uint64_t start, std::uint64_t length);
    };

    std::vector<Entry> lines;
    std::vector<ShortEntry> shortLines;
    bool shortEntries_ = false;

    // The lines of `text` into `entries`, sorted, written to the result.
    template <class E>
    std::string sortAndWrite(std::vector<E>& entries, std::string_view text, std::size_t count);
    template <class E>
    void sortRange(std::vector<E>& entries, std::ptrdiff_t lo, std::ptrdiff_t hi);
    template <class E>
    std::string_view lineAt(const E& entry) const;
    template <class E>
    int compare(const E& a, const E& b);

    std::string_view target;  // the text being sorted, during the sort only
    std::size_t depth_ = 0;
    std::size_t deepestSort_ = 0;
    std::uint64_t comparisons_ = 0;
    std::uint64_t budget_ = 0;
    bool finishedStably_ = false;
};
