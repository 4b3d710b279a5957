#pragma once

#include "platform/core/PrefValue.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/ScreenArea.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class CFPreferencesMBS;

// What the first-run values take from the desktop: the theme's text font and
// size and the main screen's available area; and the clock, which dates an
// update check. The caller fills it (from Qt at start-up, by hand in tests),
// so the settings need no display.
struct PreferencesEnvironment
{
    std::string ThemeSystemFont;
    std::int32_t ThemeSystemFontSize = 0;
    ScreenArea MainScreenAvailable;
    // Seconds since 1904-01-01 00:00 UTC; null reads the system clock.
    std::function<double()> Now;

    double CurrentTime() const;
};

// The one owner of the program's settings: every key with its kind, its
// global, its first-run value and its valid range. The first-run routine, the
// loader, the writer, the Preferences window's commit and the configurable
// filters' counts all go through it, so a key can never be read by two rules.
// The globals of GlobalsSettings.h stay the way the program reads a setting.
namespace SettingsTable {

// In the order of the alternatives of Global and Value.
enum class Kind { Integer, Real, Boolean, String };

// Where a key's first-run value comes from.
enum class FirstRun
{
    Fixed,         // the row's `fixed` (0 or 1 for a Boolean)
    ModuleValue,   // the global's own initial value, the row's `fixed`; the first-run routine leaves it alone
    ThemeFont,     // the theme's text font
    ThemeFontSize, // its size
    ScreenRight,   // available left plus width of the main screen, minus 200 (the drop window)
    ScreenBottom,  // available top plus height of the main screen, minus 60
};

// What a value outside the range becomes: the nearest end for a quantity, the
// first-run value for a choice (a date format of 9 is no format "near" 2).
enum class OutOfRange { Clamp, ToFirstRun };

using Global = std::variant<std::int32_t*, double*, bool*, std::string*>;
using Value = std::variant<std::int32_t, double, bool, std::string>;

inline constexpr std::int32_t kAnyMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kAnyMax = std::numeric_limits<std::int32_t>::max();

// Where a screen position may lie: the X server's plane, whose coordinates
// are 16-bit. A place read from the settings file is held there, so that a
// window's size, its frame or a margin added to it can never overflow.
inline constexpr std::int32_t kCoordinateMin = -32768;
inline constexpr std::int32_t kCoordinateMax = 32767;
// The largest window: the largest screen an X server drives, 16384 pixels a
// side. A window is drawn through an image of its size, so that a larger
// one read from a damaged file would take gigabytes before it showed.
inline constexpr std::int32_t kLargestWindow = 16384;
// The latest date the settings keep: the end of the year 9999, in seconds
// since 1904-01-01.
inline constexpr std::int64_t kLatestDate = 255485145600;

// The range of a number read from the settings file (an integer, or a real
// between whole bounds), and what a number outside it becomes.
struct NumberRule
{
    std::int64_t min;
    std::int64_t max;
    OutOfRange outOfRange;
};

// The one clamp of every number read from the settings file, before any
// arithmetic is done with it: `stored` when it lies in the rule's range,
// else the nearest end for a quantity, or `fallback` for a choice (and for
// a real that is no number at all).
std::int64_t Held(std::int64_t stored, const NumberRule& rule, std::int64_t fallback);
double Held(double stored, const NumberRule& rule, double fallback);

// The keys read before the session restore have steps 1 to 18; the writer
// writes the same keys before the session, the others after it.
inline constexpr int kLastStepBeforeSession = 18;

struct Setting
{
    std::string_view key;
    Global global;
    FirstRun firstRun;
    std::int32_t fixed;
    // The valid range of a number; unused for the other kinds.
    std::int64_t min;
    std::int64_t max;
    OutOfRange outOfRange;
    // Place in the loader's reading order.
    int loadStep;
    // Written from this run-time flag instead of the global (StatWDOpened
    // records whether the statistics window is shown at the save).
    const bool* savedFrom = nullptr;

