#pragma once

#include <cstdint>
#include <unordered_map>

// How many changes made by each element of the filter and preset lists are
// applied to the text at the moment: an element keeps its used mark while one
// of its changes is applied, so undoing the last of them takes the mark away
// and redoing one puts it back. The window holds one, keyed by its list
// elements (compared by identity), and sets the marks as told.
class FilterUsageCounts
{
public:
    using Element = const void*;

    // What an undo or redo does to the element's used mark.
    enum class Mark
    {
        Unchanged,
        Set,
        Cleared,
    };

    // A change by `element` was applied (or redone): its count, at least 1.
    std::int32_t increaseFilterUsageCount(Element element);
    // A change by `element` was undone: its count, 0 when it no longer counts
    // (an element that did not count stays at 0).
    std::int32_t decreaseFilterUsageCount(Element element);
    // Forgets every count: a paste, a redone paste, an emptied text.
    void resetFilterUsageCount();
    std::int32_t count(Element element) const;

    // Undoing a record that carries `element` (null for every change not made
    // through a list): the mark goes once none of its changes is applied.
    Mark Undone(Element element);
    // Redoing a record that carries the list element `element` (null for any
    // other record): the element counts once more and is marked.
    Mark Redone(Element element);

private:
    std::unordered_map<Element, std::int32_t> filtersUsedTimes;
};
