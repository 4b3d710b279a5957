// The application's one quit (DoQuit) and every way to it: the last
// window closing, the desktop session ending, the end of the event loop and
// the signals that end a process.

#include "app/MainApp.h"

#include "app/SessionWindows.h"
#include "controls/AutoSaveCloser.h"
#include "controls/PlainMessage.h"
#include "document/MainWindow.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/Lifecycle.h"
#include "platform/X11Server.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <exception>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT (Ctrl+C in the terminal that started the program) and
// SIGHUP (the terminal or the session gone) reach the event loop through this
// pair: the handler only writes the signal's number as one byte, the read
// end's notifier runs the quit on the GUI thread. The handler also raises the
// lifecycle's request to end, which long work on that thread looks at to
// give way. The pair is made as the process starts, so that a signal that
// comes while the start is slow or stuck waits there for the event loop.
int g_signalPipe[2] = {-1, -1};
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGTERM";
    }
}

void OnSigterm(int signal)
{
    // The code the signal interrupted may be about to read errno, which a
    // write that fails (the socket full of signals not answered yet) sets.
    const int interrupted = errno;
    Lifecycle::RequestEnd();
    const char byte = static_cast<char>(signal);
    if (g_signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    }
    errno = interrupted;
}

} // namespace

void MainApp::InstallQuitPaths()
{
    lastCloseQuits_ = true;
    // The end of the desktop session saves and quits; nothing is asked there.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        GuardedHandler("MainApp.CommitData", [this] { DoQuit(QuitCause::Environment); });
    });
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        GuardedHandler("MainApp.AboutToQuit", [this] { DoQuit(QuitCause::Environment); });
        Lifecycle::Program().End();
    });
    // Whatever window closes last (the drop window among them).
    connect(this, &QGuiApplication::lastWindowClosed, this, [this] {
        GuardedHandler("MainApp.LastWindowClosed", [this] { DoQuit(QuitCause::User); });
    });
    // The X server going away (the desktop session ends, a remote display
    // drops) ends the process from inside Qt: the session is saved as it
    // ends.
    X11Server::WhenConnectionBreaks([this] { SaveAsTheDisplayGoes(); });
    CatchQuitSignals();
    if (g_signalPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { OnTerminationSignal(); });
    }
}

void MainApp::CatchQuitSignals()
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = OnSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
}

void MainApp::ReleaseQuitSignals()
{
    if (g_signalPipe[0] < 0)
        return;
    for (const int signal : kQuitSignals)
        std::signal(signal, SIG_DFL);
    // A signal that came meanwhile ends the process as it would have.
    ::fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    const bool came = ::read(g_signalPipe[0], &byte, 1) == 1;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
    Lifecycle::EndRequestTaken();
    if (came)
        ::raise(byte);
}

void MainApp::OnTerminationSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
    // Answered now: the work that gave way may run in full again.
    Lifecycle::EndRequestTaken();
    GuardedHandler("MainApp.Terminate", [this, byte] {
        qWarning("Sivlo: %s received, saving and quitting", SignalName(byte));
        DoQuit(QuitCause::Environment);
    });
}

bool MainApp::IsLastVisibleWindow(const QWidget* closing) const
{
    for (QWidget* w : topLevelWidgets()) {
        if (w == closing || !w->isVisible())
            continue;
        // The document windows and the drop window keep the program running.
        if (qobject_cast<MainWindow*>(w) || w->inherits("IconizeWD"))
            return false;
    }
    return true;
}

bool MainApp::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the last visible window quits in order: the session is saved
    // while the window is still there, so it comes back at the next start.
    if (event->type() == QEvent::Close && lastCloseQuits_ && !IsQuitting()) {
        auto* window = qobject_cast<MainWindow*>(watched);
        if (window && window->isVisible() && IsLastVisibleWindow(window)) {
            const bool quitting = GuardedHandler("MainApp.LastWindowClose",
                                                 [this] { return DoQuit(QuitCause::User); }, false);
            if (!quitting) {
                event->ignore();
                return true;
            }
        }
    }
    return GuardedApplication::eventFilter(watched, event);
}

