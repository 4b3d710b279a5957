#include "app/TestHook.h"

#include "app/EntryPoints.h"
#include "app/MainApp.h"
#include "app/SessionWindows.h"
#include "controls/AutoSaveEditField.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/SelectionText.h"
#include "controls/SpellChecker.h"
#include "controls/UndoableTextArea.h"
#include "controls/VirtualTabs.h"
#include "document/MainWindow.h"
#include "document/WindowHooks.h"
#include "errors/GuardedHandler.h"
#include "menus/MainToolbar.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "menus/SearchFieldToolbarItem.h"
#include "menus/WindowMenu.h"
#include "platform/PrimarySelection.h"
#include "platform/WindowShowing.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "platform/core/CFPreferencesMBS.h"
#include "prefs/core/SavedSession.h"
#include "prefs/core/GlobalsSettings.h"

#include <QAction>
#include <QApplication>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <new>

namespace TestHook {

namespace {

MainWindow* Numbered(MainApp& app, int number)
{
    for (const QPointer<MainWindow>& w : app.vettoreFinestre)
        if (w && w->numeroFinestra == number)
            return w;
    return nullptr;
}

// Every window's state and the program's, as `dump` writes them.
QByteArray DumpText(MainApp& app)
{
    QByteArray out;
    for (const QPointer<MainWindow>& w : app.vettoreFinestre) {
        if (!w)
            continue;
        const SessionWindow s = SessionWindows::Capture(*w);
        const QString entry = w->myMenu ? w->myMenu->Text() : QString();
        out.append(QStringLiteral("window %1 visible=%2 active=%3 checked=%4 ")
                      .arg(w->numeroFinestra)
                      .arg(w->isVisible() ? 1 : 0)
                      .arg(QApplication::activeWindow() == w ? 1 : 0)
                      .arg(w->myMenu && w->myMenu->Checked() ? 1 : 0)
                      .toUtf8());
        out.append(QStringLiteral("title=%3 menu=%4 sel=%5,%6 splitter=%7 tab=%8 text=")
                      .arg(QString::fromUtf8(QByteArray::fromStdString(s.MainWDTitle).toPercentEncoding()))
                      .arg(QString::fromUtf8(entry.toUtf8().toPercentEncoding()))
                      .arg(s.MainWDFieldSelStart)
                      .arg(s.MainWDFieldSelLength)
                      .arg(s.MainWDSplitter)
                      .arg(s.MainWDOptionsTab)
                      .toUtf8());
        out.append(QByteArray::fromStdString(s.MainWDLastTextModified.str()).toPercentEncoding());
        out.append("\n");
    }
    QString front;
    for (MainWindow* w : app.StackingOrder())
        front += w->windowTitle() + QLatin1Char('|');
    out.append(QStringLiteral("order %1\n").arg(front).toUtf8());
    const StatWD* stats = StatWD::Existing();
    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    out.append(QStringLiteral("program iconized=%1 drop=%2 statistics=%3 statpos=%4,%5 boxes=")
                  .arg(Globals::isIconized ? 1 : 0)
                  .arg(IconizeWD::IsOpen() && IconizeWD::Shared()->isVisible() ? 1 : 0)
                  .arg(stats && stats->isVisible() ? 1 : 0)
                  .arg(stats ? stats->x() : 0)
                  .arg(stats ? stats->y() : 0)
                  .toUtf8());
    // The text of every message box on the screen, held modal or not (the
    // start's warnings), separated by commas.
    QByteArrayList boxes;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (const auto* shown = qobject_cast<QMessageBox*>(top); shown && shown->isVisible())
            boxes << shown->text().toUtf8().toPercentEncoding();
    out.append(boxes.join(','));
    out.append(" modal=");
    if (box)
        out.append(box->text().toUtf8().toPercentEncoding());
    out.append("\n");
    return out;
}

void WriteWhole(const QString& path, const QByteArray& data)
{
    // Written aside and renamed into place, so that a test polling for the
    // file never reads half of it.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(data);
    out.commit();
}

// The centre of each tab of window N's side panel, a point of its text area
// below its text and the centre of each element of the list its tab shows.
void WhereTabsAndList(QIODevice& out, MainWindow& window)
{
    VirtualTabs& tabs = *window.OptionsTAB();
    const int y = tabs.stripTop() + tabs.pieceHeight() / 2;
    std::map<int, std::pair<int, int>> spans;
    for (int x = 0; x < tabs.width(); ++x)
        if (const int tab = tabs.tabForPosition(x, y); tab >= 0) {
            auto [it, added] = spans.try_emplace(tab, x, x);
            it->second.second = x;
        }
    for (const auto& [tab, span] : spans) {
        const QPoint at = tabs.mapToGlobal(QPoint((span.first + span.second) / 2, y));
        out.write(QStringLiteral("tab %1 %2 %3\n").arg(tab).arg(at.x()).arg(at.y()).toUtf8());
    }
    // The text area: below its text, where a drop lands at the text's end.
    QWidget* area = window.MainFLD()->viewport();
    const QPoint below = area->mapToGlobal(QPoint(area->width() / 2, area->height() * 3 / 4));
    out.write(QStringLiteral("text 0 %1 %2\n").arg(below.x()).arg(below.y()).toUtf8());
    FilterSelector* list = tabs.Value() == 2 ? window.PresetsFilterSelector() : window.CommandsFilterSelector();
    if (list && list->isVisible()) {
        for (const auto& section : list->getSections())
            for (const auto& element : section->getElements()) {
                if (element->getText().isEmpty())
                    continue;
                // Over the start of its name (a short name is a narrow
                // target), the list scrolled to its top as at start.
                const QPoint at = list->mapToGlobal(
                    QPoint(14, element->getLastY() + element->getHeight() / 2));
                out.write("element " + element->getText().toUtf8().toPercentEncoding()
                          + QStringLiteral(" %1 %2\n").arg(at.x()).arg(at.y()).toUtf8());
            }
    }
}

// The centres of the menu titles, of the toolbar's buttons, of the items of
// an open menu, of the misspelt words and of a few controls.
void WhereControls(QIODevice& out, MainWindow& window)
{
    const auto point = [&out](const QString& name, const QWidget* widget, QPoint at) {
        const QPoint p = widget->mapToGlobal(at);
        out.write(QStringLiteral("point %1 %2 %3\n").arg(name).arg(p.x()).arg(p.y()).toUtf8());
    };
    if (const QMenuBar* bar = window.menuBar()) {
        for (QAction* title : bar->actions())
            if (const MenuItem* item = MenuItem::FromAction(title))
                point(item->Name(), bar, bar->actionGeometry(title).center());
    }
    if (const MainToolbar* toolbar = window.Toolbar(); toolbar && toolbar->isVisible()) {
        for (int k = 0; k < toolbar->Count(); ++k) {
            const ToolItem* item = toolbar->Item(k);
            const QWidget* button = toolbar->widgetForAction(toolbar->Item(k));
            if (button && button->isVisible()) {
                const QPoint at = button->mapToGlobal(button->rect().center());
                out.write(QStringLiteral("tool %1 %2 %3\n").arg(item->Name()).arg(at.x()).arg(at.y()).toUtf8());
            }
        }
    }
    // A place named by a text of its own (any characters), percent-encoded.
    const auto named = [&out](const char* kind, const QString& name, const QWidget* widget, QPoint at) {
        const QPoint p = widget->mapToGlobal(at);
        out.write(kind + (" " + name.toUtf8().toPercentEncoding())
                  + QStringLiteral(" %1 %2\n").arg(p.x()).arg(p.y()).toUtf8());
    };
    if (const auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : popup->actions()) {
            const MenuItem* item = MenuItem::FromAction(action);
            if (item && !item->IsSeparator())
                point(item->Name(), popup, popup->actionGeometry(action).center());
            else if (!item && !action->isSeparator() && !action->text().isEmpty())
                // An item of that menu's own: a spelling suggestion, Ignore.
                named("action", action->text(), popup, popup->actionGeometry(action).center());
        }
    }
    // The middle of each word the text area underlines as misspelt.
    if (const SpellChecker* spelling = SpellChecker::Of(window.MainFLD())) {
        const UndoableTextArea& field = *window.MainFLD();
        for (const auto& [start, length] : spelling->Underlined()) {
            QTextCursor word(field.document());
            word.setPosition(start);
            word.setPosition(start + length, QTextCursor::KeepAnchor);
            QTextCursor middle(field.document());
            middle.setPosition(start + length / 2);
            named("misspelt", word.selectedText(), field.viewport(), field.cursorRect(middle).center());
        }
    }
    const QWidget* search = window.SearchTB()->SearchField();
    point(QStringLiteral("SearchTB"), search, search->rect().center());
    const QWidget* replace = window.QuickReplace().ChangeFromFLD(0);
    point(QStringLiteral("ChangeFromFLD0"), replace, replace->rect().center());
}

// The control that has the focus, the windows on the screen, the menu title
// highlighted and the Edit items as an opened Edit menu shows them.
void WhatIsShown(QIODevice& out, MainWindow& window)
{
    const QWidget* focus = QApplication::focusWidget();
    out.write(QStringLiteral("focus %1 %2\n")
                  .arg(QString::fromLatin1(focus ? focus->metaObject()->className() : "none"),
                       focus && !focus->objectName().isEmpty() ? focus->objectName() : QStringLiteral("-"))
                  .toUtf8());
    // The active window and every window on the screen, by class.
    const QWidget* active = QApplication::activeWindow();
    out.write(QByteArray("active ") + (active ? active->metaObject()->className() : "none") + "\n");
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            out.write(QByteArray("shown ") + top->metaObject()->className() + "\n");
    }
    // A list open over a control that is not a menu (the file dialog's
    // completion list).
    if (const QWidget* popup = QApplication::activePopupWidget(); popup && !qobject_cast<const QMenu*>(popup))
        out.write(QByteArray("popup ") + popup->metaObject()->className() + "\n");
    // The menu title the bar shows highlighted, "-" for none.
    const QAction* highlighted = window.menuBar() ? window.menuBar()->activeAction() : nullptr;
    const MenuItem* title = MenuItem::FromAction(highlighted);
    out.write(QStringLiteral("highlighted %1\n").arg(title ? title->Name() : QStringLiteral("-")).toUtf8());
    if (const MenuItem* edit = Menu::Shared()->Child(Menu::kEditMenuName)) {
        for (int row = 0; row < edit->Count(); ++row) {
            const MenuItem* item = edit->Item(row);
            if (!item->IsSeparator() && item->Count() == 0)
                out.write(QStringLiteral("enabled %1 %2\n").arg(item->Name()).arg(item->Enabled() ? 1 : 0).toUtf8());
        }
    }
}

