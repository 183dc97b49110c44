"""Drives the real Zelkit program inside the desktop session of scripts/with-desktop.

Each run gets a fresh copy of the program folder, so settings files never leak between
tests. Everything waits by polling against a deadline: the machine may be slow and busy.
"""

import array
import contextlib
import ctypes
import math
import os
import re
import shutil
import subprocess
import tempfile
import time

MAIN_TITLE = "Zelkit ver.1.20"
BOX_CAPTION = "Zelkit"
SETTINGS_NAME = "Zelkit_ユーザー設定.ini"
BOM = b"\xef\xbb\xbf"

# Designed client size and the slot panels' places (client coordinates).
CLIENT_WIDTH, CLIENT_HEIGHT = 333, 249
PANEL_WIDTH, PANEL_HEIGHT = 92, 60

IDLE_MIN_BRIGHTNESS = 200  # the button face of any light desktop palette
RUNNING_COLOR = (0xAF, 0xEE, 0xEE)
CREAM = (255, 251, 240)

DEADLINE = float(os.environ.get("ZELKIT_E2E_DEADLINE", "30"))
DOUBLE_CLICK_GAP = 0.6  # longer than Qt's double-click time (400 ms)


def panel_origin(n):
    """Top-left corner of slot n's panel in the designed client area."""
    col, row = (n - 1) % 3, (n - 1) // 3
    return 4 + 98 * col, 2 + 61 * row


def time_box(n):
    """Where slot n's time text stands: left, top, width, height in client coordinates."""
    px, py = panel_origin(n)
    return px + 8, py + 17, 74, 20


def caption_box(n):
    """Where slot n's caption stands in the panel's frame."""
    px, py = panel_origin(n)
    return px + 7, py, 80, 14


def panel_spot(n):
    """A spot inside slot n's panel where no label, caption or frame line lies."""
    x, y = panel_origin(n)
    return x + PANEL_WIDTH - 6, y + PANEL_HEIGHT - 6


def require_desktop():
    if not os.environ.get("DISPLAY"):
        raise RuntimeError("no DISPLAY: run the end-to-end tests inside scripts/with-desktop")


def program_source():
    folder = os.environ.get("ZELKIT_PROGRAM_DIR")
    if not folder:
        here = os.path.dirname(os.path.abspath(__file__))
        folder = os.path.join(here, "..", "..", "build", "Zelkit")
    folder = os.path.abspath(folder)
    if not os.path.isfile(os.path.join(folder, "Zelkit")):
        raise RuntimeError(f"no built program in {folder} (set ZELKIT_PROGRAM_DIR)")
    return folder


def settings_bytes(text):
    """A settings file as the program writes it: BOM, UTF-8, CR LF after every line."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return BOM + "".join(line + "\r\n" for line in lines).encode("utf-8")


def default_slot_lines(n, **values):
    """The eleven lines of section DataN with the defaults, some replaced by `values`."""
    fields = {
        "cb_Hr0": 0,
        "cb_Min0": 0,
        "cb_Sec0": 0,
        "cb_Key0": 0,
        "cb_KeyAdd0": 0,
        "ch_Repeat0": 0,
        "ch_Sound0": 0,
        "s_cb_Sound0": f"Sound-{n}.mp3",
        "ch_TextFlash0": 0,
        "edt_TimerName0": f"タイマー{n}",
        "cb_TextFlashColor0": "Red",
    }
    for key, value in values.items():
        if key not in fields:
            raise KeyError(key)
        fields[key] = value
    return [f"[Data{n}]"] + [f"{k}={v}" for k, v in fields.items()] + [""]


def settings_file_text(top, left, client_height, client_width, slots=None):
    """The whole file as SaveSettings writes it for a new file; `slots` maps N to changes."""
    slots = slots or {}
    lines = [
        "[System]",
        f"Form1Top2={top}",
        f"Form1Left2={left}",
        f"Form1ClientHeight2={client_height}",
        f"Form1ClientWidth2={client_width}",
        "",
    ]
    for n in range(1, 10):
        lines += default_slot_lines(n, **slots.get(n, {}))
    return "\n".join(lines) + "\n"


def poll(probe, what, timeout=DEADLINE, interval=0.05):
    """Calls probe() until it returns something true; returns that or fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def run(*args, check=True):
    done = subprocess.run(args, capture_output=True, text=True, timeout=DEADLINE)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed: {done.stderr.strip()}")
    return done.stdout


def xdotool(*args):
    return run("xdotool", *map(str, args))


def pointer_to(x, y):
    """Moves the pointer to screen (x, y) and waits until it is there."""
    where = run("xdotool", "getmouselocation", "--shell")
    if f"X={x}\n" in where and f"Y={y}\n" in where:
        return  # xdotool --sync would wait for a motion that never comes
    xdotool("mousemove", "--sync", x, y)


