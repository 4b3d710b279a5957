#include "app/SessionWindows.h"

#include "app/MainApp.h"
#include "controls/SelectionText.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/MainToolbar.h"
#include "platform/Lifecycle.h"
#include "platform/OnScreen.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"
#include "splitter/SmartSplitter.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <memory>
#include <unordered_set>

namespace SessionWindows {

namespace {

// The first pass of a restored window's layout puts the bar here before the
// saved place, so that the panel's limits are worked out from a known spot.
constexpr int kFirstPassPosition = 935;

int g_pause = 0;

// The frame around the content area: menu bar and toolbar.
QSize Chrome(MainWindow& window)
{
    const QWidget* content = window.centralWidget();
    if (!content)
        return {};
    return window.size() - content->size();
}

// Lays the window's content out for its size now. A hidden window gets no
// resize event, so its layout does not know that its size changed: it is
// told so, and a window made and not shown yet has its content area at its
// own size too (the session saves it from there).
void SettleLayout(MainWindow& window)
{
    if (QLayout* layout = window.layout()) {
        layout->invalidate();
        layout->activate();
    }
}

// The restore under way: the session's windows made in creation order and
// shown back to front, one step per turn of the event loop. It belongs to
// the application object and goes once done.
class Restorer : public QObject
{
public:
    Restorer(MainApp& app, const SavedSession& session, std::function<void()> restored)
        : QObject(&app)
        , app_(app)
        , session_(session.windows.empty() ? SavedSession{{SessionWindow{}}, {}, false, {}} : session)
        , restored_(std::move(restored))
    {
        showOrder_ = session_.ShowOrder();
        shown_.assign(session_.windows.size(), false);
        for (std::size_t index : showOrder_)
            shown_[index] = true;
        made_.resize(session_.windows.size());
        hasText_.assign(session_.windows.size(), false);
        laidOut_.assign(session_.windows.size(), false);
        // A quit that goes ahead saved what was still to come (Collect) and
        // ends the restore. One that asks the user first (its save failed)
        // holds it: after "Don't Quit" the windows come on, and the start
        // goes on once the last is there.
        connect(&Lifecycle::Program(), &Lifecycle::Changed, this, [this](Lifecycle::State now) {
            if (done_)
                return;
            if (now >= Lifecycle::State::Quitting)
                Stop();
            else if (paused_ && now != Lifecycle::State::Asking) {
                paused_ = false;
                Later();
            }
        });
    }

    bool Active() const { return !done_; }
    MainApp& App() const { return app_; }
    std::size_t StillToMake() const { return made_.size() - next_; }

    // Window 0 now, on the screen when it is the back-most; the others from
    // the event loop.
    void Start()
    {
        Make(0);
        // Every number of the session is taken from the start: a window the
        // user opens meanwhile gets the one after them.
        app_.nrFinestra = static_cast<std::int32_t>(session_.windows.size() - 1);
        if (!showOrder_.empty() && showOrder_.front() == 0)
            Show(showOrder_[shownCount_++]);
        if (WorkLeft())
            Later();
        else
            Finish();
    }

    SavedSession Collect() const
    {
        SavedSession s;
        std::unordered_set<const MainWindow*> ours;
        for (std::size_t k = 0; k < made_.size(); ++k) {
            if (!made_[k]) {
                if (k >= next_)
                    s.windows.push_back(Pending(k));
            } else {
                ours.insert(made_[k]);
                SessionWindow w = Capture(*made_[k]);
                const SessionWindow& saved = session_.windows[k];
                // Made, and still to be laid out and shown: its side panel
                // has not been given the session's place yet.
                if (shown_[k] && !laidOut_[k])
                    w.MainWDSplitter = saved.MainWDSplitter;
                // Its text waiting for its layout: the saved text.
                if (!hasText_[k]) {
                    w.MainWDLastTextModified = saved.MainWDLastTextModified;
                    w.MainWDFieldSelStart = saved.MainWDFieldSelStart;
                    w.MainWDFieldSelLength = saved.MainWDFieldSelLength;
                    w.MainWDFieldScrollPos = saved.MainWDFieldScrollPos;
                }
                s.windows.push_back(std::move(w));
            }
        }
        // Windows opened meanwhile (by the user, from outside) come after.
        for (const QPointer<MainWindow>& w : app_.vettoreFinestre)
            if (w && !ours.contains(w))
                s.windows.push_back(Capture(*w));
        // Stacked as the restore will leave them: the windows it shows in
        // front, back to front as saved; then the others as they are now;
        // then the hidden ones still to make.
        std::unordered_set<const MainWindow*> listed;
        for (auto it = showOrder_.rbegin(); it != showOrder_.rend(); ++it) {
            if (*it >= next_) {
                s.order.push_back(Pending(*it).MainWDTitle);
            } else if (made_[*it]) {
                listed.insert(made_[*it]);
                s.order.push_back(QStringToUtf8(made_[*it]->windowTitle()));
            }
        }
        for (MainWindow* w : app_.StackingOrder())
            if (!listed.contains(w))
                s.order.push_back(QStringToUtf8(w->windowTitle()));
        for (std::size_t k = next_; k < made_.size(); ++k)
            if (!shown_[k])
                s.order.push_back(Pending(k).MainWDTitle);
        return s;
    }

private:
    // The design title, then a blank and the number for every window but 0.
    QString Title(std::size_t k) const
    {
        return k == 0 ? designTitle_ : designTitle_ + QLatin1Char(' ') + QString::number(k);
    }

