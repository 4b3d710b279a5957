#pragma once

#include "presets/PresetsAlerts.h"

class QWidget;

// While it lives, the presets' messages (a damaged file, a file that could not
// be read or written) show as plain message boxes over the window of `near`,
// the window that asked. A window not on the screen yet (one being built, as
// at start) gets them once it is shown, without holding up its building; a
// window on the screen gets each at once, and the call waits for it to be
// answered.
class PresetsAlertsOver
{
public:
    explicit PresetsAlertsOver(QWidget* near);

    // Shows `alert` over `near`'s window as above; over the window in front
    // when `near` is none.
    static void Show(QWidget* near, const PresetsAlert& alert);
    // The program's own handler, under every PresetsAlertsOver: the messages
    // of whatever asked without a window show over the window in front, and
    // never only on the error stream.
    static void Install();
    // While the program starts, its windows come one by one and the last
    // shown ends in front: a message over the window that asked (the first
    // one made) would end behind the others. The messages wait (Hold) and
    // show once the start is over, over the window in front then
    // (ShowHeld; the whole program's when there is none).
    static void Hold();
    static void ShowHeld(QWidget* front);

private:
    PresetsAlerts::ScopedHandler handler_;
};
