#include "controls/ModalWindows.h"

#include "controls/WindowTitles.h"
#include "errors/GuardedHandler.h"
#include "platform/WindowShowing.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

bool IsModalWindow(const QWidget* w)
{
    return w && w->isWindow() && w->windowModality() != Qt::NonModal;
}

// The windows a modal window stands over, nearest first: the window of its
// parent, that window's parent's, and so on.
std::vector<QWidget*> WindowsBelow(QWidget* modal)
{
    std::vector<QWidget*> below;
    for (QWidget* parent = modal->parentWidget(); parent; parent = parent->parentWidget()) {
        parent = parent->window();
        below.push_back(parent);
    }
    return below;
}

} // namespace

void ModalWindows::Watch(QApplication& app)
{
    static ModalWindows* watcher = nullptr;
    if (watcher)
        return;
    watcher = new ModalWindows(&app);
    app.installEventFilter(watcher);
}

ModalWindows::ModalWindows(QObject* parent) : QObject(parent) {}

bool ModalWindows::eventFilter(QObject* watched, QEvent* event)
{
    void (ModalWindows::*handler)(QWidget*) = nullptr;
    switch (event->type()) {
    case QEvent::Show:
        handler = &ModalWindows::Shown;
        break;
    case QEvent::Hide:
        handler = &ModalWindows::Hidden;
        break;
    case QEvent::WindowStateChange:
        handler = &ModalWindows::StateChanged;
        break;
    default:
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow())
        GuardedHandler("ModalWindows.Event", [&] { (this->*handler)(w); });
    return false;
}

void ModalWindows::Shown(QWidget* window)
{
    // Before the window reaches the screen: the window manager reads its
    // title once it is mapped.
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->windowTitle().isEmpty())
        box->setWindowTitle(WindowTitles::AlertTitle(box->text()));
    // Asked to be active at once: the keys typed next are its.
    if (IsModalWindow(window))
        WindowShowing::BringToFront(window);
}

void ModalWindows::Hidden(QWidget* window)
{
    if (!IsModalWindow(window))
        return;
    // Once the window is off the screen and Qt has taken its leave of it.
    QTimer::singleShot(0, this, [] { GuardedHandler("ModalWindows.Closed", [] { WindowShowing::ActivateFront(); }); });
}

void ModalWindows::StateChanged(QWidget* window)
{
    if (!window->isMinimized())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // A window manager minimizes a dialog together with the windows it
    // stands over (and those with it).
    const std::vector<QWidget*> below = WindowsBelow(modal);
    if (window != modal && std::find(below.begin(), below.end(), window) == below.end())
        return;
    QPointer<QWidget> up(modal);
    QTimer::singleShot(0, this, [up] {
        if (up && up == QApplication::activeModalWidget())
            GuardedHandler("ModalWindows.BringBack", [&] { BringBack(up); });
    });
}

void ModalWindows::BringBack(QWidget* modal)
{
    std::vector<QWidget*> chain = WindowsBelow(modal);
    // The farthest window first, so that each one shown stands over the last.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->isMinimized())
            (*it)->showNormal();
    WindowShowing::BringToFront(modal);
}