def search_windows(name_regex, pid=None):
    # --all: every condition must hold (xdotool's default is any of them).
    args = ["xdotool", "search", "--all", "--onlyvisible"]
    if pid is not None:
        args += ["--pid", str(pid)]
    args += ["--name", name_regex]
    done = subprocess.run(args, capture_output=True, text=True, timeout=DEADLINE)
    return [int(w) for w in done.stdout.split()]


class Geometry:
    """A window's client rectangle on the screen and its frame, as the X server has them."""

    def __init__(self, x, y, width, height, frame):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.frame_left, self.frame_right, self.frame_top, self.frame_bottom = frame

    @property
    def outer_left(self):
        return self.x - self.frame_left

    @property
    def outer_top(self):
        return self.y - self.frame_top

    @property
    def outer_width(self):
        return self.width + self.frame_left + self.frame_right

    @property
    def outer_height(self):
        return self.height + self.frame_top + self.frame_bottom

    def key(self):
        return (self.x, self.y, self.width, self.height,
                self.frame_left, self.frame_right, self.frame_top, self.frame_bottom)

    def __repr__(self):
        return (f"Geometry(client {self.width}x{self.height}+{self.x}+{self.y}, frame "
                f"l{self.frame_left} r{self.frame_right} t{self.frame_top} b{self.frame_bottom})")


def _window_info(window):
    """xwininfo's fields of a window (its position on the screen is that of its border's
    outer corner) and its parent, None for the root."""
    info = run("xwininfo", "-id", str(window), "-tree", "-stats")
    field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    parent = re.search(r"Parent window id: (\S+)( \(the root window\))?", info)
    return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
            "width": field("Width"), "height": field("Height"),
            "border": field("Border width"),
            "parent": None if parent.group(2) else int(parent.group(1), 16)}


def measured_frame(client, parent):
    """The frame as the window manager's frame window shows it: from the client's edges to
    the outer edges of its top-level ancestor (the child of the root that holds it)."""
    top = _window_info(parent)
    while top["parent"] is not None:
        top = _window_info(top["parent"])
    outer_w, outer_h = top["width"] + 2 * top["border"], top["height"] + 2 * top["border"]
    left, up = client["x"] - top["x"], client["y"] - top["y"]
    return (left, top["x"] + outer_w - client["x"] - client["width"],
            up, top["y"] + outer_h - client["y"] - client["height"])


def window_geometry(window):
    info = _window_info(window)
    if info["parent"] is None:
        # A window that is a child of the root has no frame, whatever _NET_FRAME_EXTENTS
        # still says (metacity and marco leave it as it was when they take a frame away).
        frame = (0, 0, 0, 0)
    else:
        # i3 publishes no extents: its frame is what its frame window holds around the client.
        frame = frame_extents(window) or measured_frame(info, info["parent"])
    return Geometry(info["x"], info["y"], info["width"], info["height"], frame)


def wait_settled(window, stable_for=0.3):
    """Waits until a window's geometry and frame have stopped changing; returns them."""
    state = {"key": None, "since": 0.0}

    def settled():
        g = window_geometry(window)
        now = time.monotonic()
        if g.key() != state["key"]:
            state["key"], state["since"] = g.key(), now
            return None
        return g if now - state["since"] >= stable_for else None

    return poll(settled, "the window geometry to settle")


def is_viewable(window):
    info = run("xwininfo", "-id", str(window), check=False)
    return "IsViewable" in info


def frame_extents(window):
    """_NET_FRAME_EXTENTS (left, right, top, bottom), or None where the window has none."""
    out = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
    return tuple(int(v) for v in m.groups()) if m else None


def active_window():
    """The window that has the focus (_NET_ACTIVE_WINDOW through xdotool), or None."""
    out = run("xdotool", "getactivewindow", check=False).strip()
    return int(out) if out.isdigit() else None


def window_state(window):
    return run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)


def work_area():
    """(x, y, width, height) of the desktop's work area, as the window manager publishes it;
    the whole screen when it publishes none (KWin without panels)."""
    out = run("xprop", "-root", "_NET_WORKAREA", check=False)
    if "=" not in out:
        return (0, 0) + screen_size()
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    return tuple(values[:4])


def is_minimized(window):
    """Whether the window is iconic (ICCCM WM_STATE, which every window manager keeps)."""
    return "Iconic" in run("xprop", "-id", str(window), "WM_STATE", check=False)


def is_normal(window):
    return "Normal" in run("xprop", "-id", str(window), "WM_STATE", check=False)


def wm_close(window):
    """Asks the window manager to close a window, as a task bar or pager does
    (_NET_CLOSE_WINDOW)."""
    run("wmctrl", "-i", "-c", hex(window))


