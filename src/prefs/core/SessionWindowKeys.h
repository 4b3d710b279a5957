#pragma once

#include "prefs/core/SavedSession.h"
#include "prefs/core/SettingsTable.h"

#include "platform/core/PrefValue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A document window as the settings store it: its twelve keys, the record
// of the file that holds its text instead, and the windows and titles of a
// domain's session keys, read and written.
namespace SessionWindowKeys {

// The twelve window keys in the order in which they are written, each with
// its field; the ranges of the numbers are the settings table's.
struct WindowKey
{
    std::string_view key;
    std::variant<std::int32_t SessionWindow::*, bool SessionWindow::*, std::string SessionWindow::*,
                 SessionText SessionWindow::*>
        field;
};

inline constexpr std::array<WindowKey, 12> kWindowKeys = {{
    {"MainWDLeft", &SessionWindow::MainWDLeft},
    {"MainWDTop", &SessionWindow::MainWDTop},
    {"MainWDWidth", &SessionWindow::MainWDWidth},
    {"MainWDHeight", &SessionWindow::MainWDHeight},
    {"MainWDSplitter", &SessionWindow::MainWDSplitter},
    {"ToolbarVisible", &SessionWindow::ToolbarVisible},
    {"MainWDOptionsTab", &SessionWindow::MainWDOptionsTab},
    {"MainWDFieldSelStart", &SessionWindow::MainWDFieldSelStart},
    {"MainWDFieldSelLength", &SessionWindow::MainWDFieldSelLength},
    {"MainWDFieldScrollPos", &SessionWindow::MainWDFieldScrollPos},
    {"MainWDLastTextModified", &SessionWindow::MainWDLastTextModified},
    {"MainWDTitle", &SessionWindow::MainWDTitle},
}};

// Every number among them has its range in the settings table: one missing
// there fails to compile here rather than on a load.
static_assert([] {
    for (const WindowKey& k : kWindowKeys)
        if (std::holds_alternative<std::int32_t SessionWindow::*>(k.field))
            SettingsTable::WindowNumberRule(k.key);
    return true;
}());

inline constexpr std::string_view kTextKey = "MainWDLastTextModified";
// Beside the window keys: the file that holds the window's text instead, and
// what it takes to tell that file from one cut short or changed since: the
// text's length in bytes and its MD5 (lower-case hex). A record without the
// length (written before it was kept) cannot vouch for its file: the file is
// taken for damage.
inline const std::string kTextFileKey = "MainWDLastTextModifiedFile";
inline const std::string kTextFileLengthKey = "MainWDLastTextModifiedFileLength";
inline const std::string kTextFileDigestKey = "MainWDLastTextModifiedFileMD5";
inline const std::string kOpenDocuments = "OpenDocuments";
inline const std::string kOrderOpenDocuments = "OrderOpenDocuments";

// Every key of the session: the window keys and the text file record at the
// top level, and the two arrays.
std::vector<std::string> SessionKeys();

// What the first window still takes from the settings when it opens at the
// default place.
bool IsKeptAtTheDefaultPlace(std::string_view key);

// The value under `key`, or null.
PrefRef At(const PrefValue::Dictionary& values, const std::string& key);

// What a window's record says of its text's file.
struct TextFileRecord
{
    PrefRef name;
    PrefRef length;
    PrefRef digest;
};
// The record of a window whose keys `item` reads.
TextFileRecord RecordIn(const std::function<PrefRef(const std::string&)>& item);
// The length and digest a record keeps, as the program writes them; anything
// else is no record of them.
std::optional<std::uint64_t> RecordedLength(const PrefRef& length);
std::string RecordedDigest(const PrefRef& digest);

// Reads one window key into `w`; a value that cannot be taken leaves the
// default in place and is recorded under `where` + the key.
void ReadKey(SessionWindow& w, const WindowKey& k, const PrefRef& stored, const std::string& where,
             std::vector<SettingsTable::SettingMend>* mends);
PrefRef ToPref(const SessionWindow& w, const WindowKey& k);

// One window as stored (its keys read by `item`), or none when none of its
// keys is there; a text in its own file stays there, unread.
std::optional<SessionWindow> StoredWindow(const std::function<PrefRef(const std::string&)>& item);
std::optional<SessionWindow> StoredWindow(const PrefRef& dictionary);
// The windows of an array of window dictionaries.
std::vector<SessionWindow> StoredWindows(const PrefRef& array);
// The windows that a domain's values hold, as stored: window 0 at the top
// level (when any of its keys is there), then each dictionary of
// "OpenDocuments".
std::vector<SessionWindow> WindowsIn(const PrefValue::Dictionary& values);
// The texts of an array of titles; what is no text is left out.
std::vector<std::string> TitlesIn(const PrefRef& order);
PrefRef TitlesArray(const std::vector<std::string>& titles);

// One written window and where its text goes: into the domain, or (a name)
// into a file of its own, with the text's length and digest. A text that
// stays in its file (Held) keeps that file and its record.
struct Placed
{
    const SessionWindow* window;
    std::string textFile;
    std::string textDigest;

    const SessionTextFile* Held() const { return window->MainWDLastTextModified.File(); }
};
Placed PlaceOf(const SessionWindow& w);

// The window's text as written: none when `withTexts` is false or the text
// goes to a file of its own.
PrefRef TextOf(const Placed& p, bool withTexts);
// The keys of one window's text file record, for a window written with
// `withTexts` (without, none: the room they take is counted apart).
std::array<std::pair<const std::string*, PrefRef>, 3> TextFileRecordOf(const Placed& p, bool withTexts);
// One window as a dictionary of "OpenDocuments".
PrefRef WindowDictionary(const Placed& p, bool withTexts);

} // namespace SessionWindowKeys
