#pragma once

#include <QMessageBox>
#include <QString>

#include <chrono>
#include <functional>
#include <string_view>

class QUrl;
class QWidget;

// The window a modal box of the program stands over: the top-level window of
// `near` (a control, a page or a window) while that window is shown and
// enabled, otherwise none, and the box is then modal to the whole program.
// Never the control itself: the program disables controls (a document
// window's lists while the window is inactive), and a box whose parent is
// disabled is disabled with it, so that it takes no key and no click while it
// blocks every window.
QWidget* ModalParent(QWidget* near);

// A text of the program's tables, whose lines break at carriage returns, as
// Qt's widgets break lines.
QString TableText(std::string_view text);

// A modal message of one text and an OK button, without an icon: the form of
// the presets' alerts (the message and its explanation joined by an empty line).
void ShowPlainMessage(QWidget* near, const QString& text);

// A modal alert: the message, its explanation under it, the icon and one
// button, which takes `caption` when one is given.
void ShowModalAlert(QWidget* near, QMessageBox::Icon icon, const QString& message, const QString& explanation,
                    const QString& caption = {});

// Opens `address` in the user's web browser, with `open` when one is given
// (true when a browser started), else as the desktop does. When it could not
// be opened, an alert over `near` says so and shows the address in a label
// from which it can be selected and copied, so that the user can still reach
// the page. On X11 Qt hands an address to xdg-open and counts it opened
// once xdg-open has started, whatever xdg-open then finds: there the program
// runs xdg-open itself (OpenWebAddressWith), as Qt would, and learns how it
// ended.
void OpenWebAddress(QWidget* near, const QString& address,
                    const std::function<bool(const QUrl& address)>& open = {});

// How long an opener has to say that it failed. Some openers end only when
// the browser they started ends (xdg-open on a desktop it does not know):
// one still running by then has opened the address, and what it answers
// later is not about the address.
inline constexpr std::chrono::milliseconds kWebAddressOpenerPatience{20000};

// Runs `opener` (xdg-open) with `address` without waiting for it: the alert
// of OpenWebAddress comes when it cannot be started or ends with a failure
// status within `patience`. An opener still running when the quit goes ahead
// goes on; the program stops waiting for it then.
void OpenWebAddressWith(QWidget* near, const QString& address, const QString& opener,
                        std::chrono::milliseconds patience = kWebAddressOpenerPatience);

// How many openers that OpenWebAddressWith started have not ended yet.
int RunningWebAddressOpeners();