def wm_activate(window):
    """Asks the window manager to activate a window, as a task bar does (_NET_ACTIVE_WINDOW);
    a minimised window is restored by it."""
    run("wmctrl", "-i", "-a", hex(window))


def screen_size():
    out = run("xwininfo", "-root")
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
            int(re.search(r"Height:\s+(\d+)", out).group(1)))


class Screenshot:
    """The whole screen as raw RGB, taken once and read pixel by pixel."""

    def __init__(self):
        self.width, self.height = screen_size()
        self.data = subprocess.run(
            ["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"],
            capture_output=True, check=True, timeout=DEADLINE).stdout
        if len(self.data) != self.width * self.height * 3:
            raise RuntimeError("screenshot has an unexpected size")

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, width, height):
        """The pixels of a rectangle, row by row, as one bytes object."""
        rows = []
        for row in range(y, y + height):
            i = (row * self.width + x) * 3
            rows.append(self.data[i:i + width * 3])
        return b"".join(rows)


def dark_pixels(region, limit=300):
    """How many pixels of a region are dark (text), as opposed to a light background."""
    return sum(1 for i in range(0, len(region), 3) if sum(region[i:i + 3]) < limit)


def string_property(window, name):
    """A UTF-8 text property of a window, or None; read as bytes so no locale gets in the way."""
    out = run("xprop", "-id", str(window), "-f", name, "8x", name, check=False)
    if "=" not in out:
        return None
    values = re.findall(r"0x([0-9a-fA-F]+)", out.split("=", 1)[1])
    return bytes(int(v, 16) for v in values).decode("utf-8")


class MessageBox:
    def __init__(self, window):
        self.window = window

    @property
    def text(self):
        # The box publishes its text on its window, as there is no other way to read it here.
        return string_property(self.window, "_ZELKIT_MESSAGE_TEXT")

    def press_ok(self):
        """Presses the box's only button, which has the focus, by its key."""
        xdotool("windowactivate", "--sync", self.window)
        xdotool("key", "Return")
        poll(lambda: not is_viewable(self.window), "the message box to close")


def message_boxes_of(pid):
    """The program's message boxes shown by the process `pid`."""
    return [MessageBox(w) for w in search_windows("^" + re.escape(BOX_CAPTION) + "$", pid)]


class ProgramCopy:
    """One copy of a program in a temporary program folder, with its sounds and, if given, a
    settings file; `command` runs `exe` there. Use it as a context manager."""

    def __init__(self, source, exe_file, copy_name=None, command_prefix=(), settings=None,
                 mp3=True, env=None):
        copy_name = copy_name or exe_file
        self.env = env  # the program's environment; this process's when None
        self.dir = tempfile.mkdtemp(prefix="zelkit-e2e-")
        self.exe = os.path.join(self.dir, copy_name)
        shutil.copy2(os.path.join(source, exe_file), self.exe)
        if mp3:
            shutil.copytree(os.path.join(source, "mp3"), os.path.join(self.dir, "mp3"))
        # The Linux program loads its sound module from lib/ beside it.
        if os.path.isdir(os.path.join(source, "lib")):
            shutil.copytree(os.path.join(source, "lib"), os.path.join(self.dir, "lib"))
        # The settings file is named after the executable, less its extension.
        stem = os.path.splitext(copy_name)[0]
        self.settings_path = os.path.join(self.dir, stem + "_ユーザー設定.ini")
        if settings is not None:
            data = settings if isinstance(settings, bytes) else settings_bytes(settings)
            with open(self.settings_path, "wb") as f:
                f.write(data)
        self.command = [*command_prefix, self.exe]
        self.process = None
        self.log_path = os.path.join(self.dir, "output.log")

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def start(self, wait=True):
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(self.command, cwd=self.dir, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=self.env)
        if wait:
            self.wait_window()
        return self

    def check_running(self):
        code = self.process.poll()
        if code is not None:
            name = os.path.basename(self.exe)
            raise RuntimeError(f"{name} exited with {code}: {self.output()}")

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{os.path.basename(self.exe)} did not exit") from None

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process and not self.log.closed:
            self.log.close()


def no_portal_line(z):
    """What the program says of its hot keys on a Wayland desktop that has no GlobalShortcuts
    portal: the X11 grabs, and the route through the desktop's own shortcut settings."""
    return ("Zelkit: global hot keys through X11 key grabs, which see keys only while an X11 "
            "window has the focus: this Wayland desktop offers no GlobalShortcuts portal; for hot "
            "keys everywhere, bind keys in the desktop's shortcut settings to the command "
            f"{os.path.realpath(z.exe)} --toggle N (N: the slot, 1 to 9)\n")


