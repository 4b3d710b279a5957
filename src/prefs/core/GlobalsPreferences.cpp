#include "prefs/core/GlobalsPreferences.h"

#include "errors/core/Guarded.h"
#include "platform/core/CFPreferencesMBS.h"

#include <algorithm>
#include <memory>

namespace Globals {

namespace {

using SettingsTable::Setting;

const std::string& App() { return CFPreferencesMBS::kCurrentApplication; }

// Set while a load waits for the last window of its session: the settings
// read after the session do not hold their stored values yet. A save
// meanwhile (a quit, or the Preferences window's close, while the windows
// come) leaves those keys as the domain holds them rather than writing the
// globals' blanks over the user's values.
bool g_restOfLoadAwaited = false;

void WriteSettings(CFPreferencesMBS& prefs, bool beforeSession)
{
    if (!beforeSession && g_restOfLoadAwaited)
        return;
    for (const Setting& s : SettingsTable::kSettings)
        if (s.beforeSession() == beforeSession)
            prefs.SetAppValue(std::string(s.key), SettingsTable::ToPref(s, SettingsTable::Current(s)), App());
}

void ReadSettings(const CFPreferencesMBS& prefs, const PreferencesEnvironment& env, bool beforeSession,
                  std::vector<SettingsTable::SettingMend>& mends)
{
    std::vector<const Setting*> rows;
    for (const Setting& s : SettingsTable::kSettings)
        if (s.beforeSession() == beforeSession)
            rows.push_back(&s);
    std::sort(rows.begin(), rows.end(), [](const Setting* a, const Setting* b) { return a->loadStep < b->loadStep; });
    for (const Setting* s : rows) {
        const std::string key(s->key);
        SettingsTable::Reading r = SettingsTable::Read(*s, prefs.CopyAppValue(key, App()), env);
        SettingsTable::Store(*s, r.value);
        if (r.mend != SettingsTable::Mend::None)
            mends.push_back({key, r.mend});
    }
}

} // namespace

PreferencesFileState ExaminePreferencesFile(const CFPreferencesMBS& prefs)
{
    // Before anything else is read or written: the files the settings file
    // names beside it are known from the file as read.
    SavedSession::Attach(prefs);
    PreferencesFileState state;
    state.firstRun = !prefs.DomainFileExisted(App());
    state.warning = prefs.DamageReport(App());
    return state;
}

void SetDefaultPreferences(const PreferencesEnvironment& environment, const PreferencesHooks& hooks)
{
    Guarded("Globals.SetDefaultPreferences", [&] {
        g_restOfLoadAwaited = false;
        for (const Setting& s : SettingsTable::kSettings)
            if (s.firstRun != SettingsTable::FirstRun::ModuleValue)
                SettingsTable::Store(s, SettingsTable::FirstRunValue(s, environment));
        PageSetupSettings.clear();
        if (StatWDOpened && hooks.ShowStatistics)
            hooks.ShowStatistics();
        isStatVisible = StatWDOpened;
    });
}

SaveResult SavePreferences(CFPreferencesMBS& prefs, const SavedSession& open)
{
    return Guarded("Globals.SavePreferences", [&] {
        SavedSession::Attach(prefs);
        WriteSettings(prefs, true);
        // One write with the texts' own files: the settings file written, or
        // none of the files this save made left.
        const SavedSession::WriteResult session = open.Write(prefs, NewSessionsOpenWindowWith, [&prefs] {
            WriteSettings(prefs, false);
            return prefs.AppSynchronize(App()) ? std::string() : prefs.LastError();
        });
        if (!session.ok)
            return SaveResult{false, session.error};
        SavedSession::RemoveKilledTextWrites(prefs);
        return SaveResult{true, {}};
    }, SaveResult{false, "The settings could not be saved."});
}

SaveResult SaveSettings(CFPreferencesMBS& prefs)
{
    return Guarded("Globals.SaveSettings", [&] {
        SavedSession::Attach(prefs);
        WriteSettings(prefs, true);
        WriteSettings(prefs, false);
        if (!prefs.AppSynchronize(App()))
            return SaveResult{false, prefs.LastError()};
        return SaveResult{true, {}};
    }, SaveResult{false, "The settings could not be saved."});
}

LoadReport LoadPreferences(const CFPreferencesMBS& prefs, const PreferencesEnvironment& environment,
                           const PreferencesHooks& hooks)
{
    return Guarded("Globals.LoadPreferences", [&] {
        SavedSession::Attach(prefs);
        auto report = std::make_shared<LoadReport>();
        ReadSettings(prefs, environment, true, report->mends);
        report->session = SavedSession::Read(prefs, NewSessionsOpenWindowWith, &report->mends);
        // The rest of the load, once the session's windows are all made; a
        // failure in it goes to whoever calls it.
        auto restored = [&prefs, environment, hooks, report] {
            ReadSettings(prefs, environment, false, report->mends);
            g_restOfLoadAwaited = false;
            if (StatWDOpened && hooks.ShowStatistics)
                hooks.ShowStatistics();
            isStatVisible = StatWDOpened;
            if (IconizeAtStartup && hooks.Iconize)
                hooks.Iconize();
        };
        if (hooks.RestoreSession) {
            g_restOfLoadAwaited = true;
            hooks.RestoreSession(report->session, restored);
        } else {
            restored();
        }
        return *report;
    }, LoadReport{{}, SavedSession{{SessionWindow{}}, {}, false, {}}});
}

} // namespace Globals
