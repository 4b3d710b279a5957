/*
 * Keeps the filters in a vector of pairs and finds them by a linear scan. Storing, reading and
 * testing all go through indexOf, so they share one rule for matching ids.
 */
#include "engine/TextFilterDictionary.h"

#include "errors/core/RuntimeException.h"
#include "engine/strings/CaseFold.h"

std::ptrdiff_t TextFilterDictionary::indexOf(std::string_view id) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (CaseFold::Equal(entries_[i].first, id)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void TextFilterDictionary::Value(std::string_view id, std::shared_ptr<TextFilter> filter)
{
    const std::ptrdiff_t i = indexOf(id);
    // Only the filter is swapped: the entry keeps its position and the spelling of the id it was
    // first stored with.
    if (i >= 0)
        entries_[static_cast<std::size_t>(i)].second = std::move(filter);
    else
        entries_.emplace_back(std::string(id), std::move(filter));
}

std::shared_ptr<TextFilter> TextFilterDictionary::Value(std::string_view id) const
{
    const std::ptrdiff_t i = indexOf(id);
    if (i < 0) throw KeyNotFoundException("No filter is registered under \"" + std::string(id) + "\"");
    return entries_[static_cast<std::size_t>(i)].second;
}

std::shared_ptr<TextFilter> TextFilterDictionary::Lookup(std::string_view id) const
{
    const std::ptrdiff_t i = indexOf(id);
    // Null may also mean that a null pointer was stored under the id; HasKey tells the two cases
    // apart.
    return i < 0 ? nullptr : entries_[static_cast<std::size_t>(i)].second;
}

bool TextFilterDictionary::HasKey(std::string_view id) const { return indexOf(id) >= 0; }

std::vector<std::string> TextFilterDictionary::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_)
        keys.push_back(e.first);
    return keys;
}