def window_pixel(z, x, y):
    """The colour at client (x, y) of the program's window, from a picture of that window alone
    (a rootless XWayland server has no picture of its root window)."""
    width = z.geometry().width
    data = subprocess.run(["import", "-silent", "-window", str(z.window), "-depth", "8", "rgb:-"],
                          capture_output=True, check=True, timeout=30).stdout
    i = (y * width + x) * 3
    return tuple(data[i:i + 3])


class Zelkit(ProgramCopy):
    """The Linux program; `exe_name` names its copy (the settings file follows the name), `env`
    its environment (this process's when None). `source` is the program folder to copy
    (program_source() when None); `command_prefix` starts the copy through another program
    (scripts/in-root), in a PID namespace of its own, whose process numbers the X server sees:
    its windows are then found by their titles alone."""

    def __init__(self, settings=None, mp3=True, exe_name="Zelkit", env=None, source=None,
                 command_prefix=()):
        require_desktop()
        super().__init__(source or program_source(), "Zelkit", exe_name,
                         command_prefix=command_prefix, settings=settings, mp3=mp3, env=env)
        self.window = None

    def owner_pid(self):
        """The process number that the program's windows carry, or None where it is unknown."""
        return None if len(self.command) > 1 else self.process.pid

    def wait_window(self):
        """Waits until the main window is mapped, framed and placed by the window manager."""

        def found():
            self.check_running()
            ids = search_windows("^" + re.escape(MAIN_TITLE) + "$", self.owner_pid())
            return ids[0] if ids else None

        self.window = poll(found, "the main window to appear")
        return self.wait_settled()

    def wait_settled(self, stable_for=0.3):
        """Waits until the window's geometry and frame have stopped changing."""
        return wait_settled(self.window, stable_for)

    # --- looking ----------------------------------------------------------------------------

    def geometry(self):
        return window_geometry(self.window)

    def shot(self):
        return Screenshot()

    def pixel(self, x, y, shot=None):
        """Colour at client coordinates (x, y)."""
        g = self.geometry()
        return (shot or Screenshot()).pixel(g.x + x, g.y + y)

    def region(self, x, y, width, height, shot=None):
        """Pixels of a rectangle given in client coordinates."""
        g = self.geometry()
        return (shot or Screenshot()).region(g.x + x, g.y + y, width, height)

    def wait_pixel(self, x, y, wanted, what):
        """Waits until the client pixel (x, y) has the colour `wanted`; returns it."""
        return poll(lambda: self.pixel(x, y) == wanted, what)

    def message_boxes(self):
        return message_boxes_of(self.owner_pid())

    def wait_message_box(self):
        boxes = poll(self.message_boxes, "a message box")
        return boxes[0]

    def press_ok_on_boxes(self, at_most=None):
        """Presses OK on the open message boxes, the newest first, up to `at_most` of them (so
        that a program that piles them up cannot hold a run); returns the boxes it pressed."""
        boxes = self.message_boxes()
        pressed = []
        for box in reversed(boxes if at_most is None else boxes[-at_most:]):
            try:
                xdotool("windowactivate", "--sync", box.window)
                xdotool("key", "Return")
                pressed.append(box)
            except RuntimeError:
                pass  # it went meanwhile
        return pressed

    def settings_bytes(self):
        with open(self.settings_path, "rb") as f:
            return f.read()

    # --- acting -----------------------------------------------------------------------------

    def move_to(self, x, y):
        """Moves the pointer to client (x, y)."""
        g = self.geometry()
        pointer_to(g.x + x, g.y + y)

    def park_pointer(self):
        """Moves the pointer off the window, so that no hint hides what a test looks at."""
        g = self.geometry()
        w, h = screen_size()
        x = g.outer_left + g.outer_width + 40 if g.outer_left + g.outer_width + 40 < w else 2
        pointer_to(x, h - 2)

    def click(self, x, y, button=1, shift=False, repeat=1):
        self.move_to(x, y)
        if shift:
            xdotool("keydown", "shift")
        try:
            xdotool("click", "--repeat", repeat, "--delay", 60, button)
        finally:
            if shift:
                xdotool("keyup", "shift")

    def double_click(self, x, y, interval=0.15, hold=0.06):
        """Two clicks as a hand makes them: the second press `interval` seconds after the
        first, each held `hold` seconds. The button goes through XTEST on a connection kept
        open, so the server sees the times as asked (xdotool's start-up would add to them)."""
        # A press within the double-click time of the last one would pair with it instead.
        since = time.monotonic() - getattr(self, "_last_double_click", 0.0)
        if since < DOUBLE_CLICK_GAP:
            time.sleep(DOUBLE_CLICK_GAP - since)
        self.move_to(x, y)
        pointer = _button_client()
        first = time.monotonic()
        for press_at in (first, first + interval):
            time.sleep(max(0.0, press_at - time.monotonic()))
            pointer.fake_button(1, True)
            time.sleep(hold)
            pointer.fake_button(1, False)
        self._last_double_click = time.monotonic()

    def drag(self, x, y, dx, dy, button=1, steps=8):
        """Presses a button at client (x, y), moves the pointer by (dx, dy) and lets go."""
        g = self.geometry()
        start_x, start_y = g.x + x, g.y + y
        pointer_to(start_x, start_y)
        xdotool("mousedown", button)
        try:
            for i in range(1, steps + 1):
                pointer_to(start_x + dx * i // steps, start_y + dy * i // steps)
                time.sleep(0.03)
        finally:
            xdotool("mouseup", button)

    def close_button(self):
        """Client coordinates of the middle of the × button (it keeps 1 px to the right edge)."""
        g = self.geometry()
        return g.width - 1 - 10, 9

    def minimize_button(self):
        g = self.geometry()
        return g.width - 20 - 10, 9

    def close(self):
        """Ends the program with its × button and waits until it has gone."""
        self.click(*self.close_button())
        code = self.wait_exit()
        self.log.close()
        return code


# --- another X client -----------------------------------------------------------------------
# Hot keys are only worth testing against other clients of the same X server: one that holds
# the focus, one that competes for key grabs. Xlib through ctypes does both without a helper
# program to build; libX11 and libXtst come with xdotool.

SHIFT_MASK, LOCK_MASK, CONTROL_MASK, MOD1_MASK = 1, 2, 4, 8
_BAD_ACCESS = 10
_KEY_PRESS = 2
_GRAB_MODE_ASYNC = 1
_XKB_USE_CORE_KBD = 0x100
_Z_PIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(-1).value


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


class _XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("root", ctypes.c_ulong), ("subwindow", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("key", _XKeyEvent), ("pad", ctypes.c_long * 24)]


class _XKeyboardState(ctypes.Structure):
    _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint),
                ("led_mask", ctypes.c_ulong), ("global_auto_repeat", ctypes.c_int),
                ("auto_repeats", ctypes.c_char * 32)]


