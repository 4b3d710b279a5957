#pragma once

#include <QObject>

// The program's one state from its start to its end, and the one signal that
// tells every part of a change. Nothing else keeps the state of a quit or
// looks at the clock to learn that the state changed: the parts that act on
// a quit (the inbox, the restore of the session, the files handed over, the
// web-address openers, the application's own quit) connect to Changed or ask
// Now.
//
// The error guard keeps a flag of its own, ExceptionHandler::quitRequested:
// not a state of the program, but whether the error it handled last ends
// the program (the error report's button then reads Quit). The quit that
// follows the report runs through MainApp::DoQuit and this lifecycle, as
// every other quit does.
//
// One thing comes from where no signal of Qt's can be sent: a request to
// end the program (SIGTERM, SIGINT, SIGHUP), which a signal handler raises
// here before the GUI thread can run the quit. Work that holds the GUI
// thread for long (the layout of a line of megabytes, the start's wait for
// the session bus) cannot hear Changed until it returns: it asks
// EndRequested between its steps and cuts itself short, so that the quit
// follows within moments. That is the one question asked of the lifecycle
// rather than told by it.
//
//   Starting  the start runs: the settings are read and the last session's
//             windows made, one a turn. Requests from outside that reach the
//             windows wait.
//   Running   the start is over: everything is served.
//   Asking    a quit has begun: the session is being saved, and when the save
//             failed at the user's quit the user is asked whether to quit
//             without saving. Nothing new reaches the windows meanwhile.
//   Quitting  the quit goes ahead: the windows close, the requests still
//             waiting are refused, the event loop ends.
//   Ended     the event loop has ended.
//
// Starting -> Running at the end of the start. Starting or Running -> Asking
// when a quit begins; Asking -> Quitting when it goes ahead, or back to the
// state it came from when it is abandoned ("Don't Quit", or the user's quit
// failing on its way): a quit abandoned during the start lets the start go
// on. Quitting -> Ended when the event loop ends. There is no way back from
// Quitting.
//
// The GUI thread's object: it is read and changed there only (the request
// to end apart).
class Lifecycle : public QObject
{
    Q_OBJECT

public:
    enum class State { Starting, Running, Asking, Quitting, Ended };
    Q_ENUM(State)

    // The program's one lifecycle.
    static Lifecycle& Program();

    State Now() const { return state_; }
    bool IsStarting() const { return state_ == State::Starting; }
    bool IsRunning() const { return state_ == State::Running; }
    // A quit has begun (Asking, Quitting or Ended): a window closed now is
    // closed by the quit, and writes nothing of its own.
    bool QuitBegun() const { return state_ >= State::Asking; }
    // The quit has gone past its save and its question (Quitting or Ended).
    bool QuitGoesAhead() const { return state_ >= State::Quitting; }

    // The start is over. During a quit's question the start counts as over
    // once the question is answered "Don't Quit".
    void Started();
    // A quit begins; false when one has already begun.
    bool BeginQuit();
    // The quit is abandoned: back to the state it began in.
    void AbandonQuit();
    // The quit goes ahead.
    void GoAhead();
    // The event loop has ended.
    void End();

    // A request to end the program has come (a signal) and the GUI thread
    // has not taken it yet. Safe in a signal handler and from any thread.
    static void RequestEnd() noexcept;
    static bool EndRequested() noexcept;
    // The GUI thread has taken the request: its quit runs now, and the work
    // that gave way may run in full again.
    static void EndRequestTaken() noexcept;

signals:
    // Emitted after every change, on the GUI thread.
    void Changed(Lifecycle::State now, Lifecycle::State before);

private:
    Lifecycle() = default;
    void MoveTo(State next);

    State state_ = State::Starting;
    // Where an abandoned quit returns.
    State beforeQuit_ = State::Starting;
};
