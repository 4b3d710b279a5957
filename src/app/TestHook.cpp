#include "app/TestHook.h"

#include "app/MainApp.h"
#include "app/SessionWindows.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "errors/GuardedHandler.h"
#include "menus/Menu.h"
#include "menus/MenuItem.h"
#include "menus/WindowMenu.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QAction>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace TestHook {

namespace {

MainWindow* Numbered(MainApp& app, int number)
{
    for (const QPointer<MainWindow>& w : app.vettoreFinestre)
        if (w && w->numeroFinestra == number)
            return w;
    return nullptr;
}

void Dump(MainApp& app, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const QPointer<MainWindow>& w : app.vettoreFinestre) {
        if (!w)
            continue;
        const SessionWindow s = SessionWindows::Capture(*w);
        const QString entry = w->myMenu ? w->myMenu->Text() : QString();
        out.write(QStringLiteral("window %1 visible=%2 title=%3 menu=%4 sel=%5,%6 splitter=%7 tab=%8 text=")
                      .arg(w->numeroFinestra)
                      .arg(w->isVisible() ? 1 : 0)
                      .arg(QString::fromUtf8(QByteArray::fromStdString(s.MainWDTitle).toPercentEncoding()))
                      .arg(QString::fromUtf8(entry.toUtf8().toPercentEncoding()))
                      .arg(s.MainWDFieldSelStart)
                      .arg(s.MainWDFieldSelLength)
                      .arg(s.MainWDSplitter)
                      .arg(s.MainWDOptionsTab)
                      .toUtf8());
        out.write(QByteArray::fromStdString(s.MainWDLastTextModified).toPercentEncoding());
        out.write("\n");
    }
    QString front;
    for (MainWindow* w : app.StackingOrder())
        front += w->windowTitle() + QLatin1Char('|');
    out.write(QStringLiteral("order %1\n").arg(front).toUtf8());
}

void Trigger(const char* itemName)
{
    if (MenuItem* item = Menu::Shared()->Lookup(QString::fromLatin1(itemName)); item && item->SharedAction())
        item->SharedAction()->trigger();
}

void Run(MainApp& app, const QByteArray& line)
{
    const QList<QByteArray> w = line.trimmed().split(' ');
    if (w.isEmpty() || w[0].isEmpty())
        return;
    const QByteArray& step = w[0];
    MainWindow* window = w.size() > 1 ? Numbered(app, w[1].toInt()) : nullptr;
    if (step == "new") {
        Trigger("MenuFileNewText");
    } else if (step == "text" && window) {
        window->MainFLD()->SetText(QByteArray::fromPercentEncoding(w.value(2)).toStdString());
    } else if (step == "select" && window) {
        window->MainFLD()->SetSelStart(w.value(2).toLongLong());
        window->MainFLD()->SetSelLength(w.value(3).toLongLong());
    } else if (step == "splitter" && window) {
        app.LayOutSidePanel(window, w.value(2).toInt());
    } else if (step == "front" && window) {
        window->raise();
        window->activateWindow();
        app.NoteFront(window);
    } else if (step == "dump") {
        Dump(app, QString::fromUtf8(w.value(1)));
    } else if (step == "quit") {
        Trigger("MenuFileQuit");
    } else if (step == "wmclose" && window && window->windowHandle()) {
        // What a window manager's close does: the platform window is asked
        // to close, and Qt hands the widget its close event.
        window->windowHandle()->close();
    }
}

} // namespace

void Start(MainApp& app)
{
    if (qEnvironmentVariable("SIVLO_TEST_FAIL_SAVE") == QLatin1String("1")) {
        CFPreferencesMBS::Shared().SetWriter([](const std::filesystem::path&, std::string_view, std::string& error) {
            error = "Permission denied (the settings folder cannot be written)";
            return false;
        });
    }
    const QString file = qEnvironmentVariable("SIVLO_TEST_ACTIONS");
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    auto steps = std::make_shared<QList<QByteArray>>(in.readAll().split('\n'));
    auto next = std::make_shared<std::function<void()>>();
    *next = [&app, steps, next] {
        if (steps->isEmpty())
            return;
        const QByteArray line = steps->takeFirst();
        GuardedHandler("TestHook.Run", [&] { Run(app, line); });
        // One step per turn of the event loop, with time for the X server to
        // map the windows in between.
        QTimer::singleShot(100, &app, [next] { (*next)(); });
    };
    QTimer::singleShot(300, &app, [next] { (*next)(); });
}

} // namespace TestHook
