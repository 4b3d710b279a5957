/*
 * Helpers between libdbus messages and the gate's own types: they size up an incoming call, find
 * and copy its arguments, and make text fit for a D-Bus string. Receive uses Measure to hold a
 * call against its limits before it is queued, then hands WireBytes of the result to the inbox.
 * The append helper turns libdbus's out-of-memory result into std::bad_alloc, which IsOutOfMemory
 * recognises when CallRequest::Serve catches it.
 */
#include "platform/BusGateWire.h"

#include "errors/core/ExceptionHandler.h"
#include "platform/BusConnection.h"
#include "platform/BusGate.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// What a value takes on the wire besides its bytes (a length, alignment),
// and a message besides its arguments: a header of the bus's names (255
// bytes at most each), the program's path and a signature.
constexpr std::size_t kValueWireBytes = 8;
constexpr std::size_t kHeaderWireBytes = 2048;

// The bytes of one value of a fixed type.
std::size_t FixedSize(int type)
{
    switch (type) {
    case DBUS_TYPE_BYTE:
        return 1;
    case DBUS_TYPE_INT16:
    case DBUS_TYPE_UINT16:
        return 2;
    case DBUS_TYPE_INT64:
    case DBUS_TYPE_UINT64:
    case DBUS_TYPE_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

// Adds to size, recursing into containers. A container counts as an item besides its contents,
// while an array of fixed-size values counts as one item whatever its length. The strings "ab" and
// "c" in an array make 3 items and 3 bytes. Counting stops at maxItems + 1, enough for the caller
// to see the limit passed, and the bytes are then incomplete.
void Measure(DBusMessageIter* arguments, BusGate::Size& size, std::size_t maxItems)
{
    for (int type; (type = dbus_message_iter_get_arg_type(arguments)) != DBUS_TYPE_INVALID;
         dbus_message_iter_next(arguments)) {
        if (++size.items > maxItems) return;
        if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH || type == DBUS_TYPE_SIGNATURE) {
            const char* text = nullptr;
            dbus_message_iter_get_basic(arguments, &text);
            size.bytes += text ? std::strlen(text) : 0;
        } else if (type == DBUS_TYPE_ARRAY && dbus_type_is_fixed(dbus_message_iter_get_element_type(arguments)) &&
                   dbus_message_iter_get_element_type(arguments) != DBUS_TYPE_UNIX_FD) {
            DBusMessageIter items;
            dbus_message_iter_recurse(arguments, &items);
            const void* data = nullptr;
            int count = 0;
            dbus_message_iter_get_fixed_array(&items, &data, &count);
            size.bytes += static_cast<std::size_t>(count) * FixedSize(dbus_message_iter_get_element_type(arguments));
        } else if (dbus_type_is_container(type)) {
            DBusMessageIter inner;
            dbus_message_iter_recurse(arguments, &inner);
            Measure(&inner, size, maxItems);
            if (size.items > maxItems) return;
        } else {
            size.bytes += FixedSize(type);
        }
    }
}

} // namespace

namespace BusGateWire {

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The index counts from 0 and is not checked against the number of arguments: past the end, the
// iterator's type is DBUS_TYPE_INVALID.
DBusMessageIter ArgumentAt(DBusMessage* message, int index)
{
    DBusMessageIter argument;
    dbus_message_iter_init(message, &argument);
    while (index-- > 0)
        dbus_message_iter_next(&argument);
    return argument;
}

QByteArray BusString(const QString& text, std::size_t maxBytes)
{
    QByteArray bytes = text.toUtf8();
    // Done before validation, which would otherwise stop at the first NUL.
    bytes.replace('\0', "\xEF\xBF\xBD");
    if (!dbus_validate_utf8(bytes.constData(), nullptr)) return QByteArrayLiteral("(not valid UTF-8)");
    if (static_cast<std::size_t>(bytes.size()) > maxBytes) {
        qsizetype end = static_cast<qsizetype>(maxBytes);
        // Steps back over continuation bytes so that no character is cut in half. With maxBytes 2,
        // "aé" (61 C3 A9) has a continuation byte at 2, so end becomes 1 and the result is "a"
        // plus the ellipsis, whose three bytes come on top of the cut.
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
        bytes.append("\xE2\x80\xA6");
    }
    return bytes;
}

void AppendString(const BusMessage& message, const char* text)
{
    if (!dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) throw std::bad_alloc();
}

QString Mebibytes(std::size_t bytes)
{
    // Whole mebibytes show no decimals: 2097152 gives "2 MiB", 1572864 gives "1.5 MiB".
    const int decimals = bytes % (std::size_t(1) << 20) == 0 ? 0 : 1;
    return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', decimals) + QStringLiteral(" MiB");
}

// The pointer must not be null, as rethrowing a null one is undefined. A length_error counts as
// well: a string or vector was asked to grow past its maximum.
bool IsOutOfMemory(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::length_error&) {
        return true;
    } catch (const std::exception& named) {
        // Also catches a bad_alloc that reaches here as another exception carrying its converted
        // message, by comparing texts. The reference text is made once, on first need.
        static const std::string outOfMemory =
            ExceptionHandler::ConversionMessage(std::make_exception_ptr(std::bad_alloc()));
        return named.what() == outOfMemory;
    } catch (...) {
        return false;
    }
}

} // namespace BusGateWire

BusGate::Size BusGate::Measure(DBusMessage* message, std::size_t maxItems)
{
    Size size;
    DBusMessageIter arguments;
    // Init returns false for a message without arguments, which leaves size as constructed. The ::
    // picks the function above, since the member's name hides it here.
    if (dbus_message_iter_init(message, &arguments)) ::Measure(&arguments, size, maxItems);
    return size;
}

// An estimate, not an exact length: 100 bytes in 2 items give 100 + 16 + 2048 = 2164.
std::size_t BusGate::WireBytes(Size size)
{
    return size.bytes + kValueWireBytes * size.items + kHeaderWireBytes;
}
