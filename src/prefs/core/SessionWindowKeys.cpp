/*
 * Turns SessionWindow values into settings values and back, both ways driven by the table
 * kWindowKeys, which pairs a key with a member of the window. Reading runs from WindowsIn through
 * StoredWindow to ReadKey, with the first window's keys at the top level and the others' in an
 * array of dictionaries. Writing starts from a Placed, which says whether the text has a file of
 * its own, and WindowDictionary puts the parts together. A text with its own file leaves an empty
 * string under the text key and is described by name, length and digest instead.
 */
#include "prefs/core/SessionWindowKeys.h"

#include "prefs/core/SessionTextFiles.h"

#include <type_traits>

namespace SessionWindowKeys {

using SettingsTable::Mend;
using SettingsTable::SettingMend;

std::vector<std::string> SessionKeys()
{
    std::vector<std::string> keys;
    for (const WindowKey& k : kWindowKeys)
        keys.emplace_back(k.key);
    // These keys are handled apart from the table, so they have to be added by hand; a new key of
    // that sort belongs here too.
    keys.insert(keys.end(), {kTextFileKey, kTextFileLengthKey, kTextFileDigestKey, kOpenDocuments,
                             kOrderOpenDocuments});
    return keys;
}

bool IsKeptAtTheDefaultPlace(std::string_view key)
{
    return key == "MainWDSplitter" || key == kTextKey || key == "MainWDTitle";
}

PrefRef At(const PrefValue::Dictionary& values, const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() ? nullptr : it->second;
}

// Takes a lookup instead of a dictionary, so that the top level and a nested window are read
// alike. The values come back unchecked, and may be null.
TextFileRecord RecordIn(const std::function<PrefRef(const std::string&)>& item)
{
    return TextFileRecord{item(kTextFileKey), item(kTextFileLengthKey), item(kTextFileDigestKey)};
}

// Zero is a valid length, that of an empty text. A negative number or another kind counts as no
// length, and Open then answers Unvouched.
std::optional<std::uint64_t> RecordedLength(const PrefRef& length)
{
    if (length && length->isNumber())
        if (const std::optional<std::int64_t> n = length->toInteger(); n && *n >= 0)
            return static_cast<std::uint64_t>(*n);
    return std::nullopt;
}

std::string RecordedDigest(const PrefRef& digest)
{
    return digest && digest->isString() ? digest->stringValue() : std::string();
}

// Where a value is absent or of the wrong kind, the field keeps what it had, which is the default
// for a fresh SessionWindow. `mends` may be null when nobody wants the notes.
void ReadKey(SessionWindow& w, const WindowKey& k, const PrefRef& stored, const std::string& where,
             std::vector<SettingMend>* mends)
{
    auto note = [&](Mend m) {
        if (mends)
            mends->push_back({where + std::string(k.key), m});
    };
    if (!stored)
        return note(Mend::Absent);
    std::visit(
        [&](auto field) {
            auto& v = w.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>) {
                // Taken as 64 bits and held to its rule before the cast: 5000000000 cast straight
                // to 32 bits would become 705032704 and could pass for a real setting.
                const std::optional<std::int64_t> n = stored->isNumber() ? stored->toInteger() : std::nullopt;
                if (!n)
                    return note(Mend::WrongKind);
                // Held before anything is worked out from it; a choice out
                // of range keeps the default.
                const std::int64_t held = SettingsTable::Held(*n, SettingsTable::WindowNumberRule(k.key), v);
                v = static_cast<std::int32_t>(held);
                if (held != *n)
                    note(Mend::OutOfRange);
            } else if constexpr (std::is_same_v<T, bool>) {
                // Strict about the kind: a number 1 is not taken for true.
                if (stored->kind() != PrefValue::Kind::Boolean)
                    return note(Mend::WrongKind);
                v = stored->booleanValue();
            } else if constexpr (std::is_same_v<T, SessionText>) {
                if (!stored->isString())
                    return note(Mend::WrongKind);
                // The domain's own string, shared: no copy of a large text.
                v = SessionText(std::shared_ptr<const std::string>(stored, &stored->stringValue()));
            } else {
                if (!stored->isString())
                    return note(Mend::WrongKind);
                v = stored->stringValue();
            }
        },
        k.field);
}

// The way back from ReadKey, choosing the kind by the member's type. WindowDictionary does not
// send the text key here but to TextOf.
PrefRef ToPref(const SessionWindow& w, const WindowKey& k)
{
    return std::visit(
        [&](auto field) -> PrefRef {
            const auto& v = w.*field;
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int32_t>)
                return PrefValue::MakeInteger(v);
            else if constexpr (std::is_same_v<T, bool>)
                return PrefValue::MakeBoolean(v);
            else if constexpr (std::is_same_v<T, SessionText>)
                return PrefValue::MakeString(v.str());
            else
                return PrefValue::MakeString(v);
        },
        k.field);
}

