/*
 * Keeps a count for each list element and turns undo and redo into mark changes. An element is in
 * the map only while its count is above zero, so a missing entry reads as zero.
 */
#include "document/core/FilterUsageCounts.h"

std::int32_t FilterUsageCounts::increaseFilterUsageCount(Element element)
{
    // The map creates a missing entry as 0, so a first change returns 1.
    return ++filtersUsedTimes[element];
}

std::int32_t FilterUsageCounts::decreaseFilterUsageCount(Element element)
{
    const auto it = filtersUsedTimes.find(element);
    if (it == filtersUsedTimes.end()) return 0;
    const std::int32_t n = it->second - 1;
    if (n > 0)
        it->second = n;
    else
        filtersUsedTimes.erase(it);
    return n > 0 ? n : 0;
}

void FilterUsageCounts::resetFilterUsageCount() { filtersUsedTimes.clear(); }

std::int32_t FilterUsageCounts::count(Element element) const
{
    const auto it = filtersUsedTimes.find(element);
    return it == filtersUsedTimes.end() ? 0 : it->second;
}

FilterUsageCounts::Mark FilterUsageCounts::Undone(Element element)
{
    if (!element) return Mark::Unchanged;
    // With two changes applied, the first undo leaves 1 and the mark; the second reaches 0 and
    // clears it.
    return decreaseFilterUsageCount(element) <= 0 ? Mark::Cleared : Mark::Unchanged;
}

FilterUsageCounts::Mark FilterUsageCounts::Redone(Element element)
{
    if (!element) return Mark::Unchanged;
    increaseFilterUsageCount(element);
    return Mark::Set;
}
