/*
 * Shows, closes and activates the running application's windows for tests. CloseAll() asks each
 * window to close itself and then calls Settle(), which carries out the deletions and events this
 * leaves behind.
 */
#include "AppWindows.h"

#include "WaitLimits.h"

#include "about/AboutBox.h"
#include "app/MainApp.h"
#include "controls/SelectAllTextArea.h"
#include "document/MainWindow.h"
#include "panels/FindWindow.h"
#include "panels/IconizeWD.h"
#include "panels/StatWD.h"
#include "prefs/PreferencesWD.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <vector>

namespace AppWindows {

void Settle()
{
    // Deferred deletes are sent by name because processEvents() does not deliver those posted at
    // its own loop level.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void CloseAll()
{
    IconizeWD::deIconizeIfOpen();
    if (StatWD* stats = StatWD::Existing())
        stats->close();
    if (FindWindow* find = FindWindow::Existing())
        find->close();
    if (PreferencesWD* prefs = PreferencesWD::Existing())
        prefs->close();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<AboutBox*>(w) && w->isVisible())
            w->close();
    // Walks a copy of guarded pointers, so the loop holds even if closing a window changes the
    // list or deletes another window.
    for (const QPointer<MainWindow>& w : std::vector<QPointer<MainWindow>>(App()->vettoreFinestre))
        if (w)
            w->close();
    Settle();
}

bool Activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, kSettleTimeoutMs);
}

} // namespace AppWindows