void MainApp::ForgetQuitSignals()
{
    if (g_signalPipe[0] < 0)
        return;
    for (const int signal : kQuitSignals)
        std::signal(signal, SIG_DFL);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

bool MainApp::IsQuitting() const
{
    return Lifecycle::Program().QuitBegun();
}

bool MainApp::QuitGoesAhead() const
{
    return Lifecycle::Program().QuitGoesAhead();
}

Globals::SaveResult MainApp::SaveForQuit()
{
    // An open Preferences window commits first, so that its values are the
    // ones saved; the save comes before any window closes, so the session
    // holds every open window.
    if (CommitOpenPreferences)
        CommitOpenPreferences();
    // One quit, one write of the settings file: the quick-replace fields
    // store their values now, in the order their windows close (the last
    // one's stay, as ever), and those closes write nothing while a quit has
    // begun.
    for (const QPointer<MainWindow>& window : vettoreFinestre) {
        if (window)
            AutoSaveCloser::Store(window);
    }
    return SaveAtQuit();
}

Globals::SaveResult MainApp::SaveAtQuit()
{
    ++quitSaves_;
    const QScopedValueRollback saving(savingAtQuit_, true);
    CFPreferencesMBS& prefs = prefSV ? *prefSV : CFPreferencesMBS::Shared();
    try {
        return Globals::SavePreferences(prefs, SessionWindows::Collect(*this));
    } catch (const std::exception& error) {
        // Memory running out on the save's way (the guard names it "Out of
        // memory"), or another failure: the save failed, and the user hears
        // of it as of any other failed save.
        return {false, error.what()};
    }
}

bool MainApp::DoQuit(QuitCause cause)
{
    Lifecycle& life = Lifecycle::Program();
    if (!life.BeginQuit()) {
        // The desktop ends the program while the user is asked what to do
        // about a save that failed: its word is final. The quit goes ahead,
        // the question closes, and the quit that asked it goes on to the end.
        if (cause == QuitCause::Environment && life.Now() == Lifecycle::State::Asking) {
            life.GoAhead();
            if (quitQuestion_)
                quitQuestion_->reject();
        }
        return true;
    }
    // Nobody is asked when the desktop ends the program.
    bool desktopEnds = cause == QuitCause::Environment;
    try {
        Globals::SaveResult saved = SaveForQuit();
        if (!saved && !desktopEnds) {
            const bool quitAnyway = AskUserToQuitWithoutSaving(Utf8ToQString(saved.error));
            if (life.QuitGoesAhead()) {
                // The session ended while the user was asked: whatever can
                // be saved now is (the disk may have room again).
                desktopEnds = true;
                saved = SaveAtQuit();
            } else if (!quitAnyway) {
                life.AbandonQuit();
                return false;
            }
        }
        if (!saved && desktopEnds) {
            // Nobody is there to ask: the desktop is ending the program.
            qWarning("Sivlo: the settings and the session could not be saved at quit: %s", saved.error.c_str());
        }
        // From here the quit goes ahead: every part hears it now (the calls
        // still waiting are refused, a restore stops), before any window
        // closes.
        life.GoAhead();
        if (Globals::isStatVisible && CloseStatisticsWindow)
            CloseStatisticsWindow();
        const std::vector<QPointer<MainWindow>> windows = vettoreFinestre;
        for (const QPointer<MainWindow>& window : windows) {
            if (window)
                window->close();
        }
        CloseSecondaryWindows();
        GuardedApplication::QuitApplication(0);
        return true;
    } catch (...) {
        if (desktopEnds || life.QuitGoesAhead()) {
            // The desktop is ending the program: it ends, whatever failed.
            qWarning("Sivlo: the quit failed on its way; the program ends all the same");
            life.GoAhead();
            GuardedApplication::QuitApplication(0);
            return true;
        }
        // A quit that failed on its way leaves the program running; the next
        // quit starts again from the beginning.
        life.AbandonQuit();
        qWarning("Sivlo: the quit failed on its way and was abandoned");
        return false;
    }
}

bool MainApp::AskUserToQuitWithoutSaving(const QString& error)
{
    if (AskQuitWithoutSaving)
        return AskQuitWithoutSaving(error);
    QMessageBox box(QMessageBox::Warning, applicationDisplayName(),
                    tr("Your settings and open windows could not be saved."), QMessageBox::NoButton,
                    ModalParent(activeWindow()));
    box.setInformativeText(error);
    QPushButton* quit = box.addButton(tr("Quit Without Saving"), QMessageBox::DestructiveRole);
    box.addButton(tr("Don't Quit"), QMessageBox::RejectRole);
    quitQuestion_ = &box;
    box.exec();
    return box.clickedButton() == quit;
}

bool MainApp::_MenuFileQuit_Action()
{
    return GuardedHandler("MainApp.MenuFileQuit", [this] {
        DoQuit();
        return true;
    }, false);
}