class _XModifierKeymap(ctypes.Structure):
    _fields_ = [("max_keypermod", ctypes.c_int), ("modifiermap", ctypes.POINTER(ctypes.c_ubyte))]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))


def _load_xlib():
    x = ctypes.CDLL("libX11.so.6")
    p, ul, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
    signatures = {
        "XOpenDisplay": (p, [ctypes.c_char_p]),
        "XCloseDisplay": (i, [p]),
        "XDefaultRootWindow": (ul, [p]),
        "XStringToKeysym": (ul, [ctypes.c_char_p]),
        "XDisplayKeycodes": (i, [p, ctypes.POINTER(i), ctypes.POINTER(i)]),
        "XGetKeyboardMapping": (ctypes.POINTER(ul), [p, ctypes.c_ubyte, i, ctypes.POINTER(i)]),
        "XGetModifierMapping": (ctypes.POINTER(_XModifierKeymap), [p]),
        "XFreeModifiermap": (i, [ctypes.POINTER(_XModifierKeymap)]),
        "XFree": (i, [p]),
        "XGrabKey": (i, [p, i, ui, ul, i, i, i]),
        "XUngrabKey": (i, [p, i, ui, ul]),
        "XSync": (i, [p, i]),
        "XFlush": (i, [p]),
        "XPending": (i, [p]),
        "XNextEvent": (i, [p, ctypes.POINTER(_XEvent)]),
        "XQueryPointer": (i, [p, ul, ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(i),
                              ctypes.POINTER(i), ctypes.POINTER(i), ctypes.POINTER(i),
                              ctypes.POINTER(ui)]),
        "XGetImage": (p, [p, ul, i, i, ui, ui, ul, i]),
        "XGetPixel": (ul, [p, i, i]),
        "XDestroyImage": (i, [p]),
        "XSetErrorHandler": (p, [_ERROR_HANDLER]),
        "XGetKeyboardControl": (i, [p, ctypes.POINTER(_XKeyboardState)]),
        "XkbGetAutoRepeatRate": (i, [p, ui, ctypes.POINTER(ui), ctypes.POINTER(ui)]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(x, name)
        function.restype, function.argtypes = restype, argtypes
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.restype = i
    xtst.XTestFakeKeyEvent.argtypes = [p, ui, i, ul]
    xtst.XTestFakeButtonEvent.restype = i
    xtst.XTestFakeButtonEvent.argtypes = [p, ui, i, ul]
    return x, xtst


_xlib = None
_x_errors = []


@_ERROR_HANDLER
def _record_x_error(_display, event):
    # Xlib's own handler would end the process; a refused grab is an expected answer here.
    _x_errors.append(event.contents.error_code)
    return 0


def _libs():
    global _xlib
    if _xlib is None:
        _xlib = _load_xlib()
        _xlib[0].XSetErrorHandler(_record_x_error)
    return _xlib


class XClient:
    """A client of the X server on a connection of its own, as another application would be."""

    def __init__(self):
        require_desktop()
        self.x, self.xtst = _libs()
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = self.x.XDefaultRootWindow(self.display)
        self.grabs = []

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _checked(self, request):
        """Runs an Xlib request and tells whether the server accepted it."""
        self.x.XSync(self.display, 0)
        del _x_errors[:]
        request()
        self.x.XSync(self.display, 0)
        return not _x_errors

    def keycodes(self, keysym_name):
        """Every key code that produces the key symbol in the keymap as it is now."""
        symbol = self.x.XStringToKeysym(keysym_name.encode())
        low, high = ctypes.c_int(), ctypes.c_int()
        self.x.XDisplayKeycodes(self.display, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        table = self.x.XGetKeyboardMapping(self.display, low.value, count, ctypes.byref(per))
        try:
            return [low.value + k for k in range(count)
                    if symbol in (table[k * per.value + j] for j in range(per.value))]
        finally:
            self.x.XFree(table)

    def num_lock_mask(self):
        """The modifier bit that NumLock sets (Mod2 in the usual keymaps)."""
        codes = set(self.keycodes("Num_Lock"))
        mapping = self.x.XGetModifierMapping(self.display)
        try:
            per = mapping.contents.max_keypermod
            for modifier in range(8):
                for k in range(per):
                    if mapping.contents.modifiermap[modifier * per + k] in codes:
                        return 1 << modifier
        finally:
            self.x.XFreeModifiermap(mapping)
        return 0

    def lock_variants(self):
        num = self.num_lock_mask()
        return [0, LOCK_MASK] + ([num, num | LOCK_MASK] if num else [])

    def grab(self, keysym_name, modifiers=0):
        """Grabs the key on the root window with exactly these modifiers, for every key code
        of the symbol; true when the server granted all of them. Kept until close()."""
        ok = True
        for code in self.keycodes(keysym_name):
            granted = self._checked(lambda: self.x.XGrabKey(
                self.display, code, modifiers, self.root, 1, _GRAB_MODE_ASYNC, _GRAB_MODE_ASYNC))
            ok = ok and granted
            if granted:
                self.grabs.append((code, modifiers))
        return ok

    def ungrab_all(self):
        for code, modifiers in self.grabs:
            self._checked(lambda: self.x.XUngrabKey(self.display, code, modifiers, self.root))
        self.grabs = []

    def grabbable(self, keysym_name, modifiers=0):
        """The (key code, lock bits) pairs of the combination that this client could grab, for
        every key code of the symbol and every CapsLock and NumLock state; what it gets it lets
        go again at once. Those missing are held by another client."""
        codes = self.keycodes(keysym_name)
        if not codes:
            raise RuntimeError(f"no key code produces {keysym_name}")
        free = set()
        for code in codes:
            for lock in self.lock_variants():
                mask = modifiers | lock
                if self._checked(lambda: self.x.XGrabKey(self.display, code, mask, self.root, 1,
                                                         _GRAB_MODE_ASYNC, _GRAB_MODE_ASYNC)):
                    self._checked(lambda: self.x.XUngrabKey(self.display, code, mask, self.root))
                    free.add((code, lock))
        return free

    def can_grab_all_variants(self, keysym_name, modifiers=0):
        """Whether nobody else holds any part of the combination."""
        wanted = len(self.keycodes(keysym_name)) * len(self.lock_variants())
        return len(self.grabbable(keysym_name, modifiers)) == wanted

    def key_presses(self):
        """Key codes of the key presses that reached this client since the last call."""
        presses = []
        event = _XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))
            if event.type == _KEY_PRESS:
                presses.append(event.key.keycode)
        return presses

    def modifier_state(self):
        """The modifier and lock bits in force now (the pointer query reports them)."""
        ul, i = ctypes.c_ulong, ctypes.c_int
        root, child = ul(), ul()
        rx, ry, wx, wy = i(), i(), i(), i()
        mask = ctypes.c_uint()
        self.x.XQueryPointer(self.display, self.root, ctypes.byref(root), ctypes.byref(child),
                             ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx),
                             ctypes.byref(wy), ctypes.byref(mask))
        return mask.value

    def key_repeat(self):
        """(delay, interval) in milliseconds with which the server repeats a held key, or
        None when it does not repeat held keys."""
        state = _XKeyboardState()
        self.x.XGetKeyboardControl(self.display, ctypes.byref(state))
        delay, interval = ctypes.c_uint(), ctypes.c_uint()
        if not state.global_auto_repeat or not self.x.XkbGetAutoRepeatRate(
                self.display, _XKB_USE_CORE_KBD, ctypes.byref(delay), ctypes.byref(interval)):
            return None
        return delay.value, interval.value

    def fake_key(self, keysym_name, press):
        """Presses or releases a key through XTEST, as xdotool does, and sends it at once."""
        code = self.keycodes(keysym_name)[0]
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if press else 0, 0)
        self.x.XFlush(self.display)

    def fake_button(self, button, press):
        """Presses or releases a mouse button through XTEST and sends it at once."""
        self.xtst.XTestFakeButtonEvent(self.display, button, 1 if press else 0, 0)
        self.x.XFlush(self.display)

    def pixel(self, x, y):
        """The colour of one screen pixel, read straight from the server (one round trip)."""
        image = self.x.XGetImage(self.display, self.root, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            value = self.x.XGetPixel(image, 0, 0)
        finally:
            self.x.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF


_buttons = None


def _button_client():
    """The connection that presses mouse buttons, opened once for the test process."""
    global _buttons
    if _buttons is None:
        _buttons = XClient()
    return _buttons


class FocusHolder:
    """Another application's window that holds the keyboard focus: an xmessage box placed
    away from the program's window. Use it as a context manager."""

    CLASS_NAME = "zelkit-focus-holder"

    def __init__(self, x=560, y=440):
        require_desktop()
        self.process = subprocess.Popen(
            ["xmessage", "-name", self.CLASS_NAME, "-geometry", f"+{x}+{y}",
             "another application"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = poll(self._find, "the focus holder's window")
        self.take_focus()

    def _find(self):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname",
                               "^" + self.CLASS_NAME + "$"],
                              capture_output=True, text=True, timeout=DEADLINE)
        ids = [int(w) for w in done.stdout.split()]
        return ids[0] if ids else None

    def has_focus(self):
        return run("xdotool", "getwindowfocus", check=False).strip() == str(self.window)

    def take_focus(self):
        """Gives it the focus (again) and waits until the server says it has it."""
        if not self.has_focus():
            xdotool("windowactivate", "--sync", self.window)
        poll(self.has_focus, "the focus holder to have the focus")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEADLINE)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


