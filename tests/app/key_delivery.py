"""Where the X server delivers the keys a test types: the RECORD extension
(libXtst) reports every key press the server hands to a client, with the
window it is reported on. A test that types a key while windows come and go
learns from it which window had the key, so that it can ask the program to
have put it there exactly once, rather than guess from what the window
manager called active a moment before or after."""

import ctypes
import ctypes.util
import threading
import time

_KEY_PRESS = 2
_RECORD_FROM_SERVER = 0
_RECORD_ALL_CLIENTS = 3


class _Range8(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ubyte), ("last", ctypes.c_ubyte)]


class _Range16(ctypes.Structure):
    _fields_ = [("first", ctypes.c_ushort), ("last", ctypes.c_ushort)]


class _ExtRange(ctypes.Structure):
    _fields_ = [("ext_major", _Range8), ("ext_minor", _Range16)]


class _Range(ctypes.Structure):
    _fields_ = [("core_requests", _Range8), ("core_replies", _Range8), ("ext_requests", _ExtRange),
                ("ext_replies", _ExtRange), ("delivered_events", _Range8), ("device_events", _Range8),
                ("errors", _Range8), ("client_started", ctypes.c_int), ("client_died", ctypes.c_int)]


class _InterceptData(ctypes.Structure):
    _fields_ = [("id_base", ctypes.c_ulong), ("server_time", ctypes.c_ulong), ("client_seq", ctypes.c_ulong),
                ("category", ctypes.c_int), ("client_swapped", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("data_len", ctypes.c_ulong)]


_INTERCEPT = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_InterceptData))


def _libraries():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xtst.XRecordAllocRange.restype = ctypes.POINTER(_Range)
    xtst.XRecordCreateContext.restype = ctypes.c_ulong
    xtst.XRecordCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int,
                                          ctypes.POINTER(ctypes.POINTER(_Range)), ctypes.c_int]
    xtst.XRecordEnableContextAsync.argtypes = [ctypes.c_void_p, ctypes.c_ulong, _INTERCEPT, ctypes.c_void_p]
    xtst.XRecordProcessReplies.argtypes = [ctypes.c_void_p]
    xtst.XRecordDisableContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XRecordFreeContext.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XRecordFreeData.argtypes = [ctypes.POINTER(_InterceptData)]
    return x11, xtst


class KeyDeliveries:
    """For the block of a `with`: every key press the X server delivers to
    a client on `display`, as (keycode, window reported on), in order.
    delivered(key) answers the windows a key (an X keysym name, "Z") went
    to."""

    def __init__(self, display):
        self.display = display.encode()
        self.x11, self.xtst = _libraries()
        self.lock = threading.Lock()
        self.presses = []
        self.stopping = threading.Event()
        self.failure = None
        # Kept for as long as the server may call it.
        self.callback = _INTERCEPT(self._intercept)

    def _intercept(self, _closure, data):
        try:
            d = data.contents
            if d.category == _RECORD_FROM_SERVER and d.data_len * 4 >= 32 and d.data[0] & 0x7f == _KEY_PRESS:
                # A key press as sent on the wire: its keycode in byte 1, the
                # window it is reported on at bytes 12 to 15 (the server's
                # byte order, the machine's own here).
                window = int.from_bytes(bytes(d.data[12:16]), "little")
                with self.lock:
                    self.presses.append((d.data[1], window))
        finally:
            self.xtst.XRecordFreeData(data)

    def __enter__(self):
        self.control = self.x11.XOpenDisplay(self.display)
        self.data = self.x11.XOpenDisplay(self.display)
        if not self.control or not self.data:
            raise SystemExit(f"no connection to {self.display.decode()} to record its keys")
        ranges = self.xtst.XRecordAllocRange()
        ranges.contents.delivered_events = _Range8(_KEY_PRESS, _KEY_PRESS)
        clients = ctypes.c_ulong(_RECORD_ALL_CLIENTS)
        self.context = self.xtst.XRecordCreateContext(self.control, 0, ctypes.byref(clients), 1,
                                                      ctypes.byref(ranges), 1)
        self.x11.XFree(ranges)
        if not self.context:
            raise SystemExit("the X server records no keys (no RECORD extension)")
        self.x11.XSync(self.control, 0)
        if not self.xtst.XRecordEnableContextAsync(self.data, self.context, self.callback, None):
            raise SystemExit("the X server records no keys (RECORD refused)")
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        return self

    def _serve(self):
        while not self.stopping.is_set():
            self.xtst.XRecordProcessReplies(self.data)
            time.sleep(0.01)

    def __exit__(self, *_):
        self.stopping.set()
        self.thread.join(timeout=30)
        self.xtst.XRecordDisableContext(self.control, self.context)
        self.x11.XSync(self.control, 0)
        self.xtst.XRecordFreeContext(self.control, self.context)
        self.x11.XCloseDisplay(self.data)
        self.x11.XCloseDisplay(self.control)

    def keycode(self, key):
        """The keycode that types the X keysym named `key` ("Z" is typed with
        the key of "z" and Shift)."""
        return self.x11.XKeysymToKeycode(self.control, self.x11.XStringToKeysym(key.encode()))

    def delivered(self, key, timeout=30):
        """The windows each press of `key` was reported on, in order, since
        the recording began or since the last call for the same key; waits
        up to `timeout` seconds for at least one (what the server has
        delivered reaches the recorder a moment later). [] when none came."""
        code = self.keycode(key)
        # Whatever the server has done by now is in the recording's stream.
        self.x11.XSync(self.control, 0)
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                found = [window for keycode, window in self.presses if keycode == code]
                if found or time.monotonic() > deadline:
                    self.presses = [(k, w) for k, w in self.presses if k != code]
                    return found
            time.sleep(0.05)
