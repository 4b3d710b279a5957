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
#include "platform/core/CFPreferencesMBS.h"
#include "platform/PrimarySelection.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QTimer>

#include <filesystem>

// What the Services and the text event see of one document window. The window
// may go at any time: a gone window changes nothing.
class EntryPoints::WindowDocument : public ServiceDocument
{
public:
    explicit WindowDocument(MainWindow* window) : window_(window) {}

    std::string SelText() const override { return window_ ? window_->MainFLD()->SelText() : std::string(); }

    bool ReplaceSelection(const std::string& text) override
    {
        if (!window_)
            return false;
        UndoableTextArea* field = window_->MainFLD();
        field->ReplaceAsOneStep(field->SelStart(), field->SelLength(), text);
        return true;
    }

    bool placeText(const std::string& text, bool append) override
    {
        return window_ && window_->placeText(text, append);
    }

private:
    QPointer<MainWindow> window_;
};

EntryPoints::EntryPoints(MainApp& app) : app_(app), events_(*this)
{
    // What reaches the document windows waits for the start to end (Hold);
    // the answer that the caller gets at once is what the call will do.
    handlers_.openFiles = [this](const std::vector<std::string>& paths) {
        if (MustWait())
            return Hold([this, paths] { OpenFiles(paths); });
        OpenFiles(paths);
    };
    handlers_.refuseFile = [](const std::string& path) { return RefuseFile(path); };
    handlers_.reopen = [this] {
        if (MustWait())
            return Hold([this] { Reopen(); });
        Reopen();
    };
    handlers_.activate = handlers_.reopen;
    handlers_.activateAction = [this](const QString& action) {
        if (!KnownAction(action))
            return false;
        // The front program's selection as it is now, not once the start
        // has ended.
        std::optional<std::string> selection;
        if (action == QLatin1String(DBusEntryPoints::kActionCollectSelection))
            selection = PrimarySelection::Read();
        if (!MustWait())
            return ActivateAction(action, selection);
        Hold([this, action, selection = std::move(selection)] { ActivateAction(action, selection); });
        return true;
    };
    // Off the bus, another start may become the program's one instance and
    // save its session: this one's settings never go over that newer file.
    handlers_.offTheBus = [this] { (app_.prefSV ? *app_.prefSV : CFPreferencesMBS::Shared()).KeepNewerFile(); };
    BindServices(handlers_, events_);
    for (auto* handler : {&handlers_.placeText, &handlers_.newWindowWithText, &handlers_.servicePaste}) {
        *handler = [this, bound = std::move(*handler)](const std::string& text) {
            if (!MustWait())
                return bound(text);
            Hold([bound, text] { bound(text); });
            return true;
        };
    }
    // The selection of a window whose text the restore has not put in yet
    // cannot be told: the caller hears that no window is open yet.
    handlers_.serviceCopy = [this, bound = std::move(handlers_.serviceCopy)]() -> std::optional<std::string> {
        if (MustWait())
            return std::nullopt;
        return bound();
    };
    bus_ = std::make_unique<DBusEntryPoints>(handlers_);
}

bool EntryPoints::MustWait()
{
    // This start's own request, carried out at the end of the start, comes
    // before the calls held meanwhile.
    if (std::exchange(ownRequest_, false))
        return false;
    // In order: once the start has ended the calls held run first, one a
    // turn, and a call that comes meanwhile waits behind them.
    return app_.Starting() || !held_.empty() || runningHeld_;
}

void EntryPoints::Hold(std::function<void()> call)
{
    held_.push_back(std::move(call));
}

void EntryPoints::RunHeld()
{
    if (heldScheduled_ || runningHeld_ || held_.empty() || app_.Starting())
        return;
    // A quit that goes ahead drops the calls still held; one that asks the
    // user first holds them until the answer.
    if (app_.QuitGoesAhead()) {
        held_.clear();
        return;
    }
    if (app_.IsQuitting())
        return RunHeldLater(MainApp::kWhileTheQuitAsks);
    std::function<void()> call = std::move(held_.front());
    held_.pop_front();
    runningHeld_ = true;
    const auto next = qScopeGuard([this] {
        runningHeld_ = false;
        RunHeldLater(0);
    });
    GuardedHandler("EntryPoints.HeldCall", call);
}

