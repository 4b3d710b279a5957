/*
 * Turns stored preference values into typed settings and back, with the rows of kSettings deciding
 * how. Read and Validate share the same helpers: a number of the right kind goes through
 * HoldInteger or HoldReal to Held, and the first-run value stands in where a value is absent, of
 * the wrong kind or out of range for a choice. Commit chains Validate and Store, so what reaches
 * the global already has the row's kind and range. Current and ToPref serve the opposite
 * direction, from global to stored value.
 */
#include "prefs/core/SettingsTable.h"

#include "engine/strings/StringMethods.h"
#include "platform/core/CFPreferencesMBS.h"

#include <algorithm>
#include <chrono>
#include <cmath>

double PreferencesEnvironment::CurrentTime() const
{
    // A clock supplied by the caller wins, which lets a test fix the time.
    if (Now)
        return Now();
    // Dates in the settings count from 1904.
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    return StringMethods::kSecondsFrom1904To1970 + std::chrono::duration<double>(sinceUnix).count();
}

namespace SettingsTable {

namespace {

// Saturates instead of wrapping, so a sum beyond 32 bits ends at the nearest limit and keeps its
// sign.
std::int32_t ToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kAnyMin, kAnyMax));
}

// The first-run value as it comes, before the range is applied.
Value RawFirstRunValue(const Setting& s, const PreferencesEnvironment& env)
{
    const ScreenArea& screen = env.MainScreenAvailable;
    switch (s.firstRun) {
    case FirstRun::Fixed:
    case FirstRun::ModuleValue:
        if (s.kind() == Kind::Boolean)
            return s.fixed != 0;
        if (s.kind() == Kind::Real)
            return static_cast<double>(s.fixed);
        return s.fixed;
    case FirstRun::ThemeFont: return env.ThemeSystemFont;
    case FirstRun::ThemeFontSize: return env.ThemeSystemFontSize;
    // Widening `left` to 64 bits first keeps the sum from overflowing for extreme screen values. A
    // screen at left 0 that is 1920 wide gives 1720.
    case FirstRun::ScreenRight: return ToInt32(std::int64_t{screen.left} + screen.width - 200);
    case FirstRun::ScreenBottom: return ToInt32(std::int64_t{screen.top} + screen.height - 60);
    }
    return s.fixed;
}

// A number of the key's kind, as wide as it was read, held to the key's
// range by the key's rule.
Reading HoldInteger(const Setting& s, std::int64_t v, const PreferencesEnvironment& env)
{
    // The value is compared while still 64 bits wide: 4294967301 counts as out of range, where
    // narrowing it first would have turned it into a plausible 5. With the rows' rules, 250 for
    // MainWDShiftSpaces becomes 100, while 9 for DateFormat becomes its first-run 2.
    const std::int64_t held = Held(v, s.rule(), std::get<std::int32_t>(FirstRunValue(s, env)));
    // Every integer range lies within 32 bits (kIntegerRangesFit).
    return {static_cast<std::int32_t>(held), held == v ? Mend::None : Mend::OutOfRange};
}

Reading HoldReal(const Setting& s, double v, const PreferencesEnvironment& env)
{
    const double held = Held(v, s.rule(), std::get<double>(FirstRunValue(s, env)));
    // A NaN equals nothing, itself included, so it is reported as OutOfRange like other replaced
    // values.
    return {held, held == v ? Mend::None : Mend::OutOfRange};
}

// An integer from a stored number of either kind (a fraction cut towards
// zero); nullopt for anything else, a Boolean included.
std::optional<std::int64_t> StoredInteger(const PrefValue& v)
{
    if (!v.isNumber())
        return std::nullopt;
    return v.toInteger();
}

} // namespace

std::int64_t Held(std::int64_t stored, const NumberRule& rule, std::int64_t fallback)
{
    if (stored >= rule.min && stored <= rule.max)
        return stored;
    if (rule.outOfRange == OutOfRange::ToFirstRun)
        return fallback;
    return std::clamp(stored, rule.min, rule.max);
}

double Held(double stored, const NumberRule& rule, double fallback)
{
    const auto min = static_cast<double>(rule.min);
    const auto max = static_cast<double>(rule.max);
    if (stored >= min && stored <= max)
        return stored;
    // NaN fails both comparisons above and would pass through std::clamp unchanged, so it takes
    // the fallback even under a Clamp rule.
    if (rule.outOfRange == OutOfRange::ToFirstRun || std::isnan(stored))
        return fallback;
    return std::clamp(stored, min, max);
}

