#include "app/SessionWindows.h"

#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "errors/core/Guarded.h"
#include "errors/QtTextConversion.h"
#include "menus/MainToolbar.h"
#include "prefs/core/ScreenArea.h"
#include "splitter/SmartSplitter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>

#include <memory>

namespace SessionWindows {

namespace {

// The first pass of a restored window's layout puts the bar here before the
// saved place, so that the panel's limits are worked out from a known spot.
constexpr int kFirstPassPosition = 935;

// The frame around the content area: menu bar and toolbar.
QSize Chrome(MainWindow& window)
{
    const QWidget* content = window.centralWidget();
    if (!content)
        return {};
    return window.size() - content->size();
}

void SettleLayout(MainWindow& window)
{
    if (QLayout* layout = window.layout())
        layout->activate();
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
    s.MainWDLastTextModified = field->Text();
    s.MainWDTitle = QStringToUtf8(window.windowTitle());
    return s;
}

std::vector<ScreenArea> Screens(std::size_t& primary)
{
    std::vector<ScreenArea> areas;
    primary = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = areas.size();
        const QRect r = screen->availableGeometry();
        areas.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return areas;
}

void Apply(MainWindow& window, const SessionWindow& state, bool withText)
{
    SettleLayout(window);
    const QSize chrome = Chrome(window);
    std::size_t primary = 0;
    const std::vector<ScreenArea> screens = Screens(primary);
    const int width = std::max<int>(state.MainWDWidth, 1) + chrome.width();
    const int height = std::max<int>(state.MainWDHeight, 1) + chrome.height();
    const ScreenArea placed = KeepOnScreen({state.MainWDLeft, state.MainWDTop, width, height}, screens, primary);
    window.resize(width, height);
    window.move(placed.left, placed.top);
    if (window.Toolbar())
        window.Toolbar()->setVisible(state.ToolbarVisible);
    window.OptionsTAB()->setValue(state.MainWDOptionsTab);
    UndoableTextArea* field = window.MainFLD();
    if (withText)
        field->SetText(state.MainWDLastTextModified);
    field->SetSelStart(state.MainWDFieldSelStart);
    field->SetSelLength(state.MainWDFieldSelLength);
    field->verticalScrollBar()->setValue(state.MainWDFieldScrollPos);
    SettleLayout(window);
}

void Restore(MainApp& app, const SavedSession& session)
{
    Guarded("Globals.RestoreSession", [&] {
        const SavedSession whole = session.windows.empty() ? SavedSession{{SessionWindow{}}, {}, false} : session;
        std::vector<MainWindow*> made;

        // Window 0, always; a window that fails on its way is not left behind.
        {
            auto window = std::make_unique<MainWindow>();
            SessionWindow first = whole.windows.front();
            if (whole.firstWindowTakesClipboard && QGuiApplication::clipboard())
                first.MainWDLastTextModified = QStringToUtf8(QGuiApplication::clipboard()->text());
            window->numeroFinestra = 0;
            app.nrFinestra = 0;
            Apply(*window, first, true);
            window->titoloPrecedenteFinestra = Utf8ToQString(first.MainWDTitle);
            app.Enlist(window.get(), true);
            made.push_back(window.release());
        }
        // The further windows, numbered on from 0 and titled by their number.
        for (std::size_t i = 1; i < whole.windows.size(); ++i) {
            auto window = std::make_unique<MainWindow>();
            app.nrFinestra += 1;
            window->numeroFinestra = app.nrFinestra;
            window->setWindowTitle(window->windowTitle() + QLatin1Char(' ') + QString::number(window->numeroFinestra));
            Apply(*window, whole.windows[i], true);
            window->titoloPrecedenteFinestra = Utf8ToQString(whole.windows[i].MainWDTitle);
            app.Enlist(window.get(), false);
            made.push_back(window.release());
        }

        // Back to front: the window of the first title ends in front. Two
        // passes of the side panel's layout, the second at the saved place.
        for (std::size_t index : whole.ShowOrder()) {
            MainWindow* window = made[index];
            const SessionWindow& state = whole.windows[index];
            app.LayOutSidePanel(window, kFirstPassPosition);
            window->show();
            window->raise();
            window->activateWindow();
            SettleLayout(*window);
            app.LayOutSidePanel(window, state.MainWDSplitter);
            // The scroll range exists only once the window is laid out.
            window->MainFLD()->verticalScrollBar()->setValue(state.MainWDFieldScrollPos);
        }
        // The check mark follows the front window.
        if (!made.empty()) {
            const std::vector<std::size_t> order = whole.ShowOrder();
            if (!order.empty())
                app.NoteFront(made[order.back()]);
        }
    });
}

SavedSession Collect(const MainApp& app)
{
    SavedSession session;
    for (const QPointer<MainWindow>& window : app.vettoreFinestre)
        if (window)
            session.windows.push_back(Capture(*window));
    for (MainWindow* window : app.StackingOrder())
        session.order.push_back(QStringToUtf8(window->windowTitle()));
    return session;
}

} // namespace SessionWindows