void EntryPoints::RunHeldLater(int pause)
{
    if (held_.empty() || heldScheduled_)
        return;
    heldScheduled_ = true;
    QTimer::singleShot(pause, &turns_, [this] {
        heldScheduled_ = false;
        RunHeld();
    });
}

EntryPoints::~EntryPoints()
{
    delete tray_.data();
}

DBusEntryPoints::Registration EntryPoints::Register()
{
    return bus_->Register();
}

void EntryPoints::Start(const CommandLine& request)
{
    Guarded("EntryPoints.Start", [&] {
        // The item exists where the desktop has no tray too (the icon then
        // shows nowhere), so that what it does stays one code path.
        if (!tray_) {
            tray_ = new CollectTrayIcon([this](const std::optional<std::string>& selection) {
                GuardedHandler("EntryPoints.Collect", [&] {
                    events_.ProcessCommand(SparkleModule::OSTypeToUInt32("capa"), selection);
                });
            });
            tray_->Show();
        }
        // A start without arguments is the program's own opening, not a
        // reopen: its windows are already as the settings left them, the
        // iconized mode among them.
        if (request.kind != CommandLine::Kind::Reopen) {
            ownRequest_ = true;
            bus_->HandleLocally(request);
            ownRequest_ = false;
        }
        // Then what came from outside during the start, in order.
        RunHeld();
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
    slot = std::make_unique<WindowDocument>(window);
    return slot.get();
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
    const std::size_t before = app_.vettoreFinestre.size();
    app_.CreateNewDocument();
    if (app_.vettoreFinestre.size() <= before || !app_.vettoreFinestre.back())
        return nullptr;
    return Document(app_.vettoreFinestre.back(), made_);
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

void EntryPoints::OpenFiles(const std::vector<std::string>& paths)
{
    // One file a turn of the event loop: a request that names hundreds of
    // files leaves the windows answering while they open, SIGTERM too.
    toOpen_.insert(toOpen_.end(), paths.begin(), paths.end());
    if (!opening_ && !nextScheduled_)
        OpenNextFile();
}

void EntryPoints::OpenNextFile()
{
    // A file being opened may ask a question first: the next waits for it.
    if (opening_ || toOpen_.empty())
        return;
    // A quit that goes ahead drops the files still to open; one that asks
    // the user first holds them until the answer.
    if (app_.QuitGoesAhead()) {
        toOpen_.clear();
        return;
    }
    if (app_.IsQuitting())
        return OpenNextFileLater(MainApp::kWhileTheQuitAsks);
    const std::string path = std::move(toOpen_.front());
    toOpen_.pop_front();
    opening_ = true;
    const auto next = qScopeGuard([this] {
        opening_ = false;
        OpenNextFileLater(SessionWindows::PauseBetweenWindows());
    });
    // Read by the path's own bytes: a name that is not valid UTF-8 opens too.
    app_.OpenFileInNewDocument(std::filesystem::path(path), true);
}

void EntryPoints::OpenNextFileLater(int pause)
{
    if (toOpen_.empty() || nextScheduled_)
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

bool EntryPoints::ActivateAction(const QString& action, const std::optional<std::string>& selection)
{
    if (action == QLatin1String(DBusEntryPoints::kActionNewWindow)) {
        app_.CreateNewDocument();
        return true;
    }
    if (action == QLatin1String(DBusEntryPoints::kActionCleanClipboard)) {
        CleanClipboardText();
        return true;
    }
    if (action == QLatin1String(DBusEntryPoints::kActionCollectSelection)) {
        events_.CollectSelectedText(selection);
        return true;
    }
    return false;
}

void EntryPoints::CleanClipboardText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Another program's text, however large, is cleaned once it has come.
    SelectionText::Request(QClipboard::Clipboard, clipboard, FrontWindow(app_), [](std::string&& text) {
        GuardedHandler("EntryPoints.CleanClipboardText", [&] {
            // An empty clipboard (or one without text) is left as it is.
            if (text.empty())
                return;
            const std::string cleaned = AppEvents::CleanText(text);
            QGuiApplication::clipboard()->setText(Utf8ToQString(cleaned));
        });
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