@contextlib.contextmanager
def lock_key_on(keysym_name, mask):
    """Switches a lock key (Num_Lock, Caps_Lock) on for the block and off again after it; the
    X server outlives the test, so the state must come back whatever happens."""
    with XClient() as client:
        if client.modifier_state() & mask:
            raise RuntimeError(f"{keysym_name} is already on")
        xdotool("key", keysym_name)
        try:
            poll(lambda: client.modifier_state() & mask, f"{keysym_name} to come on")
            yield
        finally:
            if client.modifier_state() & mask:
                xdotool("key", keysym_name)
            poll(lambda: not client.modifier_state() & mask, f"{keysym_name} to go off")


@contextlib.contextmanager
def keyboard_layout(layout):
    """Puts a keyboard layout in force for the block and the US layout back after it."""
    run("setxkbmap", "-layout", layout)
    try:
        yield
    finally:
        run("setxkbmap", "-layout", "us")


# --- sound ------------------------------------------------------------------------------------

SAMPLE_RATE = 44100
SILENT_RMS = 0.002  # RMS (full scale = 1) that counts as nothing playing
AUDIBLE_RMS = 0.01


def rms(samples, start=0, end=None):
    end = len(samples) if end is None else min(end, len(samples))
    if end <= start:
        return 0.0
    return math.sqrt(sum(v * v for v in samples[start:end]) / (end - start)) / 32768.0