    constexpr Kind kind() const { return static_cast<Kind>(global.index()); }
    constexpr NumberRule rule() const { return {min, max, outOfRange}; }
    constexpr bool beforeSession() const { return loadStep <= kLastStepBeforeSession; }
};

// In the order in which the writer writes them. Columns: key, global, where
// the first-run value comes from, the fixed first-run value, the valid range
// of an integer, what a value out of range becomes, the place in the reading
// order, and the run-time flag written in place of the global.
inline constexpr std::array<Setting, 25> kSettings = [] {
    using enum FirstRun;
    using enum OutOfRange;
    return std::array<Setting, 25>{{
        {"PreferencesVersion", &Globals::PreferencesVersion, Fixed, 200, kAnyMin, kAnyMax, Clamp, 1},
        {"MainWDTextFont", &Globals::MainWDTextFont, ThemeFont, 0, 0, 0, Clamp, 2},
        {"MainWDTextSize", &Globals::MainWDTextSize, ThemeFontSize, 0, 1, 512, Clamp, 3},
        {"MainWDUndoLevels", &Globals::MainWDUndoLevels, Fixed, 40, 0, 10000, Clamp, 4},
        {"NewSessionsOpenWindowWith", &Globals::NewSessionsOpenWindowWith, Fixed, 0, 0, 2, ToFirstRun, 5},
        {"MultiDocumentRadio", &Globals::MultiDocumentRadio, Fixed, 0, kAnyMin, kAnyMax, Clamp, 6},
        {"PrefWDSelectedPanel", &Globals::PrefWDSelectedPanel, Fixed, 3, 0, 3, ToFirstRun, 7},
        {"SUCheckAtStartup", &Globals::SUCheckAtStartup, ModuleValue, 1, 0, 1, Clamp, 14},
        {"DateFormat", &Globals::DateFormat, Fixed, 2, 0, 2, ToFirstRun, 8},
        {"TimeFormat", &Globals::TimeFormat, Fixed, 1, 0, 1, ToFirstRun, 9},
        {"MainWDShiftSpaces", &Globals::MainWDShiftSpaces, Fixed, 4, 0, 100, Clamp, 10},
        {"MainWDReplaceTabSpaces", &Globals::MainWDReplaceTabSpaces, Fixed, 4, 0, 100, Clamp, 11},
        {"MainWDShowTooltips", &Globals::MainWDShowTooltips, Fixed, 0, 0, 1, Clamp, 12},
        // No check has run before the first start: 0 says "never", and so
        // does a file without the key, or with a date no clock can show.
        {"LastUpdateCheck", &Globals::LastUpdateCheck, Fixed, 0, 0, kLatestDate, ToFirstRun, 13},
        {"SoundEffects", &Globals::SoundEffects, Fixed, 1, 0, 1, Clamp, 15},
        {"IconizeAtStartup", &Globals::IconizeAtStartup, Fixed, 0, 0, 1, Clamp, 16},
        {"IconizeWDLeft", &Globals::IconizeWDLeft, ScreenRight, 0, kCoordinateMin, kCoordinateMax, Clamp, 17},
        {"IconizeWDTop", &Globals::IconizeWDTop, ScreenBottom, 0, kCoordinateMin, kCoordinateMax, Clamp, 18},
        {"StatWDOpened", &Globals::StatWDOpened, Fixed, 1, 0, 1, Clamp, 19, &Globals::isStatVisible},
        {"StatWDLeft", &Globals::StatWDLeft, Fixed, -1, kCoordinateMin, kCoordinateMax, Clamp, 20},
        {"StatWDTop", &Globals::StatWDTop, Fixed, -1, kCoordinateMin, kCoordinateMax, Clamp, 21},
        // The statistics window cannot be lower than 595 nor higher than 32000.
        {"StatWDHeight", &Globals::StatWDHeight, Fixed, 595, 595, 32000, Clamp, 22},
        {"FindWDLeft", &Globals::FindWDLeft, Fixed, 50, kCoordinateMin, kCoordinateMax, Clamp, 24},
        {"FindWDTop", &Globals::FindWDTop, Fixed, 100, kCoordinateMin, kCoordinateMax, Clamp, 25},
        // An index into the statistics window's 11 reading speeds (100 to 300 words a minute).
        {"ReadingSpeedIndex", &Globals::ReadingSpeedIndex, Fixed, 4, 0, 10, ToFirstRun, 23},
    }};
}();

// Every integer setting's range lies within the 32 bits of its global.
inline constexpr bool kIntegerRangesFit = [] {
    for (const Setting& s : kSettings)
        if (s.kind() == Kind::Integer && (s.min < kAnyMin || s.max > kAnyMax || s.min > s.max))
            return false;
    return true;
}();
static_assert(kIntegerRangesFit);

// The numbers of a saved document window (the session's window keys that
// hold numbers), each with its range: the session's reader holds every one
// of them by its rule, as the loader holds the settings.
struct WindowNumber
{
    std::string_view key;
    NumberRule rule;
};
inline constexpr std::array<WindowNumber, 9> kWindowNumbers = [] {
    using enum OutOfRange;
    return std::array<WindowNumber, 9>{{
        // Positions may be negative: a screen left of or above the primary one.
        {"MainWDLeft", {kCoordinateMin, kCoordinateMax, Clamp}},
        {"MainWDTop", {kCoordinateMin, kCoordinateMax, Clamp}},
        {"MainWDWidth", {0, kLargestWindow, Clamp}},
        {"MainWDHeight", {0, kLargestWindow, Clamp}},
        // The bar's left edge in the window.
        {"MainWDSplitter", {0, kLargestWindow, Clamp}},
        // The options strip's three tabs; another number is no tab at all.
        {"MainWDOptionsTab", {0, 2, ToFirstRun}},
        // Characters and lines of the text: the text area holds them to its text.
        {"MainWDFieldSelStart", {0, kAnyMax, Clamp}},
        {"MainWDFieldSelLength", {0, kAnyMax, Clamp}},
        {"MainWDFieldScrollPos", {0, kAnyMax, Clamp}},
    }};
}();

// The rule of a window key that holds a number; a misspelt key fails to
// compile where it is used in a constant expression.
constexpr const NumberRule& WindowNumberRule(std::string_view key)
{
    for (const WindowNumber& n : kWindowNumbers)
        if (n.key == key)
            return n.rule;
    throw "no such window number";
}

// The index of `key` (exact case) in kSettings, or kSettings.size().
constexpr std::size_t IndexOf(std::string_view key)
{
    std::size_t i = 0;
    while (i < kSettings.size() && kSettings[i].key != key)
        ++i;
    return i;
}

// The row of `key`, or null.
constexpr const Setting* Find(std::string_view key)
{
    const std::size_t i = IndexOf(key);
    return i < kSettings.size() ? &kSettings[i] : nullptr;
}

// The row of a key known to be in the table; a misspelt key fails to compile
// where it is used in a constant expression.
constexpr const Setting& Get(std::string_view key)
{
    const std::size_t i = IndexOf(key);
    if (i == kSettings.size())
        throw "no such setting";
    return kSettings[i];
}

// Why a value read or committed is not the one that was stored or proposed.
enum class Mend
{
    None,
    Absent,     // no value under the key: the first-run value
    WrongKind,  // a value of another kind: the first-run value
    OutOfRange, // held to the range, or the first-run value for a choice
};

struct SettingMend
{
    std::string key;
    Mend mend;
    bool operator==(const SettingMend&) const = default;
};

// The first-run value of `setting`, within its range.
Value FirstRunValue(const Setting& setting, const PreferencesEnvironment& environment);

// What the key's rule makes of `stored` (null when absent): a value of the
// key's kind within its range, and why it differs from what was stored. A
// number of either kind is taken for an integer or a real (a fraction is cut
// towards zero); a Boolean needs a Boolean and a string a string.
struct Reading
{
    Value value;
    Mend mend = Mend::None;
};
Reading Read(const Setting& setting, const PrefRef& stored, const PreferencesEnvironment& environment);

// `proposed` held to the key's range (as the loader holds it): what the
// Preferences window commits. A value of the wrong kind gives the first-run value.
Reading Validate(const Setting& setting, const Value& proposed, const PreferencesEnvironment& environment);

// The global of `setting` (its run-time flag for a key saved from one).
Value Current(const Setting& setting);
// Sets the global of `setting`; `value` must be of the key's kind.
void Store(const Setting& setting, const Value& value);
// Validates `proposed`, stores the result in the global and returns it.
Value Commit(const Setting& setting, const Value& proposed, const PreferencesEnvironment& environment);

// The value as the preferences domain stores it.
PrefRef ToPref(const Setting& setting, const Value& value);

// The count that a configurable filter runs with: the value stored under
// `key` in `prefs`, read by the key's rule (the first-run value when it is
// absent or no number, held to the key's range); 0 for a key that is no
// integer setting of the table.
std::int32_t ReadCount(const CFPreferencesMBS& prefs, std::string_view key);

} // namespace SettingsTable