    // A window not made yet, as it will be.
    SessionWindow Pending(std::size_t k) const
    {
        SessionWindow w = session_.windows[k];
        w.MainWDTitle = QStringToUtf8(Title(k));
        return w;
    }

    bool WorkLeft() const { return next_ < made_.size() || shownCount_ < showOrder_.size(); }

    void Later(int pause = g_pause)
    {
        QTimer::singleShot(pause, this, [this] {
            GuardedHandler("Globals.RestoreSession", [this] {
                try {
                    Next();
                } catch (...) {
                    // The error is reported; the windows made stay.
                    Stop();
                    throw;
                }
            });
        });
    }

    void Stop()
    {
        done_ = true;
        deleteLater();
    }

    // One step: the next window to show when it is made, else the next
    // window to make.
    void Next()
    {
        if (done_)
            return;
        const Lifecycle& life = Lifecycle::Program();
        if (life.QuitGoesAhead())
            return Stop();
        if (life.QuitBegun()) {
            paused_ = true;
            return;
        }
        if (shownCount_ < showOrder_.size() && showOrder_[shownCount_] < next_)
            Show(showOrder_[shownCount_++]);
        else if (next_ < made_.size())
            Make(next_);
        if (WorkLeft())
            Later();
        else
            Finish();
    }

    // Window k, hidden: numbered, titled, placed, in the Window menu. A
    // window that will be shown takes its text once shown and laid out, so
    // that a large text is laid out once, at the window's own width.
    void Make(std::size_t k)
    {
        SessionWindow& state = session_.windows[k];
        auto window = std::make_unique<MainWindow>();
        if (k == 0) {
            designTitle_ = window->windowTitle();
            app_.nrFinestra = 0;
            if (session_.firstWindowTakesClipboard)
                TakeClipboardText(*window);
        }
        window->numeroFinestra = static_cast<std::int32_t>(k);
        window->setWindowTitle(Title(k));
        Apply(*window, state);
        window->titoloPrecedenteFinestra = Utf8ToQString(state.MainWDTitle);
        // The check mark follows the windows as they come to the front.
        app_.Enlist(window.get(), k == 0, false);
        // Closed by the user, the window is gone for the restore at once, as
        // it is for the application (before it is deleted): neither shown
        // nor saved.
        connect(window.get(), &MainWindow::Closed, this, [this, k] { made_[k] = nullptr; });
        made_[k] = window.release();
        next_ = k + 1;
        if (!shown_[k])
            Defer(k);
        else
            made_[k]->installEventFilter(this);
    }

    // The clipboard's text for the first window, read as every command
    // reads it (whole, however large; the windows never wait for the
    // program that holds it). Come before the restore has put the window's
    // text in, it is the window's text as a session's is; come later, it
    // goes into the window if that is still empty and untouched, and not
    // into a window the user has begun to write in or one that keeps a
    // text of its own unshown.
    void TakeClipboardText(MainWindow& window)
    {
        const QPointer<Restorer> self(this);
        const QPointer<MainWindow> target(&window);
        SelectionText::Request(QClipboard::Clipboard, &window, &window, [self, target](std::string&& text) {
            GuardedHandler("Globals.RestoreSession", [&] {
                if (self && !self->done_ && !self->hasText_[0]) {
                    self->session_.windows[0].MainWDLastTextModified = std::move(text);
                    return;
                }
                if (!target || target->KeptText())
                    return;
                const UndoableTextArea* field = target->MainFLD();
                if (field->TextLength() > 0 || field->History().CanUndo() || field->History().CanRedo())
                    return;
                SessionWindow state;
                state.MainWDLastTextModified = std::move(text);
                target->PutSessionText(state);
            });
        });
    }

