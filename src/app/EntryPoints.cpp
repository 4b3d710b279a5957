#include "app/EntryPoints.h"

#include "app/HandledFileTypes.h"
#include "app/MainApp.h"
#include "app/SessionWindows.h"
#include "app/core/SparkleModule.h"
#include "controls/SelectionText.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/WindowMenu.h"
#include "panels/IconizeWD.h"
#include "platform/Lifecycle.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/PrimarySelection.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <filesystem>

// What the Services and the text event see of one document window. The window
// may go at any time: a gone window changes nothing.
class EntryPoints::WindowDocument : public ServiceDocument
{
public:
    WindowDocument(MainApp& app, MainWindow* window) : app_(app), window_(window) {}

    std::string SelText() const override { return window_ ? window_->MainFLD()->SelText() : std::string(); }

    bool ReplaceSelection(const std::string& text) override
    {
        MainWindow* window = Target();
        if (!window)
            return false;
        UndoableTextArea* field = window->MainFLD();
        field->ReplaceAsOneStep(field->SelStart(), field->SelLength(), text);
        return true;
    }

    bool placeText(const std::string& text, bool append) override
    {
        MainWindow* window = Target();
        return window && window->placeText(text, append);
    }

private:
    // The window that takes a text from outside: this one, holding its own
    // text (a text the restore has not put in yet goes in first, so that the
    // change is one undo step on it). One that keeps a text it cannot show
    // takes none: the text goes to a new window, as when none is open, and
    // never takes the place of a text the user cannot see.
    MainWindow* Target()
    {
        if (window_ && !window_->TakesTextFromOutside())
            window_ = EntryPoints::NewWindow(app_);
        return window_;
    }

    MainApp& app_;
    QPointer<MainWindow> window_;
};

// A request of the program's own (this start's command line, the tray's
// Collect Selected Text), waiting in the inbox with those from outside.
class EntryPoints::LocalRequest : public Inbox::Request
{
public:
    LocalRequest(std::function<void(std::function<void()> done)> serve, std::string what)
        : serve_(std::move(serve)), what_(std::move(what))
    {
    }

    void Serve(std::function<void()> done) override { serve_(std::move(done)); }

    void Refuse(const QString& why) override
    {
        qWarning("Sivlo: %s was not carried out: %s", what_.c_str(), qPrintable(why));
    }

private:
    std::function<void(std::function<void()> done)> serve_;
    std::string what_;
};

EntryPoints::EntryPoints(MainApp& app) : app_(app), events_(*this)
{
    // Every handler runs when its request's turn comes in the inbox: what
    // reaches the document windows only once the start is over, one at a
    // time, in the order the requests came.
    handlers_.openFiles = [this](const std::vector<std::string>& paths, std::function<void()> done) {
        OpenFiles(paths, std::move(done));
    };
    handlers_.refuseFile = [](const std::string& path) { return RefuseFile(path); };
    handlers_.reopen = [this] { Reopen(); };
    handlers_.activate = handlers_.reopen;
    handlers_.activateAction = [this](const QString& action, DBusEntryPoints::Finished finished) {
        if (!KnownAction(action))
            return false;
        ActivateAction(action, std::move(finished));
        return true;
    };
    // Off the bus, another start may become the program's one instance and
    // save its session: this one's settings never go over that newer file.
    handlers_.offTheBus = [this] { (app_.prefSV ? *app_.prefSV : CFPreferencesMBS::Shared()).KeepNewerFile(); };
    BindServices(handlers_, events_);
    bus_ = std::make_unique<DBusEntryPoints>(handlers_);
    // A quit that goes ahead ends the files still to open (their files are
    // left as they are; what was not opened is said on standard error); one
    // that asks the user first holds them until the answer.
    QObject::connect(&Lifecycle::Program(), &Lifecycle::Changed, &turns_, [this](Lifecycle::State now) {
        if (now >= Lifecycle::State::Quitting) {
            if (!toOpen_.empty())
                qWarning("Sivlo: quitting before %zu files handed over had opened; they are left as they are",
                         toOpen_.size());
            toOpen_.clear();
            leftOut_ = 0;
            if (std::function<void()> done = std::exchange(opened_, {}))
                done();
        } else if (now != Lifecycle::State::Asking) {
            OpenNextFileLater(0);
        }
    });
}

EntryPoints::~EntryPoints()
{
    delete tray_.data();
}

bool EntryPoints::TakeOwnRequest(const CommandLine& request)
{
    // A start without arguments is the program's own opening, not a reopen:
    // its windows are already as the settings left them, the iconized mode
    // among them.
    if (request.kind == CommandLine::Kind::Reopen || request.kind == CommandLine::Kind::Refused)
        return true;
    std::size_t bytes = request.text.size() + request.action.size();
    for (const std::string& file : request.files)
        bytes += file.size() + 8;
    std::unique_ptr<Inbox::Request> own = std::make_unique<LocalRequest>(
        [this, request](std::function<void()> done) { bus_->HandleLocally(request, std::move(done)); },
        "this start's request");
    if (bus_->inbox().Put(own, Inbox::Kind::Window, bytes) == Inbox::Admission::Taken)
        return true;
    qWarning("Sivlo: this start's request is larger than Sivlo takes (%zu bytes); save the text to a file and open "
             "that instead",
             bytes);
    return false;
}

