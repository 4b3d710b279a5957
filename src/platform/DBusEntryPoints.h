#pragma once

#include "platform/core/CommandLine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>


// The ways into the running program from outside, over the user's session
// bus. The program owns the name "com.korvia.Sivlo" and serves, at
// "/com/korvia/Sivlo":
//
// - org.freedesktop.Application (Activate, Open, ActivateAction), so that the
//   desktop file can be D-Bus activatable and its actions reach the program;
// - com.korvia.Sivlo: cleanSelectionService(s) -> s,
//   newWindowWithSelectionService(s) -> b, placeText(s) -> b,
//   placeTextBytes(ay) -> b, reopen(), serviceCopy() -> s,
//   servicePaste(s) -> b, serviceGetTypes() -> as.
//
// Only callers running as the same user are served: the bus is asked once
// per caller, without waiting, and the caller's calls wait for the answer.
// Texts are taken up to kMaxTextBytes of UTF-8; a larger one is refused.
// A D-Bus string cannot hold a NUL character: placeTextBytes carries a text
// that has one (as UTF-8 bytes), and a text that would lose one on its way
// out is refused. Paths must be readable regular files the program opens; a
// refused path or request is answered with a D-Bus error and changes nothing.
// The work itself is done by the handlers the application binds; an unbound
// handler answers with an error.
//
// A second start of the program finds the name taken and hands its command
// line to the running instance (SendToRunning), then exits.
class DBusEntryPoints : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "com.korvia.Sivlo";
    static constexpr const char* kObjectPath = "/com/korvia/Sivlo";
    static constexpr const char* kInterface = "com.korvia.Sivlo";
    static constexpr const char* kApplicationInterface = "org.freedesktop.Application";
    // The desktop file's actions, as ActivateAction names them.
    static constexpr const char* kActionNewWindow = "new-window";
    static constexpr const char* kActionCleanClipboard = "clean-clipboard-text";
    static constexpr const char* kActionCollectSelection = "collect-selected-text";
    // The largest text a call carries, in bytes of UTF-8 (64 MiB, also the
    // bus's own limit on a byte array). The bus carries a text of tens of MB
    // slowly (tens of seconds); a larger text is better opened as a file.
    static constexpr std::size_t kMaxTextBytes = std::size_t(64) << 20;

    struct Handlers
    {
        // Each file (a readable regular file) in a new document window. Run
        // once the caller has its answer, so that a question or an alert
        // about a file never keeps the caller waiting.
        std::function<void(const std::vector<std::string>& paths)> openFiles;
        // Why the program does not open a readable regular file (a file of
        // another type); nullopt when it does. Unbound: every such file opens.
        std::function<std::optional<std::string>(const std::string& path)> refuseFile;
        // The text-carrying event; False when no window took the text.
        std::function<bool(const std::string& text)> placeText;
        std::function<bool(const std::string& text)> newWindowWithText;
        // "Fix all" on the text; nullopt when it failed.
        std::function<std::optional<std::string>(const std::string& text)> cleanText;
        std::function<void()> reopen;
        // Activate, except the one that started the program through the bus
        // (the launcher's start is the program's own opening, not a reopen).
        std::function<void()> activate;
        // One of the kAction names; False for a name the program does not know.
        std::function<bool(const QString& action)> activateAction;
        // The active window's selection; nullopt when no window is open.
        std::function<std::optional<std::string>()> serviceCopy;
        std::function<bool(const std::string& text)> servicePaste;
        std::function<std::vector<std::string>()> serviceGetTypes;
    };

    enum class Registration
    {
        Registered,     // this process is the program's one instance
        AlreadyRunning, // another instance owns the name: hand it the command line
        NoBus,          // no session bus: run on without the entry points
    };

    explicit DBusEntryPoints(Handlers handlers, QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~DBusEntryPoints() override;

    // Serves the object, then asks for the name (not queued, not replaceable).
    Registration Register();

    // Carries out a command line in this process, as the running instance does
    // for one handed over: the first instance's own arguments.
    void HandleLocally(const CommandLine& request);

    // Hands `request` to the instance that owns the name. Returns the exit
    // status for the process: 0 when the instance took it. Reasons go to
    // `errors` (one line each). Local events are processed while waiting, so
    // that an instance in this same process can answer.
    static int SendToRunning(const CommandLine& request, std::vector<std::string>& errors,
                             QDBusConnection bus = QDBusConnection::sessionBus());

    // QDBusVirtualObject
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    // Asks the bus which user runs `sender`; its waiting calls are served or
    // refused when the answer comes.
    void LookUpCaller(const QString& sender);
    void CallerKnown(const QString& sender, bool ownUser, const QString& failure);
    void Serve(const QDBusMessage& message);
    bool handleApplication(const QDBusMessage& message, bool startingCall);
    bool handleSivlo(const QDBusMessage& message);

    Handlers handlers_;
    QDBusConnection bus_;
    bool objectRegistered_ = false;
    // The bus started this process for a call (the launcher of a desktop
    // that activates programs on the bus calls Activate): until the first
    // call is served.
    bool startedForACall_ = false;
    // Whether each caller (by its unique name, never reused on a bus) runs
    // as this user, and the calls of the callers still being looked up.
    std::map<QString, bool> callers_;
    std::map<QString, std::vector<QDBusMessage>> waiting_;
};
