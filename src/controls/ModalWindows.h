#pragma once

#include <QObject>

class QApplication;
class QWidget;

// Keeps the program's modal windows (its alerts, the preset windows) where
// the user can answer them, whatever the window manager does:
// - an alert without a title gets one (WindowTitles::AlertTitle): its
//   message's first line when that is a short subject, else the program's
//   name, since a title bar cuts a long one and the box shows it anyway;
// - a modal window is never left minimized: a window manager may offer to
//   minimize it, and minimizes the window it stands over with it, leaving
//   every window of the program blocked with nothing to answer. Whatever of
//   it was minimized is shown again, the modal window in front;
// - when it closes, the window in front (WindowShowing::ActivateFront: one
//   shown in answer to it, else the one it stood over) is asked to be
//   active, so that the next click and key reach that window's controls even
//   without a window manager to give the focus back (the document window
//   turns its lists and tabs off while it is inactive).
// One watcher serves the whole program: Watch installs it on the application.
class ModalWindows : public QObject
{
public:
    static void Watch(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ModalWindows(QObject* parent);

    void Shown(QWidget* window);
    void Hidden(QWidget* window);
    void StateChanged(QWidget* window);
    // Brings `modal` back: what of it and of the windows it blocks was
    // minimized is shown again, and it comes to the front.
    static void BringBack(QWidget* modal);
};
