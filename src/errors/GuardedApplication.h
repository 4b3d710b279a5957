#pragma once

#include <QApplication>

#include <exception>

// The application class that stops every exception at the event loop: one
// that leaves an event handler is caught in notify() and handed to the
// last-resort handler, UnhandledException, and never crosses Qt's own code.
// It also makes ExceptionHandler.HandlePostException leave the event loop in
// order (exit code 0) instead of ending the process at once; the program's
// own application object puts its one quit (MainApp::DoQuit, which saves the
// session) in that place.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int& argc, char** argv);
    ~GuardedApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // The last-resort handler; returns true. An ErrorException shows its
    // report; anything else goes to the guard with the location "Backtrace not
    // available", and the ErrorException that the guard makes of a known kind
    // shows its report as well. What the guard ignores or absorbs ends here
    // without a report.
    virtual bool UnhandledException(std::exception_ptr exception);

    // Hands `exception` to the running GuardedApplication's handler (or the
    // same routing when the application is a plain QApplication), on the GUI
    // thread: from another thread it is queued there.
    static void RouteUnhandled(std::exception_ptr exception);

    // The routing of UnhandledException, for any application object.
    static bool DefaultUnhandledException(std::exception_ptr exception);

    // Leaves every running event loop with `exitCode`; before the main loop
    // runs, it ends it as soon as it starts.
    static void QuitApplication(int exitCode);
};