// Where the user clicks on window N's controls, and what a user sees: the
// centre of each tab and of each element of the list its tab shows, a point
// of the text area below its text, the centres of the menu titles, of the
// items of an open menu, of a few controls and of the misspelt words, on the
// screen; the control that has the focus; the Edit items as an opened Edit
// menu shows them.
void Where(MainWindow& window, const QString& path)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    WhereTabsAndList(out, window);
    WhereControls(out, window);
    WhatIsShown(out, window);
    out.commit();
}

void Trigger(const QString& itemName)
{
    if (MenuItem* item = Menu::Shared()->Lookup(itemName); item && item->SharedAction())
        item->SharedAction()->trigger();
}

// What the next step waits for: the window a step made to be on the screen,
// or the window it brought to the front to be active (the X server does both
// a moment later, and an activation that came after later steps would change
// the window order behind their back).
struct Settle
{
    QPointer<MainWindow> window;
    bool active = false;
};

Settle Run(MainApp& app, EntryPoints& entryPoints, const QByteArray& line)
{
    const QList<QByteArray> w = line.trimmed().split(' ');
    if (w.isEmpty() || w[0].isEmpty())
        return {};
    const QByteArray& step = w[0];
    MainWindow* window = w.size() > 1 ? Numbered(app, w[1].toInt()) : nullptr;
    if (step == "new") {
        Trigger(QStringLiteral("MenuFileNewText"));
        return {app.vettoreFinestre.empty() ? nullptr : app.vettoreFinestre.back().data(), false};
    } else if (step == "open") {
        // The rest of the line, blanks and all.
        const QString path = QString::fromUtf8(line.trimmed().mid(step.size() + 1));
        app.ChooseFileToOpen = [path] { return path; };
        Trigger(QStringLiteral("MenuFileOpen"));
        app.ChooseFileToOpen = nullptr;
        return {app.vettoreFinestre.empty() ? nullptr : app.vettoreFinestre.back().data(), false};
    } else if (step == "save") {
        // The rest of the line, blanks and all.
        const QString path = QString::fromUtf8(line.trimmed().mid(step.size() + 1));
        WindowHooks& hooks = WindowHooks::Current();
        const auto chooser = hooks.chooseSaveFile;
        hooks.chooseSaveFile = [path](QWidget*) { return path; };
        Trigger(QStringLiteral("MenuFileSaveAs"));
        hooks.chooseSaveFile = chooser;
    } else if (step == "choose-save") {
        // As `save`, once this step has ended (as `choose`): the next steps
        // run while the alert of a failed save waits for its answer.
        const QString path = QString::fromUtf8(line.trimmed().mid(step.size() + 1));
        QTimer::singleShot(0, &app, [path] {
            WindowHooks& hooks = WindowHooks::Current();
            const auto chooser = hooks.chooseSaveFile;
            hooks.chooseSaveFile = [path](QWidget*) { return path; };
            Trigger(QStringLiteral("MenuFileSaveAs"));
            hooks.chooseSaveFile = chooser;
        });
    } else if (step == "text" && window) {
        window->MainFLD()->SetText(QByteArray::fromPercentEncoding(w.value(2)).toStdString());
    } else if (step == "select" && window) {
        window->MainFLD()->SetSelStart(w.value(2).toLongLong());
        window->MainFLD()->SetSelLength(w.value(3).toLongLong());
    } else if (step == "splitter" && window) {
        app.LayOutSidePanel(window, w.value(2).toInt());
    } else if (step == "front" && window) {
        WindowShowing::BringToFront(window);
        return {window, true};
    } else if (step == "entry" && window && window->myMenu && window->myMenu->SharedAction()) {
        window->myMenu->SharedAction()->trigger();
    } else if (step == "where" && window) {
        Where(*window, QString::fromUtf8(w.value(2)));
    } else if (step == "dump") {
        WriteWhole(QString::fromUtf8(w.value(1)), DumpText(app));
    } else if (step == "iconize") {
        Trigger("MenuWindowIconize");
    } else if (step == "dismiss") {
        // The modal box up, else a box that is up without holding the other
        // windows (the start's warnings).
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!box && top->isVisible())
                box = qobject_cast<QMessageBox*>(top);
        }
        if (box)
            box->reject();
    } else if (step == "quit") {
        Trigger(QStringLiteral("MenuFileQuit"));
    } else if (step == "menu") {
        Trigger(QString::fromLatin1(w.value(1)));
    } else if (step == "choose") {
        // Once this step has returned: the steps after it run while a modal
        // box that the item puts up waits for its answer.
        QTimer::singleShot(0, &app, [name = QString::fromLatin1(w.value(1))] { Trigger(name); });
    } else if (step == "wmclose" && window && window->windowHandle()) {
        // What a window manager's close does: the platform window is asked
        // to close, and Qt hands the widget its close event.
        window->windowHandle()->close();
    } else if (step == "tray-collect") {
        if (CollectTrayIcon* tray = entryPoints.trayIcon())
            tray->Collect();
    }
    return {};
}

