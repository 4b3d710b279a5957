#include "app/AppIdentity.h"
#include "app/MainApp.h"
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
        SetUpApplicationIdentity();
        // A failure here is reported, and the program quits when the report
        // closes.
        GuardedHandler("MainApp.Open", [&app] {
            app._Startup();
            // Closing the last document window quits in order, once.
            QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&app] { app.DoQuit(); });
            // The settings store opens the last session's windows; until it
            // does, the program starts with one empty document window.
            app.CreateNewDocument();
        });
        exitCode = app.exec();
    }
    ReleaseModuleState();
    return exitCode;
}