    // A window that the restore does not show takes its text only when
    // something shows it (the end of the iconized mode, its Window-menu
    // entry): until then it lays nothing out.
    void Defer(std::size_t k)
    {
        SessionWindow& state = session_.windows[k];
        made_[k]->KeepSessionText(state);
        hasText_[k] = true;
        state.MainWDLastTextModified.clear();
    }

    // A window still to be shown that something else brings up first (its
    // Window-menu entry, the end of the iconized mode) is laid out and takes
    // its text before it reaches the screen: nobody ever sees it empty, nor
    // types into it a text that its own would then have to give way to.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !done_) {
            for (std::size_t k = 0; k < made_.size(); ++k)
                if (made_[k] && made_[k].data() == watched && !laidOut_[k]) {
                    GuardedHandler("Globals.RestoreSession", [&] { LayOut(k, false); });
                    break;
                }
        }
        return false;
    }

    // Window k's side panel, first at the first pass's place, then (the
    // window shown meanwhile, when `show`) at the session's; then its text.
    void LayOut(std::size_t k, bool show)
    {
        MainWindow* window = made_[k];
        laidOut_[k] = true;
        window->removeEventFilter(this);
        app_.LayOutSidePanel(window, kFirstPassPosition);
        if (show)
            ShowBehindTheFront(*window);
        SettleLayout(*window);
        app_.LayOutSidePanel(window, session_.windows[k].MainWDSplitter);
        PutText(k);
    }

    // In front of the windows shown before it. Only the front window is
    // activated, at the end: the focus passing through every window on its
    // way would repaint each twice and reach the window manager late, out
    // of step. The iconized mode, entered meanwhile, shows it when it ends.
    static void ShowBehindTheFront(MainWindow& window)
    {
        if (Globals::isIconized)
            return;
        WindowShowing::ShowWithoutKeys(&window);
        // Framed by the window manager, the whole frame on the screen.
        KeepFrameOnScreen(&window);
    }

    // Lays out and shows window k in front of those shown before it, then
    // puts its text in; one already brought up is only put in its place.
    void Show(std::size_t k)
    {
        MainWindow* window = made_[k];
        if (!window)
            return;
        if (laidOut_[k])
            ShowBehindTheFront(*window);
        else
            LayOut(k, true);
    }

    void PutText(std::size_t k)
    {
        SessionWindow& state = session_.windows[k];
        // Nothing reaches the window before its own text (the calls from
        // outside wait for the restore's end, and a window brought up early
        // takes its text as it shows); nor would anything be replaced.
        if (made_[k]->MainFLD()->TextLength() == 0)
            made_[k]->PutSessionText(state);
        hasText_[k] = true;
        // The window holds the text now.
        state.MainWDLastTextModified.clear();
    }

    // The window of the first title is in front, checked in the Window menu.
    void Finish()
    {
        MainWindow* front = nullptr;
        for (std::size_t index : showOrder_)
            if (MainWindow* window = made_[index])
                WindowShowing::NoteInFront(front = window);
        // In front and active as the window manager shows it, the floating
        // windows over it, once the last window is on the screen.
        if (front && !Globals::isIconized)
            WindowShowing::BringToFront(front);
        std::function<void()> restored = std::move(restored_);
        Stop();
        if (restored)
            restored();
    }

    MainApp& app_;
    SavedSession session_;
    std::function<void()> restored_;
    std::vector<std::size_t> showOrder_;
    std::vector<bool> shown_;
    std::vector<QPointer<MainWindow>> made_;
    std::vector<bool> hasText_;
    // Whether each window has had its side panel laid out at the session's
    // place (the windows to show only, once each).
    std::vector<bool> laidOut_;
    // The next window to make, and how many of showOrder_ are shown.
    std::size_t next_ = 0;
    std::size_t shownCount_ = 0;
    QString designTitle_;
    bool done_ = false;
    // Held by a quit that asks the user: goes on once it is abandoned.
    bool paused_ = false;
};