// True once `settle` holds. Without a window manager the X server may drop
// an activation (its time can be older than the last focus change): it is
// asked for again.
bool Settled(const Settle& settle)
{
    if (!settle.window)
        return true;
    if (!settle.active)
        return settle.window->windowHandle() && settle.window->windowHandle()->isExposed();
    if (QApplication::activeWindow() == settle.window)
        return true;
    settle.window->activateWindow();
    return false;
}

// Runs `then` once `ready` answers True or `deadline` has passed, asking
// again every 50 ms; the event loop runs in between.
void When(MainApp& app, std::function<bool()> ready, QDeadlineTimer deadline, std::function<void()> then)
{
    if (ready() || deadline.hasExpired()) {
        then();
        return;
    }
    QTimer::singleShot(50, &app, [&app, ready = std::move(ready), deadline, then = std::move(then)] {
        When(app, ready, deadline, then);
    });
}

// What the test asks of the program through its environment besides the
// steps: saves of the settings that fail, and lower limits.
void TakeTestSettings()
{
    const QString failSave = qEnvironmentVariable("SIVLO_TEST_FAIL_SAVE");
    if (failSave == QLatin1String("1")) {
        CFPreferencesMBS::Shared().SetWriter([](const std::filesystem::path&, std::string_view, std::string& error) {
            error = "Permission denied (the settings folder cannot be written)";
            return false;
        });
    } else if (failSave == QLatin1String("memory")) {
        CFPreferencesMBS::Shared().SetWriter(
            [](const std::filesystem::path&, std::string_view, std::string&) -> bool { throw std::bad_alloc(); });
    }
    // Limits lowered, so that a test meets them without gigabytes or
    // hundreds of windows, and windows slowed, to act while they come.
    bool number = false;
    if (const qulonglong limit = qEnvironmentVariable("SIVLO_TEST_SETTINGS_LIMIT").toULongLong(&number); number)
        CFPreferencesMBS::Shared().SetSizeLimit(limit);
    if (const qulonglong windows = qEnvironmentVariable("SIVLO_TEST_MAX_WINDOWS").toULongLong(&number); number)
        SavedSession::maxWindows = windows;
    if (const int pause = qEnvironmentVariable("SIVLO_TEST_WINDOW_PAUSE").toInt(&number); number)
        SessionWindows::SetPauseBetweenWindows(pause);
    if (const int deadline = qEnvironmentVariable("SIVLO_TEST_READ_DEADLINE").toInt(&number); number && deadline > 0)
        SelectionText::deadline = std::chrono::milliseconds(deadline);
}

