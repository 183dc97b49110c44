"""Drives the real Windows program, Zelkit.exe, under Wine inside the desktop session of
scripts/with-desktop and the Wine prefix of scripts/with-wine, from outside as a user would:
xdotool for the mouse and the keys, screenshots for colours and glyphs, the null sink for sound,
the settings file byte for byte. What the windows hold (texts, places, states) is read by the
probe (probe.cpp), a small Windows program that enumerates the windows and asks each for its
text, never by reading pixels as letters.

Each case runs in a Wine session of its own: a copy of the prefix that scripts/with-wine prepared
(hard links, 0.1 s) with its own Wine server. A program that a case ends by force leaves its
global atoms in its server's table for the server's life, and those would meet the next
program, or the other Windows tests, that add the same names. Each program run gets a fresh
copy of the program folder. Everything waits by polling against a deadline: Wine and the
machine may be slow.
"""

import contextlib
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))

from harness import (  # noqa: E402,F401  (the shared harness lives beside the Linux tests)
    active_window,
    AUDIBLE_RMS,
    BOX_CAPTION,
    DEADLINE,
    MAIN_TITLE,
    ProgramCopy,
    RUNNING_COLOR,
    SAMPLE_RATE,
    SILENT_RMS,
    Screenshot,
    SinkRecorder,
    poll,
    pointer_to,
    require_desktop,
    run,
    settings_bytes,
    settings_file_text,
    window_state,
    xdotool,
)

DIALOG_TITLE = "[設定] "
FORM_CLASS = "ZelkitForm"
PANEL_CLASS = "ZelkitPanel"
BOX_CLASS = "#32770"  # the system's dialog class, which MessageBoxW uses
DOUBLE_CLICK_GAP = 0.6  # longer than the system's double-click time (500 ms)
# A press on the background starts the system's move, which Wine hands to the window manager:
# each press of a double-click is held until the window manager has it, so that the release
# ends the move and the second press reaches the window again.
HOLD = 0.3

WS_CAPTION = 0x00C00000
WS_EX_TOPMOST = 0x00000008


def windows_program_source():
    folder = os.environ.get("ZELKIT_WINDOWS_PROGRAM_DIR")
    if not folder:
        here = os.path.dirname(os.path.abspath(__file__))
        folder = os.path.join(here, "..", "..", "..", "build-windows", "Zelkit")
    folder = os.path.abspath(folder)
    if not os.path.isfile(os.path.join(folder, "Zelkit.exe")):
        raise RuntimeError(f"no built Windows program in {folder} "
                           "(set ZELKIT_WINDOWS_PROGRAM_DIR)")
    return folder


def require_wine():
    require_desktop()
    if not os.environ.get("WINEPREFIX"):
        raise RuntimeError("no Wine prefix: run the Wine end-to-end tests inside scripts/with-wine")


class WineSession:
    """A copy of the prepared prefix with a Wine server of its own, for one case: the Wine
    programs started while it is open run there. close() ends the server and removes the
    copy and the server's folder. `dpi` sets the display's scaling (96 = 100 %)."""

    REGISTRY_FILES = ("system.reg", "user.reg", "userdef.reg")

    def __init__(self, dpi=None):
        require_wine()
        self.base = os.environ["WINEPREFIX"]
        self.folder = tempfile.mkdtemp(prefix="zelkit-wine-session-")
        self.prefix = os.path.join(self.folder, "prefix")
        try:
            subprocess.run(["cp", "-al", self.base, self.prefix], check=True, timeout=DEADLINE)
        except BaseException:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        # The server rewrites the registry files: real copies, so the base stays as it was.
        for name in self.REGISTRY_FILES:
            path = os.path.join(self.prefix, name)
            if os.path.exists(path):
                os.remove(path)
                shutil.copy2(os.path.join(self.base, name), path)
        if dpi is not None:
            self._set_dpi(dpi)
        os.environ["WINEPREFIX"] = self.prefix
        stat = os.stat(self.prefix)
        self.server_name = "server-%x-%x" % (stat.st_dev, stat.st_ino)

    def _set_dpi(self, dpi):
        """Writes the value that Wine takes the display's DPI from into the copy's registry,
        before its server reads it (as `wine reg add` would, without a Wine start). The
        prepared prefix has none: the default is 96."""
        path = os.path.join(self.prefix, "user.reg")
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        at = next(i for i, line in enumerate(lines)
                  if line.startswith("[Control Panel\\\\Desktop]")) + 1
        if lines[at].startswith("#time="):
            at += 1
        lines.insert(at, '"LogPixels"=dword:%08x' % dpi)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))

    def close(self):
        subprocess.run(["wineserver", "-k"], capture_output=True, timeout=DEADLINE)
        subprocess.run(["wineserver", "-w"], capture_output=True, timeout=DEADLINE)
        os.environ["WINEPREFIX"] = self.base
        # Debian's Wine keeps the server's folder in the system's temporary folder.
        for parent in glob.glob(os.path.join(tempfile.gettempdir(), "wine-*")):
            server = os.path.join(parent, self.server_name)
            if os.path.isdir(server):
                shutil.rmtree(server, ignore_errors=True)
                with contextlib.suppress(OSError):
                    os.rmdir(parent)
        shutil.rmtree(self.folder, ignore_errors=True)


