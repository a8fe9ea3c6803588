"""The desktop's launch feedback as a desktop sees it: the startup-notification
messages (_NET_STARTUP_INFO_BEGIN / _NET_STARTUP_INFO client messages on the root
window, 20 bytes each, a message ending at its NUL), read with Xlib through ctypes on
a display connection of their own."""
import ctypes
import threading
import time

_CLIENT_MESSAGE = 33
_PROPERTY_CHANGE_MASK = 1 << 22


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]  # a union of 20 bytes, aligned as long


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class StartupMessages:
    """Collects the messages broadcast on display while it is open (a context manager)."""

    def __init__(self, display):
        self._x = ctypes.CDLL("libX11.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XInternAtom.restype = ctypes.c_ulong
        self._x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self._x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._x.XPending.argtypes = [ctypes.c_void_p]
        self._x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._begin = self._x.XInternAtom(self._display, b"_NET_STARTUP_INFO_BEGIN", 0)
        self._more = self._x.XInternAtom(self._display, b"_NET_STARTUP_INFO", 0)
        self._x.XSelectInput(self._display, self._x.XDefaultRootWindow(self._display),
                             _PROPERTY_CHANGE_MASK)
        self._x.XFlush(self._display)
        self._messages = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        # Only this thread uses the connection from now on.
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._thread.join()
        self._x.XCloseDisplay(self._display)

    def received(self):
        with self._lock:
            return list(self._messages)

    def _read(self):
        partial = b""
        event = _Event()
        while not self._stop.is_set():
            if not self._x.XPending(self._display):
                time.sleep(0.01)
                continue
            self._x.XNextEvent(self._display, ctypes.byref(event))
            if event.type != _CLIENT_MESSAGE:
                continue
            kind = event.client.message_type
            if kind == self._begin:
                partial = b""
            elif kind != self._more:
                continue
            chunk = ctypes.string_at(ctypes.addressof(event.client) + _ClientMessage.data.offset, 20)
            end = chunk.find(b"\0")
            partial += chunk if end < 0 else chunk[:end]
            if end >= 0:
                with self._lock:
                    self._messages.append(partial.decode("utf-8", "replace"))
                partial = b""
