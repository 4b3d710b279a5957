#include "app/AppIdentity.h"
#include "app/EntryPoints.h"
#include "app/MainApp.h"
#include "app/TestHook.h"
#include "platform/Resources.h"
#include "platform/core/HeapPolicy.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "prefs/core/GlobalsSettings.h"

#include <QWidget>

#include <iostream>
#include <string>
#include <vector>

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
    // SIGTERM, SIGINT and SIGHUP from the first moment: one that comes while
    // the start is slow or stuck waits for the event loop, which saves and
    // quits in order.
    MainApp::CatchQuitSignals();
    HeapPolicy::Apply();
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
        // What this start asks for; a second start hands it to the running
        // program and ends with its answer.
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i]);
        const CommandLine request = CommandLine::Parse(args, std::cin, &EntryPoints::RefuseFile);
        for (const std::string& message : request.messages)
            std::cerr << "sivlo: " << message << '\n';
        EntryPoints entryPoints(app);
        // This start's own request comes first in the inbox, before any call
        // that the bus brings once the name is the program's.
        entryPoints.TakeOwnRequest(request);
        // A bus that does not answer holds this a few seconds at most: the
        // program then starts without its name.
        if (entryPoints.Register() == DBusEntryPoints::Registration::AlreadyRunning) {
            // Only handing the request over: the signals end this process as
            // they end any.
            MainApp::ReleaseQuitSignals();
            std::vector<std::string> errors;
            const int status = DBusEntryPoints::SendToRunning(request, errors);
            for (const std::string& error : errors)
                std::cerr << "sivlo: " << error << '\n';
            return status;
        }
        // The last step of start-up: the tray icon.
        app.StartEventsListener = [&entryPoints] { entryPoints.Start(); };
        // A failure here is reported, and the program quits when the report
        // closes.
        GuardedHandler("MainApp.Open", [&app, &entryPoints] {
            app._Startup();
            // Every way out (the last window closing, the session ending,
            // SIGTERM) saves once through DoQuit.
            app.InstallQuitPaths();
            TestHook::Start(app, entryPoints);
            // The settings, and the last session's windows.
            app.Event_Open();
        });
        exitCode = app.exec();
    }
    ReleaseModuleState();
    return exitCode;
}