class Window:
    """One window as the probe saw it: screen rectangles as (left, top, right, bottom)."""

    def __init__(self, fields):
        self.__dict__.update(fields)
        self.class_ = fields["class"]

    @property
    def width(self):
        return self.client[2] - self.client[0]

    @property
    def height(self):
        return self.client[3] - self.client[1]

    def centre(self):
        return (self.rect[0] + self.rect[2]) // 2, (self.rect[1] + self.rect[3]) // 2

    def __repr__(self):
        return f"Window({self.__dict__!r})"


class Probe:
    """The probe running under Wine for as long as it lives; each reading is one "dump" line
    answered with one JSON line per window. Use it as a context manager."""

    def __init__(self):
        path = os.environ.get("ZELKIT_WINE_PROBE")
        if not path or not os.path.isfile(path):
            raise RuntimeError("no probe (set ZELKIT_WINE_PROBE to the built probe.exe)")
        self.process = subprocess.Popen(["wine", path], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def windows(self):
        self.process.stdin.write(b"dump\n")
        self.process.stdin.flush()
        found = []
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the probe has ended")
            line = line.strip()
            if line == b"end":
                return found
            found.append(Window(json.loads(line.decode("utf-8"))))

    def accessible(self, window):
        """What a screen reader reads of a window: {"name", "description", "role"}."""
        self.process.stdin.write(f"accessible {window.hwnd}\n".encode())
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline().decode("utf-8"))
        if self.process.stdout.readline().strip() != b"end":
            raise RuntimeError("the probe answered out of turn")
        return answer

    def text_width(self, text, height, face="Meiryo UI", bold=False):
        """How wide Wine draws `text` in pixels in a face (through the prefix's replacements,
        as the program's own texts) at a character height."""
        weight = 700 if bold else 400
        self.process.stdin.write(f"measure {height} {weight} {face}|{text}\n".encode("utf-8"))
        self.process.stdin.flush()
        width = int(self.process.stdout.readline())
        if self.process.stdout.readline().strip() != b"end":
            raise RuntimeError("the probe answered out of turn")
        return width

    def manifest(self, program):
        """What the system reads from the manifest of the program at this (Linux) path: its
        DPI settings and the number of systems it names, as a dict."""
        path = "Z:" + os.path.abspath(program).replace("/", "\\")
        self.process.stdin.write(f"manifest {path}\n".encode("utf-8"))
        self.process.stdin.flush()
        found = {}
        while (line := self.process.stdout.readline().decode("utf-8").strip()) != "end":
            if not line:
                raise RuntimeError("the probe has ended")
            name, _, value = line.partition("=")
            found[name] = value
        return found

    def close(self):
        # (It may have been ended from outside: the end of the session ends every program.)
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class WindowSet:
    """One reading of the probe, with the program's windows found in it."""

    def __init__(self, windows):
        self.all = windows
        self.by_hwnd = {w.hwnd: w for w in windows}

    def children(self, parent, class_name=None):
        return [w for w in self.all if w.parent == parent.hwnd
                and (class_name is None or w.class_ == class_name)]

    def top_levels(self, class_name, text=None, visible=True):
        return [w for w in self.all if w.class_ == class_name and w.top
                and (text is None or w.text == text) and (not visible or w.visible)]


