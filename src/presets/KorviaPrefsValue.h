#pragma once

#include "presets/PrefStringArray.h"
#include "presets/PrefsIntArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// A date as the preset files store it: seconds since 1904-01-01 00:00 UTC (the
// origin of the files' dates); the program itself stores none.
struct KorviaDate
{
    double TotalSeconds = 0;
    static std::shared_ptr<KorviaDate> Now();
};

// One value of a section: exactly the seven kinds the file format has codes for.
// Dates and arrays are shared objects: a getter hands out the stored object.
using KorviaPrefsValue = std::variant<std::int32_t, double, std::shared_ptr<KorviaDate>, std::string,
                                      bool, std::shared_ptr<PrefsIntArray>, std::shared_ptr<PrefStringArray>>;

// The values of one section by key. Keys compare without regard to case (a key
// set again in other letter case replaces the value and keeps its first
// spelling); entries keep the order in which their keys first came, which is the
// order the writer stores them in.
class KorviaPrefsDictionary
{
public:
    using Entry = std::pair<std::string, KorviaPrefsValue>;

    const KorviaPrefsValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, KorviaPrefsValue value);
    bool remove(std::string_view key);
    void clear();

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_; // folded key -> position
};