// Runs `words` when it is a step that waits (for a file, for a modal box, or
// keeping the GUI thread busy) or that watches the windows while the others
// run, and then `next`; false for any other step.
bool RanWaitingStep(MainApp& app, const QList<QByteArray>& words, const std::shared_ptr<std::function<void()>>& next)
{
    if (words.value(0) == "wait") {
        const QString path = QString::fromUtf8(words.value(1));
        When(app, [path] { return path.isEmpty() || QFileInfo::exists(path); }, QDeadlineTimer::Forever,
             [next] { (*next)(); });
        return true;
    }
    if (words.value(0) == "hold") {
        // The GUI thread kept busy, as a long layout keeps it: no event
        // loop until PATH exists. PATH.held says that it has begun.
        const QString path = QString::fromUtf8(words.value(1));
        QFile held(path + QStringLiteral(".held"));
        if (!held.open(QIODevice::WriteOnly))
            qWarning("Sivlo: the hold step could not say that it has begun");
        while (!path.isEmpty() && !QFileInfo::exists(path))
            QThread::msleep(20);
        QTimer::singleShot(0, &app, [next] { (*next)(); });
        return true;
    }
    if (words.value(0) == "wait-modal") {
        When(app, [] { return QApplication::activeModalWidget() != nullptr; }, QDeadlineTimer::Forever,
             [next] { (*next)(); });
        return true;
    }
    if (words.value(0) == "watch") {
        const QString path = QString::fromUtf8(words.value(1));
        const QString until = QString::fromUtf8(words.value(2));
        auto written = std::make_shared<QByteArray>();
        When(app, [&app, path, until, written] {
            if (until.isEmpty() || QFileInfo::exists(until))
                return true;
            if (QByteArray now = DumpText(app); now != *written) {
                WriteWhole(path, now);
                *written = std::move(now);
            }
            return false;
        }, QDeadlineTimer::Forever, [next] { (*next)(); });
        return true;
    }
    return false;
}

