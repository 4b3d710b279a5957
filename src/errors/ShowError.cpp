#include "errors/ShowError.h"

#include "errors/core/ErrorException.h"
#include "errors/core/ErrorReport.h"
#include "errors/ErrorWD.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/QtTextConversion.h"

#include <QApplication>
#include <QSysInfo>
#include <QThread>

#include <chrono>

namespace
{
// Set while a report window is open. A second error meanwhile (a failing
// repaint behind the window, say) goes to the logs instead of stacking
// report windows; the quit after the first report ends the program anyway.
bool reportShowing = false;

class ReportShowing
{
public:
    ReportShowing() { reportShowing = true; }
    ~ReportShowing() { reportShowing = false; }
    ReportShowing(const ReportShowing&) = delete;
    ReportShowing& operator=(const ReportShowing&) = delete;
};

std::string OSVersionText()
{
    return QStringToUtf8(QStringLiteral("%1, kernel %2").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion()));
}

std::string BuildReport(const ErrorException& error)
{
    const QString name = QCoreApplication::instance() ? QGuiApplication::applicationDisplayName() : QString();
    const QString version = QCoreApplication::applicationVersion();
    ErrorReport::SystemFigures system;
    system.osVersion = OSVersionText();
    const ErrorReport::MemoryFigures memory = ErrorReport::ReadMemInfo();
    system.physicalRAM = memory.totalBytes;
    system.availableRAM = memory.availableBytes;
    return ErrorReport::Build(name.isEmpty() ? "Sivlo" : QStringToUtf8(name),
                              version.isEmpty() ? SIVLO_SHORT_VERSION : QStringToUtf8(version),
                              std::chrono::system_clock::now(), system, error.Message(), error.History());
}

// Windows can be made only by a widget application, on its own thread.
bool CanShowWindows()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void ShowError(const ErrorException& error)
{
    std::string report;
    try {
        report = BuildReport(error);
    } catch (...) {
        // The figures around the error could not be gathered; what matters
        // is the error itself.
        try {
            report = "Error message: " + error.Message() + "\r\rError backtrace:\r" + error.History();
        } catch (...) {
        }
    }

    if (reportShowing) {
        try {
            ErrorWD::hooks().writeFallback(report);
        } catch (...) {
        }
        return;
    }

    bool shown = false;
    try {
        if (CanShowWindows()) {
            ReportShowing showing;
            ErrorWD window(error.Message(), report);
            ErrorWD::hooks().showModal(window);
            shown = true;
        }
    } catch (...) {
    }
    if (!shown) {
        // Nobody saw the report: leave it where it can still be found.
        try {
            ErrorWD::hooks().writeFallback(report);
        } catch (...) {
        }
    }

    try {
        ExceptionHandler::HandlePostException();
    } catch (...) {
    }
}