QPointer<Restorer>& Current()
{
    static QPointer<Restorer> current;
    return current;
}

Restorer* RestorerOf(const MainApp& app)
{
    Restorer* r = Current();
    return r && r->Active() && &r->App() == &app ? r : nullptr;
}

} // namespace

SessionWindow Capture(MainWindow& window)
{
    SessionWindow s;
    const QPoint at = window.pos();
    const QWidget* content = window.centralWidget();
    s.MainWDLeft = at.x();
    s.MainWDTop = at.y();
    s.MainWDWidth = content ? content->width() : window.width();
    s.MainWDHeight = content ? content->height() : window.height();
    s.MainWDSplitter = window.theSplitter()->position();
    s.ToolbarVisible = window.Toolbar() && !window.Toolbar()->isHidden();
    s.MainWDOptionsTab = window.OptionsTAB()->Value();
    UndoableTextArea* field = window.MainFLD();
    s.MainWDFieldSelStart = static_cast<std::int32_t>(field->SelStart());
    s.MainWDFieldSelLength = static_cast<std::int32_t>(field->SelLength());
    s.MainWDFieldScrollPos = field->verticalScrollBar()->value();
    // The text area's own UTF-8 of its text, shared: no copy of a large text.
    // A text that the window keeps without showing it is the window's text.
    if (const SessionWindow* kept = window.KeptText()) {
        s.MainWDLastTextModified = kept->MainWDLastTextModified;
        s.MainWDFieldSelStart = kept->MainWDFieldSelStart;
        s.MainWDFieldSelLength = kept->MainWDFieldSelLength;
        s.MainWDFieldScrollPos = kept->MainWDFieldScrollPos;
    } else {
        s.MainWDLastTextModified = SessionText(field->SharedText());
    }
    s.MainWDTitle = QStringToUtf8(window.windowTitle());
    return s;
}

void Apply(MainWindow& window, const SessionWindow& state)
{
    // The toolbar first: the frame around the content area is measured
    // with it as it will be, so that a window saved without its toolbar
    // does not grow by the toolbar's height at every start.
    if (window.Toolbar())
        window.Toolbar()->setVisible(state.ToolbarVisible);
    SettleLayout(window);
    const QSize chrome = Chrome(window);
    const int width = std::max<int>(state.MainWDWidth, 1) + chrome.width();
    const int height = std::max<int>(state.MainWDHeight, 1) + chrome.height();
    // The whole frame on the screen, the window manager's title bar among
    // it (measured on a framed window; the frame is checked again once this
    // one is framed). A screen too small for the saved size holds the
    // window's minimum as it is shown (HoldToScreen), and so its size.
    const QMargins frame = FrameMargins();
    const QRect placed = FrameOnScreen(QRect(state.MainWDLeft, state.MainWDTop,
                                             width + frame.left() + frame.right(),
                                             height + frame.top() + frame.bottom()));
    window.resize(std::max(placed.width() - frame.left() - frame.right(), 1),
                  std::max(placed.height() - frame.top() - frame.bottom(), 1));
    window.move(placed.topLeft());
    window.OptionsTAB()->setValue(state.MainWDOptionsTab);
    SettleLayout(window);
}

void Restore(MainApp& app, const SavedSession& session, std::function<void()> restored)
{
    Guarded("Globals.RestoreSession", [&] {
        auto* restorer = new Restorer(app, session, std::move(restored));
        Current() = restorer;
        try {
            restorer->Start();
        } catch (...) {
            delete restorer;
            throw;
        }
    });
}

bool Restoring(const MainApp& app)
{
    return RestorerOf(app) != nullptr;
}

std::size_t StillToMake(const MainApp& app)
{
    const Restorer* restorer = RestorerOf(app);
    return restorer ? restorer->StillToMake() : 0;
}

SavedSession Collect(const MainApp& app)
{
    if (const Restorer* restorer = RestorerOf(app))
        return restorer->Collect();
    SavedSession session;
    for (const QPointer<MainWindow>& window : app.vettoreFinestre)
        if (window)
            session.windows.push_back(Capture(*window));
    for (MainWindow* window : app.StackingOrder())
        session.order.push_back(QStringToUtf8(window->windowTitle()));
    return session;
}

void SetPauseBetweenWindows(int milliseconds)
{
    g_pause = std::max(milliseconds, 0);
}

int PauseBetweenWindows()
{
    return g_pause;
}

} // namespace SessionWindows
