"""Times a program's main window from the X server's own events, without polling.

One connection selects SubstructureNotify on the root window before the program is started.
Every top-level window created after that (CreateNotify on the root) gets StructureNotify
selected on it and a DAMAGE object (level NonEmpty). Then:
- "mapped" is the time the MapNotify of the first window that belongs to the program (its
  _NET_WM_PID is the started process or one of its descendants), is not override-redirect
  and is larger than 1x1 reaches this client;
- "first paint" is the time the first DamageNotify of that window reaches this client, that
  is the first drawing into it after it was mapped (a window that is not mapped takes no
  drawing, so nothing earlier can count).
Times are read with time.monotonic_ns() as the events are read, on a connection that waits in
select(), so they are late by the server's delivery and this process's wake-up only.
"""

import ctypes
import os
import select
import struct
import time

_p, _ul, _i, _ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint

CREATE_NOTIFY, DESTROY_NOTIFY, MAP_NOTIFY = 16, 17, 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
STRUCTURE_NOTIFY_MASK = 1 << 17
DAMAGE_REPORT_NON_EMPTY = 3
ANY_PROPERTY_TYPE = 0
IS_UNMAPPED = 0


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", _i), ("y", _i), ("width", _i), ("height", _i), ("border_width", _i),
                ("depth", _i), ("visual", _p), ("root", _ul), ("class", _i),
                ("bit_gravity", _i), ("win_gravity", _i), ("backing_store", _i),
                ("backing_planes", _ul), ("backing_pixel", _ul), ("save_under", _i),
                ("colormap", _ul), ("map_installed", _i), ("map_state", _i),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", _i),
                ("screen", _p)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(_i, _p, _p)


@_ERROR_HANDLER
def _ignore_x_error(_display, _event):
    # Windows come and go while we look at them (BadWindow, BadDamage): not a fault here, and
    # Xlib's own handler would end this process.
    return 0


def _load():
    x = ctypes.CDLL("libX11.so.6")
    d = ctypes.CDLL("libXdamage.so.1")
    for lib, name, restype, argtypes in [
        (x, "XOpenDisplay", _p, [ctypes.c_char_p]),
        (x, "XCloseDisplay", _i, [_p]),
        (x, "XDefaultRootWindow", _ul, [_p]),
        (x, "XConnectionNumber", _i, [_p]),
        (x, "XSelectInput", _i, [_p, _ul, ctypes.c_long]),
        (x, "XSync", _i, [_p, _i]),
        (x, "XFlush", _i, [_p]),
        (x, "XPending", _i, [_p]),
        (x, "XNextEvent", _i, [_p, _p]),
        (x, "XInternAtom", _ul, [_p, ctypes.c_char_p, _i]),
        (x, "XGetWindowProperty", _i, [_p, _ul, _ul, ctypes.c_long, ctypes.c_long, _i, _ul,
                                       ctypes.POINTER(_ul), ctypes.POINTER(_i),
                                       ctypes.POINTER(_ul), ctypes.POINTER(_ul),
                                       ctypes.POINTER(ctypes.c_void_p)]),
        (x, "XGetWindowAttributes", _i, [_p, _ul, ctypes.POINTER(_WindowAttributes)]),
        (x, "XFree", _i, [_p]),
        (x, "XSetErrorHandler", _p, [_ERROR_HANDLER]),
        (d, "XDamageQueryExtension", _i, [_p, ctypes.POINTER(_i), ctypes.POINTER(_i)]),
        (d, "XDamageCreate", _ul, [_p, _ul, _i]),
        (d, "XDamageSubtract", _i, [_p, _ul, _ul, _ul]),
    ]:
        f = getattr(lib, name)
        f.restype, f.argtypes = restype, argtypes
    x.XSetErrorHandler(_ignore_x_error)
    return x, d