def tone_amplitude(samples, start, end, frequency, rate=SAMPLE_RATE):
    """Amplitude (full scale = 1) of one frequency in a stretch of samples (Goertzel)."""
    end = min(end, len(samples))
    if end <= start:
        return 0.0
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    previous = before = 0.0
    for k in range(start, end):
        previous, before = samples[k] / 32768.0 + coefficient * previous - before, previous
    power = previous * previous + before * before - coefficient * previous * before
    return 2 * math.sqrt(max(power, 0.0)) / (end - start)


def make_tone(path, frequency, seconds, volume=0.1):
    """A steady sine tone as an MP3 file (sox and lame)."""
    wav = path + ".wav"
    run("sox", "-R", "-D", "-n", "-r", str(SAMPLE_RATE), "-c", "1", "-b", "16", wav,
        "synth", str(seconds), "sine", str(frequency), "vol", str(volume))
    run("lame", "--quiet", wav, path)
    os.remove(wav)


class SinkRecorder:
    """Records the sound server's null sink (its monitor) as 16-bit mono samples for as long
    as it lives. Sample k was played about k / SAMPLE_RATE seconds after the recording began.
    The server and sink are those of scripts/with-desktop unless `server` (a PULSE_SERVER
    address) and `sink` name others; `rate` is SAMPLE_RATE unless a long recording asks for
    fewer samples. Use it as a context manager."""

    def __init__(self, latency_msec=30, server=None, sink=None, rate=SAMPLE_RATE):
        sink = sink or os.environ.get("ZELKIT_NULL_SINK")
        server = server or os.environ.get("PULSE_SERVER")
        if not sink or not server:
            raise RuntimeError("no sound server: run inside scripts/with-desktop")
        self.rate = rate
        self.file = tempfile.NamedTemporaryFile(prefix="zelkit-e2e-", suffix=".raw")
        self.process = subprocess.Popen(
            ["parec", f"--server={server}", f"--device={sink}.monitor", "--raw",
             "--format=s16le", "--channels=1", f"--rate={rate}",
             f"--latency-msec={latency_msec}"], stdout=self.file)

    def samples(self):
        with open(self.file.name, "rb") as f:
            data = f.read()
        values = array.array("h")
        values.frombytes(data[:len(data) - len(data) % 2])
        return values

    def count(self):
        return os.path.getsize(self.file.name) // 2

    def wait_for(self, at_least):
        """Waits until `at_least` samples have been recorded; returns the samples."""
        poll(lambda: self.count() >= at_least, "the recording to grow")
        return self.samples()

    def loudest(self, start, end=None, window=SAMPLE_RATE // 20):
        """RMS of the loudest stretch of `window` samples between `start` and `end`."""
        s = self.samples()
        end = len(s) if end is None else min(end, len(s))
        return max((rms(s, at, at + window) for at in range(start, end - window + 1, window // 2)),
                   default=0.0)

    def first_sound(self, start, level=AUDIBLE_RMS, window=SAMPLE_RATE // 50):
        """Index of the first stretch after `start` louder than `level`, or None."""
        s = self.samples()
        for at in range(start, len(s) - window + 1, window):
            if rms(s, at, at + window) > level:
                return at
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEADLINE)
        self.file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


# --- a panel that reserves the top of the screen -----------------------------------------------


class TopPanel:
    """A dock window across the top of the screen that reserves `height` pixels there
    (_NET_WM_STRUT_PARTIAL), as a desktop's top panel does: the work area then starts below
    it. Use it as a context manager; the window manager has taken the strut into its work
    area when the block begins."""

    def __init__(self, height=32):
        require_desktop()
        self.height = height
        x = ctypes.CDLL("libX11.so.6")
        p, ul, i, ui = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        for name, restype, argtypes in [
                ("XOpenDisplay", p, [ctypes.c_char_p]), ("XCloseDisplay", i, [p]),
                ("XDefaultRootWindow", ul, [p]),
                ("XCreateSimpleWindow", ul, [p, ul, i, i, ui, ui, ui, ul, ul]),
                ("XInternAtom", ul, [p, ctypes.c_char_p, i]),
                ("XChangeProperty", i, [p, ul, ul, ul, i, i, p, i]),
                ("XMapWindow", i, [p, ul]), ("XSync", i, [p, i])]:
            function = getattr(x, name)
            function.restype, function.argtypes = restype, argtypes
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        width, _ = screen_size()
        self.window = x.XCreateSimpleWindow(self.display, x.XDefaultRootWindow(self.display),
                                            0, 0, width, height, 0, 0, 0x404040)
        atom = lambda name: x.XInternAtom(self.display, name.encode(), 0)
        dock = (ctypes.c_long * 1)(atom("_NET_WM_WINDOW_TYPE_DOCK"))
        x.XChangeProperty(self.display, self.window, atom("_NET_WM_WINDOW_TYPE"),
                          atom("ATOM"), 32, 0, dock, 1)
        # left, right, top, bottom, then the start and end of each along its edge.
        strut = (ctypes.c_long * 12)(0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0)
        x.XChangeProperty(self.display, self.window, atom("_NET_WM_STRUT_PARTIAL"),
                          atom("CARDINAL"), 32, 0, strut, 12)
        x.XChangeProperty(self.display, self.window, atom("_NET_WM_STRUT"),
                          atom("CARDINAL"), 32, 0, strut, 4)
        x.XMapWindow(self.display, self.window)
        x.XSync(self.display, 0)
        poll(lambda: work_area()[1] == height, "the work area to start below the panel")

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)  # the server destroys the window
            self.display = None
            poll(lambda: work_area()[1] == 0, "the work area to come back")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
