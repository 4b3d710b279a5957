#include "app/AppIdentity.h"
#include "app/EntryPoints.h"
#include "app/MainApp.h"
#include "app/TestHook.h"
#include "platform/BusConnection.h"
#include "platform/DisplayProbe.h"
#include "platform/OnScreen.h"
#include "platform/Resources.h"
#include "platform/RunningInstance.h"
#include "platform/core/HeapPolicy.h"
#include "engine/Globals.h"
#include "errors/GuardedHandler.h"
#include "prefs/core/GlobalsSettings.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The status of a start that finds neither a display to show windows on nor
// a running program to hand its request to.
constexpr int kNoDisplay = 3;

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

// This start's request, read once the application object is made (the first
// start's QApplication takes Qt's own options, -display and the like, from
// the arguments); what was refused is said on standard error.
CommandLine ReadRequest(int argc, char* argv[])
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    CommandLine request = CommandLine::Parse(args, std::cin, &EntryPoints::RefuseFile);
    for (const std::string& message : request.messages)
        std::cerr << "sivlo: " << message << '\n';
    return request;
}

// Hands `request` to the running program; the status is its answer's.
int HandOver(const CommandLine& request)
{
    // Only handing the request over: the signals end this process as they
    // end any.
    MainApp::ReleaseQuitSignals();
    std::vector<std::string> errors;
    const int status = DBusEntryPoints::SendToRunning(request, errors);
    for (const std::string& error : errors)
        std::cerr << "sivlo: " << error << '\n';
    return status;
}

// A start while the program runs: no display is needed to hand a request
// over, so that one from a terminal without a display (a text console, ssh)
// reaches the program on the desktop.
int SecondStart(int argc, char* argv[])
{
    // Ctrl+C ends it also while it reads its standard input.
    MainApp::ReleaseQuitSignals();
    QCoreApplication app(argc, argv);
    const int status = HandOver(ReadRequest(argc, argv));
    // Qt's bus thread can still be handed a late answer (a ping, or the
    // request's own answer after this start gave up on a stopped program)
    // while the process ends: once the library's types are gone, Qt writes
    // "Trying to construct an instance of an invalid type" on standard error.
    // A second start has nothing to tidy, so it ends here.
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
}

} // namespace

int main(int argc, char* argv[])
{
    // SIGTERM, SIGINT and SIGHUP from the first moment: one that comes while
    // the start is slow or stuck waits for the event loop, which saves and
    // quits in order.
    MainApp::CatchQuitSignals();
    HeapPolicy::Apply();
    // Settled before anything that needs a display is made. A bus that does
    // not answer holds this a few seconds at most.
    const RunningInstance::Answer running = RunningInstance::Ask(
        BusConnection::SessionBusAddress(), DBusEntryPoints::kServiceName, BusGate::kRegisterPatienceMs);
    if (running == RunningInstance::Answer::Running)
        return SecondStart(argc, argv);
    // X11 first: it lets the program place windows where the user left them and
    // read the PRIMARY selection; Wayland still serves where it is all there is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    // Nothing to show the windows on, and nobody to take the request: said
    // plainly, where Qt would abort with advice to reinstall.
    if (!DisplayProbe::Reachable(argc, argv)) {
        std::cerr << "sivlo: no display to show Sivlo on (DISPLAY and WAYLAND_DISPLAY lead to none that answers), "
                     "and no running Sivlo to hand the request to\n";
        return kNoDisplay;
    }

    int exitCode = 0;
    {
        MainApp app(argc, argv);
        // Every window, also the first box, whole on the screen it opens on.
        HoldWindowsOnScreen(app);
        if (app.RefusedToStart())
            return app.exec();
        SetUpApplicationIdentity();
        const CommandLine request = ReadRequest(argc, argv);
        // A refused text or action was all this start asked for: it ends
        // here, before any window.
        if (request.endsStart)
            return 2;
        EntryPoints entryPoints(app);
        // This start's own request comes first in the inbox, before any call
        // that the bus brings once the name is the program's.
        entryPoints.TakeOwnRequest(request);
        // The bus that did not answer the question above is not waited for
        // again: the program starts without its name, and takes it once the
        // bus answers.
        const int patience = running == RunningInstance::Answer::NoAnswer ? 0 : BusGate::kRegisterPatienceMs;
        // Another start may have become the program since the question.
        if (entryPoints.Register(patience) == DBusEntryPoints::Registration::AlreadyRunning)
            return HandOver(request);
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
