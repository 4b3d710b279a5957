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

private:
    PresetsAlerts::ScopedHandler handler_;
};
