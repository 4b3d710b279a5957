// Check for Updates: the update bridge runs no check on this platform, where
// the system's package manager keeps the program up to date.

#include "app/MainApp.h"

#include "app/core/SparkleModule.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "prefs/core/GlobalsSettings.h"
#include "prefs/core/SettingsTable.h"
#include "texts/Locales.h"


bool MainApp::_MenuFileCheckUpdates_Action()
{
    return GuardedHandler("MainApp.MenuFileCheckUpdates", [this] {
        if (SparkleModule::Sparkle::CheckForUpdates(true)) {
            // Only a check that really ran is recorded.
            Globals::LastUpdateCheck = PreferencesEnvironment{}.CurrentTime();
            return true;
        }
        const QString message = Utf8ToQString(Locales::kUpdatesFromPackageManagerMESSAGE());
        const QString explanation = Utf8ToQString(Locales::kUpdatesFromPackageManagerEXPLANATION());
        if (ShowUpdatesAlert)
            ShowUpdatesAlert(message, explanation);
        else
            showMessageBox(message, explanation, 0, QString());
        return true;
    }, false);
}