// Runs `next`, the first step, once the start is over.
void AfterStart(MainApp& app, const std::shared_ptr<std::function<void()>>& next)
{
    // The first step once the restore has made every window, start-up's
    // windows are on the screen and the active one has stayed so for half a
    // second (a few seconds at most, the restore's time not counted): a
    // restored session activates its windows back to front, and the X server
    // carries the activations out a moment later, so that the steps must not
    // look at the windows' order before the last one has come.
    QTimer::singleShot(300, &app, [&app, next] {
        When(app, [&app] { return !SessionWindows::Restoring(app); }, QDeadlineTimer::Forever, [&app, next] {
            auto active = std::make_shared<QPointer<QWidget>>();
            auto since = std::make_shared<QElapsedTimer>();
            When(app, [&app, active, since] {
                QWidget* now = QApplication::activeWindow();
                if (!now || now != active->data() || !since->isValid()) {
                    *active = now;
                    since->start();
                    return false;
                }
                for (const QPointer<MainWindow>& w : app.vettoreFinestre)
                    if (w && w->isVisible() && !(w->windowHandle() && w->windowHandle()->isExposed()))
                        return false;
                return since->elapsed() >= 500;
            }, QDeadlineTimer(8000), [next] { (*next)(); });
        });
    });
}

} // namespace