std::optional<SessionWindow> StoredWindow(const std::function<PrefRef(const std::string&)>& item)
{
    SessionWindow w;
    bool any = false;
    for (const WindowKey& k : kWindowKeys)
        if (PrefRef stored = item(std::string(k.key))) {
            // Set before the value is checked, so one key of the wrong kind still makes a window,
            // with the default in that field.
            any = true;
            ReadKey(w, k, stored, std::string(), nullptr);
        }
    const TextFileRecord record = RecordIn(item);
    // Comes after the table, so a file named in the record replaces a text read from the text key.
    // The name must pass IsName, which keeps an arbitrary path in the settings from being used.
    if (record.name && record.name->isString() && SessionTextFiles::IsName(record.name->stringValue())) {
        any = true;
        w.MainWDLastTextModified = SessionText::InFile(
            {record.name->stringValue(), RecordedLength(record.length), RecordedDigest(record.digest)});
    }
    if (!any)
        return std::nullopt;
    return w;
}

std::optional<SessionWindow> StoredWindow(const PrefRef& dictionary)
{
    if (!dictionary || dictionary->kind() != PrefValue::Kind::Dictionary)
        return std::nullopt;
    return StoredWindow([&](const std::string& key) { return dictionary->item(key); });
}

// Entries that are no dictionary, or hold no known key, are dropped, so positions may differ from
// the array's: a window, a string and an empty dictionary give one window.
std::vector<SessionWindow> StoredWindows(const PrefRef& array)
{
    std::vector<SessionWindow> windows;
    if (array && array->kind() == PrefValue::Kind::Array)
        for (const PrefRef& d : array->arrayValue())
            if (std::optional<SessionWindow> w = StoredWindow(d))
                windows.push_back(std::move(*w));
    return windows;
}

std::vector<SessionWindow> WindowsIn(const PrefValue::Dictionary& values)
{
    std::vector<SessionWindow> windows;
    // With nothing stored at the top level, the first of the open documents takes index 0.
    if (std::optional<SessionWindow> first = StoredWindow([&](const std::string& key) { return At(values, key); }))
        windows.push_back(std::move(*first));
    for (SessionWindow& w : StoredWindows(At(values, kOpenDocuments)))
        windows.push_back(std::move(w));
    return windows;
}

// Skips what is not a string and keeps order and duplicates, so titles written by TitlesArray come
// back as they were.
std::vector<std::string> TitlesIn(const PrefRef& order)
{
    std::vector<std::string> titles;
    if (order && order->kind() == PrefValue::Kind::Array)
        for (const PrefRef& title : order->arrayValue())
            if (title && title->isString())
                titles.push_back(title->stringValue());
    return titles;
}

PrefRef TitlesArray(const std::vector<std::string>& titles)
{
    PrefValue::Array array;
    array.reserve(titles.size());
    for (const std::string& title : titles)
        array.push_back(PrefValue::MakeString(title));
    return PrefValue::MakeArray(std::move(array));
}

// The result points at `w`, which must outlive it. An empty file name means that the text has no
// file of its own.
Placed PlaceOf(const SessionWindow& w)
{
    if (const SessionTextFile* file = w.MainWDLastTextModified.File())
        return {&w, file->name, file->digest};
    return {&w, {}, {}};
}

PrefRef TextOf(const Placed& p, bool withTexts)
{
    // The key is still written, with an empty string, when the text is elsewhere or not wanted.
    if (!withTexts || !p.textFile.empty())
        return PrefValue::MakeString(std::string());
    // The window's own string: no copy of it while the file is written.
    return PrefValue::MakeSharedString(p.window->MainWDLastTextModified.Shared());
}

// A null value marks a key to leave out. Without texts, or without a file, all three are null.
std::array<std::pair<const std::string*, PrefRef>, 3> TextFileRecordOf(const Placed& p, bool withTexts)
{
    const bool inFile = withTexts && !p.textFile.empty();
    PrefRef length;
    if (inFile) {
        // A text not held in a file has its size in memory recorded, say 2048. For a held one the
        // length already recorded is passed on, and where there was none the key stays out.
        const SessionTextFile* held = p.Held();
        if (!held)
            length = PrefValue::MakeInteger(static_cast<std::int64_t>(p.window->MainWDLastTextModified.size()));
        else if (held->length)
            length = PrefValue::MakeInteger(static_cast<std::int64_t>(*held->length));
    }
    return {{
        {&kTextFileKey, inFile ? PrefValue::MakeString(p.textFile) : nullptr},
        {&kTextFileLengthKey, std::move(length)},
        {&kTextFileDigestKey, inFile && !p.textDigest.empty() ? PrefValue::MakeString(p.textDigest) : nullptr},
    }};
}

PrefRef WindowDictionary(const Placed& p, bool withTexts)
{
    PrefValue::Dictionary d;
    for (const WindowKey& k : kWindowKeys)
        d.emplace(k.key, k.key == kTextKey ? TextOf(p, withTexts) : ToPref(*p.window, k));
    // The null entries are dropped here, so a window whose text is in the dictionary carries no
    // trace of a file.
    for (auto& [key, value] : TextFileRecordOf(p, withTexts))
        if (value)
            d.emplace(*key, std::move(value));
    return PrefValue::MakeDictionary(std::move(d));
}

} // namespace SessionWindowKeys
