#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "app/TestHook.h"
#include "platform/Resources.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "prefs/core/GlobalsSettings.h"

#include <QWidget>

namespace {

// What the program kept for its whole run goes once the event loop has ended,
// in this order; the menu bar goes with the application object.
void ReleaseModuleState()
{
    Resources::ReleaseCachedDocuments();
    Globals::GlobalRegEx.reset();
    Globals::MainWDTextFont.clear();
    Globals::PageSetupSettings.clear();
    Globals::TextFilterMap.reset();
}

} // namespace

int main(int argc, char* argv[])
{
    // X11 first: it lets the program place windows where the user left them and
    // read the PRIMARY selection; Wayland still serves where it is all there is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");

    int exitCode = 0;
    {
        MainApp app(argc, argv);
        if (app.RefusedToStart())
            return app.exec();
        SetUpApplicationIdentity();
        // A failure here is reported, and the program quits when the report
        // closes.
        GuardedHandler("MainApp.Open", [&app] {
            app._Startup();
            // Every way out (the last window closing, the session ending,
            // SIGTERM) saves once through DoQuit.
            app.InstallQuitPaths();
            TestHook::Start(app);
            // The settings, and the last session's windows.
            app.Event_Open();
        });
        exitCode = app.exec();
    }
    ReleaseModuleState();
    return exitCode;
}