DBusEntryPoints::Registration EntryPoints::Register(int patienceMs)
{
    return bus_->Register(patienceMs);
}

void EntryPoints::Start()
{
    Guarded("EntryPoints.Start", [&] {
        // The item exists where the desktop has no tray too (under X11 the
        // icon then shows once one starts), so that what it does stays one
        // code path. It waits its turn in the inbox, and reads the selection
        // then, as the launcher's Collect Selected Text does.
        if (!tray_) {
            tray_ = new CollectTrayIcon([this] {
                GuardedHandler("EntryPoints.Collect", [&] {
                    std::unique_ptr<Inbox::Request> collect = std::make_unique<LocalRequest>(
                        [this](std::function<void()> done) {
                            CollectSelectedText([done](const QString& refusal) {
                                if (!refusal.isEmpty())
                                    qWarning("Sivlo: Collect Selected Text was not carried out: %s",
                                             qPrintable(refusal));
                                done();
                            });
                        },
                        "Collect Selected Text");
                    if (bus_->inbox().Put(collect, Inbox::Kind::Window, 0) != Inbox::Admission::Taken)
                        QApplication::beep();
                });
            });
            tray_->Show();
        }
    });
}

std::optional<std::string> EntryPoints::RefuseFile(const std::filesystem::path& path)
{
    if (HandledFileTypes::IsPlainText(path))
        return std::nullopt;
    return std::string("not a plain text file");
}

MainWindow* EntryPoints::FrontWindow(MainApp& app)
{
    const std::vector<MainWindow*> order = app.StackingOrder();
    return order.empty() ? nullptr : order.front();
}

ServiceDocument* EntryPoints::Document(MainWindow* window, std::unique_ptr<WindowDocument>& slot)
{
    if (!window)
        return nullptr;
    slot = std::make_unique<WindowDocument>(app_, window);
    return slot.get();
}

MainWindow* EntryPoints::NewWindow(MainApp& app)
{
    const std::size_t before = app.vettoreFinestre.size();
    app.CreateNewDocument();
    // None when it could not be made; that was reported.
    return app.vettoreFinestre.size() > before ? app.vettoreFinestre.back().data() : nullptr;
}

ServiceDocument* EntryPoints::ActiveDocument()
{
    MainWindow* window = nullptr;
    if (app_.MenuWDChecked)
        window = qobject_cast<MainWindow*>(app_.MenuWDChecked->Tag());
    if (!window)
        window = FrontWindow(app_);
    return Document(window, active_);
}

ServiceDocument* EntryPoints::FrontDocument()
{
    return Document(FrontWindow(app_), front_);
}

ServiceDocument* EntryPoints::CreateNewDocument()
{
    return Document(NewWindow(app_), made_);
}

bool EntryPoints::NewDocumentTakes(std::string_view text)
{
    return MainWindow::MemoryForText(FrontWindow(app_), text, MainWindow::tr("No window was opened."));
}

bool EntryPoints::IsIconized() const
{
    return Globals::isIconized;
}

void EntryPoints::DeIconize()
{
    // Every hidden document window comes back, the statistics window too
    // where it was open, and the drop window closes.
    IconizeWD::deIconizeIfOpen();
}

void EntryPoints::Notify()
{
    if (MainWindow* window = FrontWindow(app_))
        QApplication::alert(window);
    else
        QApplication::beep();
}

void EntryPoints::OpenFiles(const std::vector<std::string>& paths, std::function<void()> done)
{
    // One file a turn of the event loop: a request that names hundreds of
    // files leaves the windows answering while they open, SIGTERM too. The
    // next request waits for the last.
    if (std::function<void()> before = std::exchange(opened_, std::move(done)))
        before();
    // As many as the windows' bound leaves room for, the first ones named;
    // the others are left out, and told once the request is over.
    const std::size_t room = app_.RoomForWindows();
    const std::size_t taken = std::min(paths.size(), room > toOpen_.size() ? room - toOpen_.size() : 0);
    toOpen_.insert(toOpen_.end(), paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(taken));
    leftOut_ += paths.size() - taken;
    if (!opening_ && !nextScheduled_)
        OpenNextFile();
}

