#pragma once

#include "app/core/AppEvents.h"
#include "platform/DBusEntryPoints.h"
#include "platform/PrimarySelection.h"
#include "platform/core/CommandLine.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MainApp;
class MainWindow;

// The ways into the running program from outside, bound to the application:
// the session bus's requests (files to open, the launcher's actions, the
// Services), the tray's Collect Selected Text, and this start's own command
// line. All of them go through the program's one inbox (platform/Inbox.h),
// in the order they came. Lives as long as the application object runs its
// event loop.
class EntryPoints : public ServiceHost
{
public:
    explicit EntryPoints(MainApp& app);
    ~EntryPoints() override;

    // This start's own request (its files, its text, its action), first in
    // the inbox: carried out once the start is over, before anything that
    // came from outside meanwhile. A start without arguments asks nothing.
    // False, with the reason on standard error, when the inbox cannot hold
    // it.
    bool TakeOwnRequest(const CommandLine& request);
    // Asks for the program's name on the session bus (the calls are taken
    // in from then on, and served once the start is over), waiting
    // `patienceMs` at most for a bus that does not answer.
    DBusEntryPoints::Registration Register(int patienceMs = BusGate::kRegisterPatienceMs);
    // The end of start-up: the tray icon.
    void Start();

    // The handlers the bus calls; public so that tests can call them directly.
    const DBusEntryPoints::Handlers& handlers() const { return handlers_; }
    AppEvents& events() { return events_; }
    CollectTrayIcon* trayIcon() const { return tray_; }
    // Whether files handed over are still opening (one a turn).
    bool OpeningFiles() const { return opening_ || !toOpen_.empty(); }
    Inbox& inbox() { return bus_->inbox(); }

    // ServiceHost.
    ServiceDocument* ActiveDocument() override;
    ServiceDocument* FrontDocument() override;
    ServiceDocument* CreateNewDocument() override;
    bool NewDocumentTakes(std::string_view text) override;
    bool IsIconized() const override;
    void DeIconize() override;
    void Notify() override;

    // The front document window (the last activated); null when none is open.
    static MainWindow* FrontWindow(MainApp& app);
    // MainApp.CreateNewDocument's window; null when it could not be made.
    static MainWindow* NewWindow(MainApp& app);

    // Fills the Services' handlers and the text event's from `events`
    // (cleanText, newWindowWithText, placeText, serviceCopy, servicePaste,
    // serviceGetTypes); `events` must outlive the entry points.
    static void BindServices(DBusEntryPoints::Handlers& handlers, AppEvents& events);
    // Why a file from outside does not open: it is not a plain-text file
    // (the preferences type and other types open nothing, without an alert).
    static std::optional<std::string> RefuseFile(const std::filesystem::path& path);

private:
    class WindowDocument;

    class LocalRequest;

    // The files of an Open, one a turn of the event loop; `done` once the
    // last has opened. Those past the windows' bound (MainApp::RoomForWindows)
    // are left out, and the user told how many in one alert.
    void OpenFiles(const std::vector<std::string>& paths, std::function<void()> done);
    void OpenNextFile();
    void OpenNextFileLater(int pause);
    void Reopen();
    static bool KnownAction(const QString& action);
    // A known action; `finished` once it has been carried out or refused.
    void ActivateAction(const QString& action, DBusEntryPoints::Finished finished);
    // Appends the PRIMARY selection to the active window once it has come.
    void CollectSelectedText(DBusEntryPoints::Finished finished);
    ServiceDocument* Document(MainWindow* window, std::unique_ptr<WindowDocument>& slot);

    MainApp& app_;
    AppEvents events_;
    DBusEntryPoints::Handlers handlers_;
    std::unique_ptr<DBusEntryPoints> bus_;
    QPointer<CollectTrayIcon> tray_;
    std::unique_ptr<WindowDocument> active_, front_, made_;
    // The files still to open, one a turn of the event loop, and the end of
    // their request; the turns end with the entry points.
    std::deque<std::string> toOpen_;
    // The files of the request under way that the windows' bound left out.
    std::size_t leftOut_ = 0;
    std::function<void()> opened_;
    bool opening_ = false;
    bool nextScheduled_ = false;
    QObject turns_;
};
