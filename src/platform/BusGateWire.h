#pragma once

#include <QByteArray>
#include <QString>

#include <dbus/dbus.h>

#include <cstddef>
#include <exception>
#include <string>

class BusMessage;

// What the parts of the session bus's gate (BusGate) share about libdbus's
// messages: the errors they answer with, the largest message a bus carries,
// and how texts are read from a message and made fit to go into one. The
// sizes of a call's arguments are BusGate::Measure's (BusGateWire.cpp).
namespace BusGateWire {

constexpr const char* kAccessDenied = DBUS_ERROR_ACCESS_DENIED;
constexpr const char* kFailed = DBUS_ERROR_FAILED;
constexpr const char* kUnknownMethod = DBUS_ERROR_UNKNOWN_METHOD;
constexpr const char* kLimitsExceeded = DBUS_ERROR_LIMITS_EXCEEDED;
constexpr const char* kNoMemory = DBUS_ERROR_NO_MEMORY;

// The largest message a bus carries; one larger makes the bus drop the
// connection that sent it.
constexpr std::size_t kBusMessageBytes = DBUS_MAXIMUM_MESSAGE_LENGTH;
// An error's text is read by a person: a few lines.
constexpr std::size_t kMaxErrorTextBytes = 4096;

// A text libdbus lends (a name, a member); empty for none.
std::string Text(const char* text);

// The argument at `index` of a call whose signature has been checked, read
// where libdbus holds it.
DBusMessageIter ArgumentAt(DBusMessage* message, int index);

// A string libdbus takes: valid UTF-8 without NUL (it ends the program over
// anything else), at most `maxBytes` long (cut at a character's start, with
// an ellipsis).
QByteArray BusString(const QString& text, std::size_t maxBytes);

// Appends one string argument; throws std::bad_alloc when libdbus could not.
void AppendString(const BusMessage& message, const char* text);

// "64 MiB", "130.5 MiB".
QString Mebibytes(std::size_t bytes);

// Whether `error` is memory running out, as it comes or as the error guard
// names it.
bool IsOutOfMemory(const std::exception_ptr& error);

} // namespace BusGateWire