void EntryPoints::OpenNextFile()
{
    // A file being opened may ask a question first: the next waits for it.
    if (opening_)
        return;
    // A quit that asks the user first holds the files until the answer; one
    // that goes ahead ends them.
    if (!toOpen_.empty() && Lifecycle::Program().QuitBegun())
        return;
    // Windows the user opened meanwhile may have taken the room left: the
    // files that no longer find any are left out with the others.
    if (!toOpen_.empty() && app_.RoomForWindows() == 0) {
        leftOut_ += toOpen_.size();
        toOpen_.clear();
    }
    if (toOpen_.empty()) {
        if (const std::size_t leftOut = std::exchange(leftOut_, 0))
            app_.TellWindowBound(leftOut);
        if (std::function<void()> done = std::exchange(opened_, {}))
            done();
        return;
    }
    const std::string path = std::move(toOpen_.front());
    toOpen_.pop_front();
    opening_ = true;
    const auto next = qScopeGuard([this] {
        opening_ = false;
        OpenNextFileLater(toOpen_.empty() ? 0 : SessionWindows::PauseBetweenWindows());
    });
    // Read by the path's own bytes: a name that is not valid UTF-8 opens too.
    app_.OpenFileInNewDocument(std::filesystem::path(path), true);
}

void EntryPoints::OpenNextFileLater(int pause)
{
    if ((toOpen_.empty() && !opened_) || nextScheduled_)
        return;
    nextScheduled_ = true;
    QTimer::singleShot(pause, &turns_, [this] {
        nextScheduled_ = false;
        GuardedHandler("EntryPoints.OpenFiles", [this] { OpenNextFile(); });
    });
}

void EntryPoints::Reopen()
{
    // The document windows are hidden behind the drop window: all come back.
    if (Globals::isIconized) {
        DeIconize();
        return;
    }
    MainWindow* window = FrontWindow(app_);
    if (!window) {
        app_.CreateNewDocument();
        return;
    }
    WindowShowing::BringToFront(window);
}

bool EntryPoints::KnownAction(const QString& action)
{
    return action == QLatin1String(DBusEntryPoints::kActionNewWindow)
           || action == QLatin1String(DBusEntryPoints::kActionCleanClipboard)
           || action == QLatin1String(DBusEntryPoints::kActionCollectSelection);
}

void EntryPoints::ActivateAction(const QString& action, DBusEntryPoints::Finished finished)
{
    if (action == QLatin1String(DBusEntryPoints::kActionNewWindow)) {
        app_.CreateNewDocument();
        finished({});
    } else if (action == QLatin1String(DBusEntryPoints::kActionCleanClipboard)) {
        // Another program's text, however large, is cleaned once it has
        // come; the caller is answered then.
        IconizeWD::FixClipboardText(FrontWindow(app_), std::move(finished));
    } else if (action == QLatin1String(DBusEntryPoints::kActionCollectSelection)) {
        CollectSelectedText(std::move(finished));
    }
}

void EntryPoints::CollectSelectedText(DBusEntryPoints::Finished finished)
{
    // The front program's selection as it is when the request's turn comes,
    // read as the clipboard is: the windows never wait for its holder.
    SelectionText::Request(
        QClipboard::Selection, &turns_, FrontWindow(app_),
        [this, finished](std::string&& text) {
            events_.ProcessCommand(SparkleModule::OSTypeToUInt32("capa"), std::move(text));
            finished({});
        },
        [this, finished](const QString& why) {
            // Nothing selected: only the two line ends are added. A read that
            // failed has been told, and adds nothing.
            if (why.isEmpty())
                events_.ProcessCommand(SparkleModule::OSTypeToUInt32("capa"), std::nullopt);
            finished(why);
        });
}

void EntryPoints::BindServices(DBusEntryPoints::Handlers& handlers, AppEvents& events)
{
    handlers.cleanText = [&events](const std::string& text) -> std::optional<std::string> {
        StringPasteboard pasteboard;
        pasteboard.unicodeText = text;
        if (!events.ServicePerform(pasteboard, std::string(AppEvents::kCleanSelectionService))) return std::nullopt;
        return pasteboard.unicodeText;
    };
    handlers.newWindowWithText = [&events](const std::string& text) {
        StringPasteboard pasteboard;
        pasteboard.unicodeText = text;
        return events.ServicePerform(pasteboard, std::string(AppEvents::kNewWindowWithSelectionService));
    };
    handlers.placeText = [&events](const std::string& text) { return events.PlaceTextEvent(text); };
    handlers.serviceCopy = [&events]() -> std::optional<std::string> {
        StringPasteboard pasteboard;
        if (!events.ServiceCopy(pasteboard)) return std::nullopt;
        // A selection may be hundreds of MB: moved, not copied once more.
        return std::move(pasteboard.unicodeText).value_or(std::string());
    };
    handlers.servicePaste = [&events](const std::string& text) {
        StringPasteboard pasteboard;
        pasteboard.unicodeText = text;
        return events.ServicePaste(pasteboard);
    };
    handlers.serviceGetTypes = [&events] {
        std::vector<std::string> copyTypes, pasteTypes;
        events.ServiceGetTypes(copyTypes, pasteTypes);
        return copyTypes;
    };
}
