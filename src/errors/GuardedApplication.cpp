#include "errors/GuardedApplication.h"

#include "errors/core/ErrorException.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/ShowError.h"

#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace
{
ExceptionHandler::QuitHandler previousQuitHandler;
} // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    previousQuitHandler = ExceptionHandler::SetQuitHandler(&GuardedApplication::QuitApplication);
}

GuardedApplication::~GuardedApplication()
{
    ExceptionHandler::SetQuitHandler(std::move(previousQuitHandler));
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    std::exception_ptr escaped;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        escaped = std::current_exception();
    }
    // Outside the catch block: the report window runs its own event loop.
    RouteUnhandled(escaped);
    return true;
}

bool GuardedApplication::UnhandledException(std::exception_ptr exception)
{
    return DefaultUnhandledException(std::move(exception));
}

void GuardedApplication::RouteUnhandled(std::exception_ptr exception)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QTimer::singleShot(0, app, [exception] { RouteUnhandled(exception); });
        return;
    }
    if (auto* guarded = qobject_cast<GuardedApplication*>(app))
        guarded->UnhandledException(std::move(exception));
    else
        DefaultUnhandledException(std::move(exception));
}

bool GuardedApplication::DefaultUnhandledException(std::exception_ptr exception)
{
    std::exception_ptr error = exception;
    bool isError = false;
    try {
        if (exception)
            std::rethrow_exception(exception);
    } catch (const ErrorException&) {
        isError = true;
    } catch (...) {
    }
    if (!isError) {
        try {
            ExceptionHandler::HandleException(exception, true, "Backtrace not available");
            return true; // ignored or absorbed: no report
        } catch (...) {
            error = std::current_exception();
        }
    }

    // The error object lives as long as `error` holds it.
    ErrorException* report = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (ErrorException& converted) {
        report = &converted;
    } catch (...) {
    }
    if (report) {
        ShowError(*report);
    } else {
        // Not even the error could be made (memory exhausted): say so and
        // end in order all the same.
        std::fputs("Sivlo: an unexpected error occurred and could not be reported.\n", stderr);
        ExceptionHandler::HandlePostException();
    }
    return true;
}

void GuardedApplication::QuitApplication(int exitCode)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::exit(exitCode);
    }
    QCoreApplication::exit(exitCode);
    // exit() ends only loops that are running; the queued call also ends the
    // main loop when the error came before it started.
    QTimer::singleShot(0, app, [exitCode] { QCoreApplication::exit(exitCode); });
}