void Start(MainApp& app, EntryPoints& entryPoints)
{
    TakeTestSettings();
    const QString file = qEnvironmentVariable("SIVLO_TEST_ACTIONS");
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    auto steps = std::make_shared<QList<QByteArray>>(in.readAll().split('\n'));
    auto next = std::make_shared<std::function<void()>>();
    *next = [&app, &entryPoints, steps, next] {
        if (steps->isEmpty())
            return;
        // Files handed over from outside open one a turn, and a request
        // from outside may wait for another program's text: a step comes
        // after the last of them, as a user's next action would, or once one
        // of them waits for the user's answer to a question.
        const auto filesComing = [&entryPoints] {
            return (entryPoints.OpeningFiles() || entryPoints.inbox().Busy()) && !QApplication::activeModalWidget();
        };
        if (filesComing()) {
            When(app, [filesComing] { return !filesComing(); }, QDeadlineTimer::Forever, [next] { (*next)(); });
            return;
        }
        const QByteArray line = steps->takeFirst();
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (RanWaitingStep(app, words, next))
            return;
        const Settle settle = GuardedHandler("TestHook.Run", [&] { return Run(app, entryPoints, line); }, Settle{});
        // One step per turn of the event loop, with time for the X server to
        // map the windows in between, and until the step's window has
        // settled (a few seconds at most).
        QTimer::singleShot(100, &app, [&app, settle, next] {
            When(app, [settle] { return Settled(settle); }, QDeadlineTimer(5000), [next] { (*next)(); });
        });
    };
    AfterStart(app, next);
}


} // namespace TestHook