Value FirstRunValue(const Setting& s, const PreferencesEnvironment& env)
{
    Value raw = RawFirstRunValue(s, env);
    // The first-run value is clamped whatever the row's outOfRange says, because it is itself the
    // fallback of that rule. A theme font size left at 0, for example, becomes 1, the minimum of
    // MainWDTextSize.
    if (s.kind() == Kind::Integer)
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::get<std::int32_t>(raw), s.min, s.max));
    if (s.kind() == Kind::Real) {
        const double v = std::get<double>(raw);
        return std::isnan(v) ? 0.0 : std::clamp(v, static_cast<double>(s.min), static_cast<double>(s.max));
    }
    return raw;
}

Reading Read(const Setting& s, const PrefRef& stored, const PreferencesEnvironment& env)
{
    if (!stored)
        return {FirstRunValue(s, env), Mend::Absent};
    const Reading wrongKind{FirstRunValue(s, env), Mend::WrongKind};
    switch (s.kind()) {
    case Kind::Integer: {
        const std::optional<std::int64_t> n = StoredInteger(*stored);
        if (!n)
            return wrongKind;
        return HoldInteger(s, *n, env);
    }
    case Kind::Real: {
        if (!stored->isNumber())
            return wrongKind;
        return HoldReal(s, *stored->toReal(), env);
    }
    case Kind::Boolean:
        if (stored->kind() != PrefValue::Kind::Boolean)
            return wrongKind;
        // Kinds are not converted here: a stored number 1 is WrongKind for a Boolean setting.
        return {stored->booleanValue(), Mend::None};
    case Kind::String:
        if (!stored->isString())
            return wrongKind;
        return {stored->stringValue(), Mend::None};
    }
    return wrongKind;
}

Reading Validate(const Setting& s, const Value& proposed, const PreferencesEnvironment& env)
{
    // The indices can be compared because Global and Value list their alternatives in the same
    // order. This check must come before the std::get calls below, which throw on another
    // alternative.
    if (proposed.index() != s.global.index())
        return {FirstRunValue(s, env), Mend::WrongKind};
    if (s.kind() == Kind::Integer)
        return HoldInteger(s, std::get<std::int32_t>(proposed), env);
    if (s.kind() == Kind::Real)
        return HoldReal(s, std::get<double>(proposed), env);
    return {proposed, Mend::None};
}

Value Current(const Setting& s)
{
    // For such a row Current and Store are not symmetric: Store sets the global, while this reads
    // the flag.
    if (s.savedFrom)
        return *s.savedFrom;
    return std::visit([](auto* global) -> Value { return *global; }, s.global);
}

void Store(const Setting& s, const Value& value)
{
    std::visit(
        [&](auto* global) {
            using T = std::remove_pointer_t<decltype(global)>;
            *global = std::get<T>(value);
        },
        s.global);
}

// Returns the value actually stored, which can differ from `proposed`; the reason for the
// difference is dropped, so a caller that needs it has to use Validate.
Value Commit(const Setting& s, const Value& proposed, const PreferencesEnvironment& env)
{
    Reading r = Validate(s, proposed, env);
    Store(s, r.value);
    return r.value;
}

PrefRef ToPref(const Setting& s, const Value& value)
{
    switch (s.kind()) {
    case Kind::Integer: return PrefValue::MakeInteger(std::get<std::int32_t>(value));
    case Kind::Real: return PrefValue::MakeReal(std::get<double>(value));
    case Kind::Boolean: return PrefValue::MakeBoolean(std::get<bool>(value));
    case Kind::String: return PrefValue::MakeString(std::get<std::string>(value));
    }
    return nullptr;
}

std::int32_t ReadCount(const CFPreferencesMBS& prefs, std::string_view key)
{
    const Setting* s = Find(key);
    if (!s || s->kind() != Kind::Integer)
        return 0;
    const PrefRef stored = prefs.CopyAppValue(std::string(key), CFPreferencesMBS::kCurrentApplication);
    // An empty environment is enough for rows with a Fixed first-run value: an absent
    // MainWDShiftSpaces still gives 4.
    return std::get<std::int32_t>(Read(*s, stored, PreferencesEnvironment{}).value);
}

} // namespace SettingsTable
