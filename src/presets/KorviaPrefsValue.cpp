/*
 * Keeps the values of one section in a vector in the order their keys came, with a hash index from
 * case-folded key to vector position. Lookups go through the index, and every change must keep
 * index and vector in step. It also makes a date object for the current time.
 */
#include "presets/KorviaPrefsValue.h"

#include "engine/strings/CaseFold.h"
#include "presets/PresetsText.h"

#include <chrono>

std::shared_ptr<KorviaDate> KorviaDate::Now()
{
    // Seconds from 1904-01-01 to 1970-01-01.
    constexpr double kUnixOrigin = 2082844800.0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    auto date = std::make_shared<KorviaDate>();
    date->TotalSeconds = kUnixOrigin + std::chrono::duration<double>(now).count();
    return date;
}

const KorviaPrefsValue* KorviaPrefsDictionary::find(std::string_view key) const
{
    const auto found = index_.find(CaseFold::Fold(key));
    return found == index_.end() ? nullptr : &entries_[found->second].second;
}

void KorviaPrefsDictionary::set(std::string key, KorviaPrefsValue value)
{
    auto folded = CaseFold::Fold(key);
    const auto found = index_.find(folded);
    if (found != index_.end()) {
        entries_[found->second].second = std::move(value);
        return;
    }
    // The size before the append is the new entry's position, so this must come before
    // emplace_back.
    index_.emplace(std::move(folded), entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

bool KorviaPrefsDictionary::remove(std::string_view key)
{
    const auto found = index_.find(CaseFold::Fold(key));
    if (found == index_.end())
        return false;
    const std::size_t position = found->second;
    index_.erase(found);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Later entries move down by one: after removing position 1 of 4, indexes 2 and 3 become 1 and
    // 2.
    for (auto& [folded, at] : index_)
        if (at > position)
            --at;
    return true;
}

void KorviaPrefsDictionary::clear()
{
    entries_.clear();
    index_.clear();
}
