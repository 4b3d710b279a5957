#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TextFilter;

// The filter registry's dictionary: filter id to the one shared filter, ids
// compared without regard to case, entries kept in the order they were first
// stored (the order of the filter lists).
class TextFilterDictionary
{
public:
    // Stores `filter` under `id`; an entry already stored under the id is
    // replaced in its place.
    void Value(std::string_view id, std::shared_ptr<TextFilter> filter);
    // The filter stored under `id`; throws KeyNotFoundException when none is.
    std::shared_ptr<TextFilter> Value(std::string_view id) const;
    // The filter stored under `id`, or null.
    std::shared_ptr<TextFilter> Lookup(std::string_view id) const;
    bool HasKey(std::string_view id) const;

    std::size_t Count() const { return entries_.size(); }
    // The ids, in order.
    std::vector<std::string> Keys() const;
    const std::vector<std::pair<std::string, std::shared_ptr<TextFilter>>>& Entries() const { return entries_; }

private:
    std::ptrdiff_t indexOf(std::string_view id) const;

    std::vector<std::pair<std::string, std::shared_ptr<TextFilter>>> entries_;
};
