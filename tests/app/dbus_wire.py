"""A small client of the D-Bus wire protocol, for the process tests: it
sends calls of any size (command-line tools take their arguments from argv,
which holds no more than 128 KiB) and lets a test send a call without waiting
for its answer. Only what the tests need: method calls whose arguments are
strings ("s"), unsigned integers ("u"), byte arrays ("ay"), arrays of
strings ("as") and dictionaries of strings ("a{sv}") (or a body marshalled
by the caller), and answers made of strings, Booleans,
arrays of strings or nothing."""

import os
import socket
import struct

METHOD_CALL, METHOD_RETURN, ERROR = 1, 2, 3
# Header fields.
PATH, INTERFACE, MEMBER, ERROR_NAME, REPLY_SERIAL, DESTINATION, SIGNATURE = 1, 2, 3, 4, 5, 6, 8


def _pad(buf, align):
    buf += b"\0" * (-len(buf) % align)


def _string(buf, text):
    data = text.encode() if isinstance(text, str) else bytes(text)
    _pad(buf, 4)
    buf += struct.pack("<I", len(data)) + data + b"\0"


def _marshal_body(signature, args):
    body = bytearray()
    for kind, value in zip(signature_items(signature), args):
        if kind == "s":
            _string(body, value)
        elif kind == "u":
            _pad(body, 4)
            body += struct.pack("<I", value)
        elif kind == "ay":
            _pad(body, 4)
            body += struct.pack("<I", len(value)) + bytes(value)
        elif kind == "as":
            _pad(body, 4)
            at = len(body)
            body += b"\0\0\0\0"
            for item in value:
                _string(body, item)
            struct.pack_into("<I", body, at, len(body) - at - 4)
        elif kind == "a{sv}":
            # String values only, each as a variant of a string.
            _pad(body, 4)
            at = len(body)
            body += b"\0\0\0\0"
            _pad(body, 8)
            start = len(body)
            for key, item in value.items():
                _pad(body, 8)
                _string(body, key)
                body += b"\1s\0"
                _string(body, item)
            struct.pack_into("<I", body, at, len(body) - start)
        else:
            raise ValueError(f"cannot send {kind}")
    return bytes(body)


def marshal(signature, args):
    """The body of a message carrying `args` of `signature`."""
    return _marshal_body(signature, args)


def signature_items(signature):
    """The complete types of a signature: "sa{sv}ay" -> ["s", "a{sv}", "ay"]."""
    items, at = [], 0
    while at < len(signature):
        end = at
        while signature[end] == "a":
            end += 1
        if signature[end] in "({":
            depth = 0
            while True:
                depth += signature[end] in "({"
                depth -= signature[end] in ")}"
                end += 1
                if depth == 0:
                    break
        else:
            end += 1
        items.append(signature[at:end])
        at = end
    return items


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def align(self, n):
        self.at += -self.at % n

    def u32(self):
        self.align(4)
        (value,) = struct.unpack_from("<I", self.data, self.at)
        self.at += 4
        return value

    def string(self):
        n = self.u32()
        value = bytes(self.data[self.at:self.at + n])
        self.at += n + 1
        return value

    def signature(self):
        n = self.data[self.at]
        value = bytes(self.data[self.at + 1:self.at + 1 + n]).decode()
        self.at += n + 2
        return value

    def value(self, kind):
        if kind in ("s", "o"):
            return self.string().decode("utf-8", "replace")
        if kind == "g":
            return self.signature()
        if kind == "b":
            return self.u32() != 0
        if kind == "u":
            return self.u32()
        if kind == "y":
            value = self.data[self.at]
            self.at += 1
            return value
        if kind == "ay":
            n = self.u32()
            value = bytes(self.data[self.at:self.at + n])
            self.at += n
            return value
        if kind.startswith("a"):
            n = self.u32()
            inner = kind[1:]
            if inner[0] in "({":
                self.align(8)
            end = self.at + n
            items = []
            while self.at < end:
                items.append(self.value(inner))
            return items
        if kind == "v":
            return self.value(self.signature())
        if kind.startswith("("):
            self.align(8)
            return tuple(self.value(k) for k in signature_items(kind[1:-1]))
        raise ValueError(f"cannot read {kind}")