class WineZelkit(ProgramCopy):
    """One copy of Zelkit.exe in a temporary program folder, run by Wine. Use it as a context
    manager; `probe` is the shared Probe of the test."""

    def __init__(self, probe, settings=None, mp3=True):
        require_wine()
        super().__init__(windows_program_source(), "Zelkit.exe", command_prefix=["wine"],
                         settings=settings, mp3=mp3)
        self.probe = probe
        self._last_double_click = 0.0

    # --- life cycle -------------------------------------------------------------------------

    def start(self, wait=True):
        # A copy left from an earlier case would be found instead of this one.
        poll(lambda: not self.read().top_levels(FORM_CLASS, visible=False),
             "an earlier copy of the program to be gone")
        return super().start(wait)

    def wait_window(self):
        """Waits until the main window shows, with its nine panels, and stands still."""
        def shown():
            self.check_running()
            state = self.read()
            mains = state.top_levels(FORM_CLASS, MAIN_TITLE)
            if not mains or len(state.children(mains[0], PANEL_CLASS)) != 9:
                return None
            return mains[0]
        poll(shown, "the main window to appear")
        self.x_window = poll(lambda: _x_window("^" + re.escape(MAIN_TITLE) + "$"),
                             "the main window on the X server")
        return self.wait_settled()

    def wait_settled(self, stable_for=0.3):
        """Waits until the main window's place and size have stopped changing; returns it."""
        state = {"key": None, "since": 0.0}

        def settled():
            w = self.main()
            key = (tuple(w.rect), tuple(w.client), w.style)
            now = time.monotonic()
            if key != state["key"]:
                state["key"], state["since"] = key, now
                return None
            return w if now - state["since"] >= stable_for else None
        return poll(settled, "the main window to settle")

    # --- looking ----------------------------------------------------------------------------

    def read(self):
        return WindowSet(self.probe.windows())

    def main(self):
        mains = self.read().top_levels(FORM_CLASS, MAIN_TITLE)
        if not mains:
            raise RuntimeError("the main window is not there")
        return mains[0]

    def panels(self, state=None):
        """Slot 1 to 9's panels, numbered left to right and top to bottom."""
        state = state or self.read()
        main = state.top_levels(FORM_CLASS, MAIN_TITLE)[0]
        panels = state.children(main, PANEL_CLASS)
        return sorted(panels, key=lambda p: (p.rect[1], p.rect[0]))

    def panel(self, n, state=None):
        return self.panels(state)[n - 1]

    def time_label(self, n, state=None):
        """The panel's time text: its first label, the widest of the top row."""
        state = state or self.read()
        labels = state.children(self.panel(n, state), "Static")
        return min(labels, key=lambda w: (w.rect[1], w.rect[0]))

    def indicators(self, n, state=None):
        """Texts of the visible indicators under the slot's time text."""
        state = state or self.read()
        time_label = self.time_label(n, state)
        return [w.text for w in sorted(state.children(self.panel(n, state), "Static"),
                                       key=lambda w: w.rect[0])
                if w.hwnd != time_label.hwnd and w.visible]

    def labels(self, state=None):
        state = state or self.read()
        main = state.top_levels(FORM_CLASS, MAIN_TITLE)[0]
        return sorted(state.children(main, "Static"), key=lambda w: w.rect[1])

    def button(self, text, parent=None, state=None):
        state = state or self.read()
        parent = parent or state.top_levels(FORM_CLASS, MAIN_TITLE)[0]
        found = [w for w in state.children(parent, "Button") if w.text == text]
        if not found:
            raise RuntimeError(f"no button {text!r}")
        return found[0]

    def message_boxes(self):
        """Every message box shown: (its window, its text)."""
        state = self.read()
        boxes = []
        for box in state.top_levels(BOX_CLASS, BOX_CAPTION):
            texts = [w.text for w in state.children(box, "Static") if w.id == 0xFFFF]
            boxes.append((box, texts[0] if texts else None))
        return boxes

    def wait_message_box(self):
        return poll(self.message_boxes, "a message box")[0]

    def press_ok_on(self, box):
        """Answers a message box with its key, as a user does, and waits until it has gone."""
        x_box = poll(lambda: _x_window("^" + re.escape(BOX_CAPTION) + "$"), "the box on X")
        xdotool("windowactivate", "--sync", x_box)
        xdotool("key", "Return")
        poll(lambda: box.hwnd not in {b.hwnd for b, _ in self.message_boxes()},
             "the message box to close")

    def dialog(self):
        found = self.read().top_levels(FORM_CLASS, DIALOG_TITLE)
        return found[0] if found else None

    def wait_dialog(self, stable_for=0.3):
        """Waits until the settings dialog shows, has the focus and stands still: a click that
        comes sooner can reach the window below it, or a place the dialog is leaving."""
        poll(self.dialog, "the settings dialog")
        x_dialog = poll(lambda: _x_window("^" + re.escape(DIALOG_TITLE) + "$"), "the dialog on X")
        poll(lambda: run("xdotool", "getactivewindow", check=False).strip() == str(x_dialog),
             "the dialog to have the focus")
        state = {"rect": None, "since": 0.0}

        def settled():
            dialog = self.dialog()
            now = time.monotonic()
            if dialog is None or dialog.rect != state["rect"]:
                state["rect"], state["since"] = dialog and dialog.rect, now
                return None
            return dialog if now - state["since"] >= stable_for else None
        return poll(settled, "the dialog to settle")

    def x_state(self):
        return window_state(self.x_window)

    def shot(self):
        return Screenshot()

    def pixel_at(self, x, y, shot=None):
        return (shot or Screenshot()).pixel(x, y)

    def settings_bytes(self):
        with open(self.settings_path, "rb") as f:
            return f.read()

    # --- acting -----------------------------------------------------------------------------

    def park_pointer(self):
        """Moves the pointer off the window, so that no hint hides what a test looks at."""
        main = self.main()
        pointer_to(main.rect[2] + 40 if main.rect[2] + 40 < 1000 else 2, 760)

    def click_at(self, x, y, button=1, shift=False):
        pointer_to(x, y)
        if shift:
            xdotool("keydown", "shift")
        try:
            xdotool("click", button)
        finally:
            if shift:
                xdotool("keyup", "shift")

    def click_window(self, window, button=1, shift=False):
        self.click_at(*window.centre(), button=button, shift=shift)

    def panel_spot(self, n):
        """A spot inside slot n's panel where no label, caption or frame line lies."""
        p = self.panel(n)
        return p.rect[2] - 6, p.rect[3] - 6

    def double_click_at(self, x, y):
        """Two clicks as a hand makes them, each press held a moment, in one xdotool run: on a
        loaded machine separate runs can leave more than the double-click time between them."""
        since = time.monotonic() - self._last_double_click
        if since < DOUBLE_CLICK_GAP:
            time.sleep(DOUBLE_CLICK_GAP - since)
        pointer_to(x, y)
        xdotool("mousedown", 1, "sleep", HOLD, "mouseup", 1, "sleep", 0.05,
                "mousedown", 1, "sleep", HOLD, "mouseup", 1)
        self._last_double_click = time.monotonic()

    def drag_from(self, x, y, dx, dy, steps=8):
        pointer_to(x, y)
        xdotool("mousedown", 1)
        try:
            for i in range(1, steps + 1):
                pointer_to(x + dx * i // steps, y + dy * i // steps)
                time.sleep(0.05)
        finally:
            xdotool("mouseup", 1)

    def close(self):
        """Ends the program with its × button and waits until it has gone."""
        self.click_window(self.button("×"))
        code = self.wait_exit()
        self.log.close()
        return code


def _x_window(name_regex):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_regex],
                          capture_output=True, text=True, timeout=DEADLINE)
    ids = [int(w) for w in done.stdout.split()]
    return ids[0] if ids else None


def work_area():
    """The work area as a Windows program sees it here: the X server's, which Wine reports."""
    out = run("xprop", "-root", "_NET_WORKAREA", check=False)
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    return tuple(values[:4])


def linux_round_trip(settings):
    """Runs the Linux program once, in a folder of its own, with this settings file (None: none)
    and returns the file it leaves when it is closed with its × button."""
    from harness import Zelkit
    with Zelkit(settings=settings) as z:
        z.close()
        return z.settings_bytes()
