/*
 * Builds the one set of window hooks on first use, with a working beep and warning box; the four
 * file and print hooks start null, which selects the standard dialogs.
 */
#include "document/WindowHooks.h"

#include "controls/PlainMessage.h"
#include "errors/QtTextConversion.h"

#include <QApplication>

WindowHooks& WindowHooks::Current()
{
    static WindowHooks hooks{[] { QApplication::beep(); },
                             [](QWidget* parent, const std::string& message, const std::string& explanation) {
                                 ShowModalAlert(parent, QMessageBox::Warning, Utf8ToQString(message),
                                                Utf8ToQString(explanation));
                             },
                             nullptr, nullptr, nullptr, nullptr};
    return hooks;
}