class Message:
    def __init__(self, kind, serial, fields, body):
        self.kind, self.serial, self.fields = kind, serial, fields
        signature = fields.get(SIGNATURE, "")
        reader = Reader(body)
        self.args = tuple(reader.value(k) for k in signature_items(signature))

    @property
    def error(self):
        """(error name, message) of an error answer, else None."""
        if self.kind != ERROR:
            return None
        return self.fields.get(ERROR_NAME), self.args[0] if self.args else ""


class Connection:
    """One connection to the session bus (DBUS_SESSION_BUS_ADDRESS), or to
    the bus at `address`."""

    def __init__(self, timeout=None, address=None):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(self._address(address or os.environ["DBUS_SESSION_BUS_ADDRESS"]))
        self.serial = 0
        self.waiting = {}  # answers that came while another was awaited
        self.buffer = bytearray()
        uid = str(os.getuid()).encode().hex().encode()
        self.sock.sendall(b"\0AUTH EXTERNAL " + uid + b"\r\n")
        line = self._line()
        if not line.startswith(b"OK "):
            raise RuntimeError(f"the bus refused: {line!r}")
        self.sock.sendall(b"BEGIN\r\n")
        self.unique_name = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "Hello").args[0]

    @staticmethod
    def _address(address):
        for part in address.split(";"):
            kind, _, params = part.partition(":")
            values = dict(p.split("=", 1) for p in params.split(",") if "=" in p)
            if kind == "unix" and "path" in values:
                return values["path"]
            if kind == "unix" and "abstract" in values:
                return "\0" + values["abstract"]
        raise RuntimeError(f"no unix socket in {address}")

    def _line(self):
        while b"\r\n" not in self.buffer:
            self._fill()
        line, _, rest = bytes(self.buffer).partition(b"\r\n")
        self.buffer = bytearray(rest)
        return line

    def _fill(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise EOFError("the bus closed the connection")
        self.buffer += chunk

    def _take(self, n):
        while len(self.buffer) < n:
            self._fill()
        data = bytes(self.buffer[:n])
        del self.buffer[:n]
        return data

    def send(self, destination, path, interface, member, signature="", args=(), body=None):
        """Sends a method call; returns its serial (see answer()). `body`, when
        given, is the arguments already marshalled for `signature`."""
        self.serial += 1
        if body is None:
            body = _marshal_body(signature, args)
        fields = bytearray()

        def field(code, kind, value):
            _pad(fields, 8)
            fields.extend(struct.pack("<B", code))
            fields.extend(struct.pack("<B", len(kind)) + kind.encode() + b"\0")
            if kind == "g":
                fields.extend(struct.pack("<B", len(value)) + value.encode() + b"\0")
            else:
                # Strings start at a multiple of 4 counted from the message's start.
                _pad(fields, 4)
                fields.extend(struct.pack("<I", len(value.encode())) + value.encode() + b"\0")

        # The fixed part is 16 bytes and the fields' array starts there, so
        # offsets in `fields` are those of the message minus 16 (a multiple of 8).
        field(PATH, "o", path)
        if interface:
            field(INTERFACE, "s", interface)
        field(MEMBER, "s", member)
        field(DESTINATION, "s", destination)
        if signature:
            field(SIGNATURE, "g", signature)
        header = struct.pack("<cBBBIII", b"l", METHOD_CALL, 0, 1, len(body), self.serial, len(fields)) + fields
        header += b"\0" * (-len(header) % 8)
        self.sock.sendall(header + body)
        return self.serial

    def _message(self):
        fixed = self._take(16)
        endian, kind, _, _, body_len, serial, fields_len = struct.unpack("<cBBBIII", fixed)
        if endian != b"l":
            raise RuntimeError("only little-endian messages are read")
        rest = self._take(fields_len + (-(16 + fields_len) % 8) + body_len)
        reader = Reader(fixed + rest, 12)
        fields = {}
        for code, value in reader.value("a(yv)"):
            fields[code] = value
        body = rest[fields_len + (-(16 + fields_len) % 8):]
        return Message(kind, serial, fields, body)

    def answer(self, serial):
        """Waits for the answer to the call `serial`."""
        while serial not in self.waiting:
            message = self._message()
            if message.kind in (METHOD_RETURN, ERROR):
                self.waiting[message.fields.get(REPLY_SERIAL)] = message
        return self.waiting.pop(serial)

    def call(self, *args, **kwargs):
        return self.answer(self.send(*args, **kwargs))

    def close(self):
        self.sock.close()
