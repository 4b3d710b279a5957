#pragma once

#include "platform/BusGate.h"
#include "platform/core/CommandLine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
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
// Which calls are taken in, and how large their answers may be is the
// gate's (BusGate: sizes, counts, callers, answer sizes, the connection and
// the name); when they are served is the program's inbox's (Inbox: order,
// bound, the program's state). Here is the table of what each method does,
// and which of them reach the document windows.
// A D-Bus string cannot hold a NUL character: placeTextBytes carries a text
// that has one (as UTF-8 bytes), and a text that would lose one on its way
// out is refused. Paths must be readable regular files the program opens; a
// refused path or request is answered with a D-Bus error and changes nothing.
// The work itself is done by the handlers the application binds; an unbound
// handler answers with an error.
//
// A second start of the program finds the name taken and hands its command
// line to the running instance (SendToRunning), then exits once it is
// answered, or once the running instance shows no sign of life.
class DBusEntryPoints : public QObject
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
    static constexpr std::size_t kMaxTextBytes = BusGate::kMaxTextBytes;
    // The refused files an Open's answer names; the others are counted.
    static constexpr int kNamedRefusals = 5;

    using Limits = BusGate::Limits;
    using Registration = BusGate::Registration;
    // The end of an action carried out later: empty when it was carried out,
    // else why it was refused.
    using Finished = std::function<void(const QString& refusal)>;

    struct Handlers
    {
        // Each file (a readable regular file) in a new document window. Run
        // once the caller has its answer, so that a question or an alert
        // about a file never keeps the caller waiting; `done` runs once the
        // last has opened (the next request waits for it).
        std::function<void(const std::vector<std::string>& paths, std::function<void()> done)> openFiles;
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
        // One of the kAction names; False for a name the program does not
        // know. Otherwise `finished` runs once the action has been carried
        // out (with an empty text), or refused (with why): before the
        // handler returns, or later (Clean Clipboard Text and Collect
        // Selected Text wait for another program's text). The caller is
        // answered, and the next request served, only then.
        std::function<bool(const QString& action, Finished finished)> activateAction;
        // The active window's selection; nullopt when no window is open.
        std::function<std::optional<std::string>()> serviceCopy;
        std::function<bool(const std::string& text)> servicePaste;
        std::function<std::vector<std::string>()> serviceGetTypes;
        // The bus connection was lost for the first time: another start of
        // the program may run as its one instance, and save its session,
        // from then on.
        std::function<void()> offTheBus;
    };

    // `limits` are lowered by tests only.
    explicit DBusEntryPoints(Handlers handlers, Limits limits = {}, QObject* parent = nullptr);
    ~DBusEntryPoints() override;

    // Connects, then asks for the name (not queued, not replaceable); the
    // calls are served from then on. A bus that does not answer within a few
    // seconds (`patienceMs`) gives NotAnswering: the program starts without
    // its name, and takes it once the bus answers (BusGate::Register).
    Registration Register(int patienceMs = BusGate::kRegisterPatienceMs);

    // Carries out a command line in this process, as the running instance does
    // for one handed over: the first instance's own arguments. `done` runs
    // once it has been carried out.
    void HandleLocally(const CommandLine& request, std::function<void()> done = {});

    // The program's one inbox, where the calls wait with the program's other
    // requests from outside.
    Inbox& inbox() { return gate_->inbox(); }

    // Hands `request` to the instance that owns the name and waits for its
    // answer, which comes once the request has been carried out (a starting
    // instance carries it out once its start is over). Returns the exit
    // status for the process: 0 when the instance carried it out. Reasons go
    // to `errors` (one line each). While the answer is due, the instance is
    // asked every few seconds whether it runs (its bus thread answers also
    // while it is busy): a busy instance is waited for, and said so once on
    // standard error; one that gives no sign of life for several seconds
    // (stopped, hung) ends the wait, with status 1 and a message saying that
    // the request was handed over and is carried out only if that instance
    // runs again. Local events are processed while waiting, so that an
    // instance in this same process can answer.
    static int SendToRunning(const CommandLine& request, std::vector<std::string>& errors,
                             QDBusConnection bus = QDBusConnection::sessionBus());

    static QString Introspection();

private:
    using Call = BusGate::Call;

    // The table's methods; each lets the call as it came go once its
    // arguments are read.
    void Introspect(Call& call);
    void Activate(Call& call);
    void Open(Call& call);
    void ActivateAction(Call& call);
    void CleanSelection(Call& call);
    void NewWindowWithSelection(Call& call);
    void PlaceText(Call& call);
    void PlaceTextBytes(Call& call);
    void Reopen(Call& call);
    void ServiceCopy(Call& call);
    void ServicePaste(Call& call);
    void ServiceGetTypes(Call& call);
    // Takes one text and answers whether `handler` took it.
    void TakeText(Call& call, const std::function<bool(const std::string&)>& handler, bool asBytes);
    // Whether this is the call the bus started the program for: the first
    // call to the program itself (an introspection is none), if the bus
    // started it at all.
    bool StartingCall();

    Handlers handlers_;
    std::unique_ptr<BusGate> gate_;
    // The bus started this process for a call (the launcher of a desktop
    // that activates programs on the bus calls Activate): until the first
    // call to the program is served.
    bool startedForACall_ = false;
};