def descendants(pid):
    """The process and every process below it, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


class Window:
    def __init__(self, wid, created_ns, damage):
        self.wid, self.created_ns, self.damage = wid, created_ns, damage
        self.mapped_ns = None
        self.painted_ns = None
        self.damaged_ns = []  # every DamageNotify since it was mapped
        self.pid = None
        self.override_redirect = False
        self.width = self.height = 0


class XWatch:
    """Watches top-level windows; start() a program, then wait_main_window()."""

    def __init__(self):
        self.x, self.d = _load()
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        base, error = _i(), _i()
        if not self.d.XDamageQueryExtension(self.display, ctypes.byref(base), ctypes.byref(error)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage_notify = base.value
        self.root = self.x.XDefaultRootWindow(self.display)
        self.pid_atom = self.x.XInternAtom(self.display, b"_NET_WM_PID", 0)
        self.x.XSelectInput(self.display, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.display, 0)
        self.fd = self.x.XConnectionNumber(self.display)
        self.event = (ctypes.c_long * 24)()
        self.windows = {}

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None

    def forget(self, keep=()):
        """Drops what was seen so far, but the windows in `keep`: the next program starts with a
        clean slate."""
        self.drain(0)
        self.windows = {wid: w for wid, w in self.windows.items() if wid in keep}

    # --- events ---------------------------------------------------------------------------------

    def _window_pid(self, wid):
        actual_type, fmt, count, after = _ul(), _i(), _ul(), _ul()
        data = ctypes.c_void_p()
        status = self.x.XGetWindowProperty(
            self.display, wid, self.pid_atom, 0, 1, 0, ANY_PROPERTY_TYPE, ctypes.byref(actual_type),
            ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            # Format-32 properties come back as C longs.
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if count.value else None
        finally:
            self.x.XFree(data)

    def _on_created(self, wid, now):
        self.x.XSelectInput(self.display, wid, STRUCTURE_NOTIFY_MASK)
        damage = self.d.XDamageCreate(self.display, wid, DAMAGE_REPORT_NON_EMPTY)
        w = self.windows[wid] = Window(wid, now, damage)
        attributes = _WindowAttributes()
        if self.x.XGetWindowAttributes(self.display, wid, ctypes.byref(attributes)):
            w.override_redirect = bool(attributes.override_redirect)
            w.width, w.height = attributes.width, attributes.height
            if attributes.map_state != IS_UNMAPPED:
                # Mapped before our selection reached the server: this is as early as we know.
                self._on_mapped(w, time.monotonic_ns())

    def _on_mapped(self, w, now):
        if w.mapped_ns is None:
            w.mapped_ns = now
            w.pid = self._window_pid(w.wid)

    def drain(self, timeout):
        """Reads the events that arrive within timeout seconds (at least those queued)."""
        end = time.monotonic() + timeout
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, self.event)
                now = time.monotonic_ns()
                self._dispatch(bytes(self.event), now)
            left = end - time.monotonic()
            if left <= 0:
                return
            select.select([self.fd], [], [], left)
            if not self.x.XPending(self.display):
                # select() woke on bytes that Xlib has not parsed yet: let it read them.
                self.x.XSync(self.display, 0)

    def _dispatch(self, raw, now):
        kind = struct.unpack_from("i", raw, 0)[0] & 0x7F
        if kind == CREATE_NOTIFY:
            parent, wid = struct.unpack_from("LL", raw, 32)
            if parent == self.root and wid not in self.windows:
                self._on_created(wid, now)
        elif kind == MAP_NOTIFY:
            event_window, wid, override = struct.unpack_from("LLi", raw, 32)
            w = self.windows.get(wid)
            if w is not None:
                w.override_redirect = w.override_redirect or bool(override)
                self._on_mapped(w, now)
        elif kind == DESTROY_NOTIFY:
            pass  # kept: a window's times stay valid after it is gone
        elif kind == self.damage_notify:
            drawable, damage = struct.unpack_from("LL", raw, 32)
            width, height = struct.unpack_from("HH", raw, 72 + 4)  # the window's geometry
            w = self.windows.get(drawable)
            if w is not None:
                self.d.XDamageSubtract(self.display, damage, 0, 0)
                if width and height:
                    w.width, w.height = width, height
                if w.mapped_ns is not None:
                    w.damaged_ns.append(now)
                    if w.painted_ns is None:
                        w.painted_ns = now

    # --- the program's main window ---------------------------------------------------------------

    def main_window(self, pid):
        """The first mapped, painted-or-not window of the process tree, or None."""
        tree = None
        candidates = sorted((w for w in self.windows.values() if w.mapped_ns is not None),
                            key=lambda w: w.mapped_ns)
        for w in candidates:
            if w.override_redirect or w.width <= 1 or w.height <= 1 or w.pid is None:
                continue
            if tree is None or w.pid not in tree:
                tree = set(descendants(pid))
            if w.pid in tree:
                return w
        return None

    def wait_main_window(self, pid, timeout=30.0):
        """Waits until the program's main window is mapped and painted; returns it."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.drain(0.05)
            w = self.main_window(pid)
            if w is not None and w.painted_ns is not None:
                return w
        w = self.main_window(pid)
        if w is None:
            raise TimeoutError("no main window mapped")
        return w  # mapped but never painted: the caller reports the missing paint
