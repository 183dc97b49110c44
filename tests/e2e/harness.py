"""Drives the real Zelkit program inside the desktop session of scripts/with-desktop.

Each run gets a fresh copy of the program folder, so settings files never leak between
tests. Everything waits by polling against a deadline: the machine may be slow and busy.
"""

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


def panel_origin(n):
    """Top-left corner of slot n's panel in the designed client area."""
    col, row = (n - 1) % 3, (n - 1) // 3
    return 4 + 98 * col, 2 + 61 * row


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


def window_geometry(window):
    info = run("xwininfo", "-id", str(window))
    field = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                    field("Width"), field("Height"), frame_extents(window))


def is_viewable(window):
    info = run("xwininfo", "-id", str(window), check=False)
    return "IsViewable" in info


def frame_extents(window):
    out = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
    return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)


def window_state(window):
    return run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)


def work_area():
    """(x, y, width, height) of the desktop's work area, as the window manager publishes it."""
    out = run("xprop", "-root", "_NET_WORKAREA")
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    return tuple(values[:4])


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


class Zelkit:
    """One copy of the program in a temporary program folder. Use it as a context manager."""

    def __init__(self, settings=None, mp3=True, exe_name="Zelkit"):
        require_desktop()
        self.dir = tempfile.mkdtemp(prefix="zelkit-e2e-")
        source = program_source()
        self.exe = os.path.join(self.dir, exe_name)
        shutil.copy2(os.path.join(source, "Zelkit"), self.exe)
        if mp3:
            shutil.copytree(os.path.join(source, "mp3"), os.path.join(self.dir, "mp3"))
        self.settings_path = os.path.join(self.dir, exe_name + "_ユーザー設定.ini")
        if settings is not None:
            data = settings if isinstance(settings, bytes) else settings_bytes(settings)
            with open(self.settings_path, "wb") as f:
                f.write(data)
        self.process = None
        self.window = None
        self.log_path = os.path.join(self.dir, "output.log")

    # --- life cycle -----------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def start(self, wait=True):
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([self.exe], cwd=self.dir, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        if wait:
            self.wait_window()
        return self

    def wait_window(self):
        """Waits until the main window is mapped, framed and placed by the window manager."""

        def found():
            self.check_running()
            ids = search_windows("^" + re.escape(MAIN_TITLE) + "$", self.process.pid)
            return ids[0] if ids else None

        self.window = poll(found, "the main window to appear")
        return self.wait_settled()

    def wait_settled(self, stable_for=0.3):
        """Waits until the window's geometry and frame have stopped changing."""
        state = {"key": None, "since": 0.0}

        def settled():
            g = window_geometry(self.window)
            now = time.monotonic()
            if g.key() != state["key"]:
                state["key"], state["since"] = g.key(), now
                return None
            return g if now - state["since"] >= stable_for else None

        return poll(settled, "the window geometry to settle")

    def check_running(self):
        code = self.process.poll()
        if code is not None:
            raise RuntimeError(f"Zelkit exited with {code}: {self.output()}")

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError("Zelkit did not exit") from None

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process and not self.log.closed:
            self.log.close()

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
        return [MessageBox(w)
                for w in search_windows("^" + re.escape(BOX_CAPTION) + "$", self.process.pid)]

    def wait_message_box(self):
        boxes = poll(self.message_boxes, "a message box")
        return boxes[0]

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

    def double_click(self, x, y):
        self.click(x, y, repeat=2)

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
