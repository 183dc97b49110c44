"""The real program on a Sway desktop (scripts/with-sway-session), which offers no
GlobalShortcuts portal: the user binds a key chord to `Zelkit --toggle N` in Sway's configuration.
The board runs through XWayland while a native Wayland window (foot, a terminal) holds the
keyboard focus; wtype presses the chords on a virtual keyboard of the compositor."""

import json
import os
import subprocess
import tempfile
import unittest

from harness import (
    AUDIBLE_RMS,
    RUNNING_COLOR,
    SAMPLE_RATE,
    SILENT_RMS,
    SinkRecorder,
    Zelkit,
    no_portal_line,
    panel_spot,
    poll,
    settings_file_text,
    window_pixel,
)

PERIOD = 4  # seconds
SOUND_LENGTH = 3 * SAMPLE_RATE  # Sound-5.mp3 (2.25 s) with room

# What a terminal reads for Ctrl+F5 and Ctrl+F7 (xterm's sequences, which foot follows).
CTRL_F5_TEXT = b"\x1b[15;5~"
CTRL_F7_TEXT = b"\x1b[18;5~"


def require_sway_session():
    for name in ("SWAYSOCK", "WAYLAND_DISPLAY", "DISPLAY"):
        if not os.environ.get(name):
            raise RuntimeError(f"no {name}: run inside scripts/with-sway-session from CTest")


def swaymsg(*arguments):
    return subprocess.run(["swaymsg", *arguments], capture_output=True, text=True, check=True,
                          timeout=30).stdout


def press(key):
    """Ctrl+key on a new virtual keyboard; the pause lets clients take the keyboard before the
    press, or they would see the key as already held."""
    subprocess.run(["wtype", "-s", "150", "-M", "ctrl", "-k", key, "-m", "ctrl"], check=True,
                   timeout=30)


def focused_window():
    """The app id (Wayland) or class (X11) of the window that has Sway's keyboard focus."""
    nodes = [json.loads(swaymsg("-t", "get_tree"))]
    while nodes:
        node = nodes.pop()
        if node.get("focused"):
            return node.get("app_id") or (node.get("window_properties") or {}).get("class")
        nodes += node.get("nodes", []) + node.get("floating_nodes", [])
    return None


class Terminal:
    """foot, a native Wayland terminal, which takes the keyboard focus when it opens and keeps
    every byte that its keys give."""

    APP_ID = "zelkit-keys"

    def __init__(self):
        self.typed = tempfile.NamedTemporaryFile(prefix="zelkit-e2e-", suffix=".keys")
        self.process = subprocess.Popen(
            ["foot", f"--app-id={self.APP_ID}", "sh", "-c",
             f"stty raw -echo && exec cat >{self.typed.name}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(lambda: focused_window() == self.APP_ID, "the terminal to have the focus")

    def text(self):
        with open(self.typed.name, "rb") as f:
            return f.read()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.typed.close()


class SwayBindingTest(unittest.TestCase):
    def setUp(self):
        require_sway_session()

    def running(self, z, n):
        return window_pixel(z, *panel_spot(n)) == RUNNING_COLOR

    def test_a_chord_bound_in_sways_configuration_toggles_the_slot_while_a_wayland_window_has_the_focus(self):
        # Slot 5: four seconds, again and again, with its sound (about 2.3 s long).
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, {
            5: {"cb_Sec0": PERIOD, "ch_Repeat0": 1, "ch_Sound0": 1}}))
        z.start()
        self.addCleanup(z.__exit__, None, None, None)
        self.assertEqual(z.output(), no_portal_line(z))
        # The line of Sway's configuration, given as `swaymsg` gives any line of it.
        swaymsg("bindsym", "ctrl+F5", "exec", f"{z.exe} --toggle 5")
        terminal = Terminal()
        self.addCleanup(terminal.close)
        recorder = SinkRecorder()
        self.addCleanup(recorder.stop)
        recorder.wait_for(SAMPLE_RATE // 2)
        self.assertLess(recorder.loudest(0), SILENT_RMS)

        # The chord starts the slot; it is heard at its expiry.
        pressed = recorder.count()
        press("F5")
        poll(lambda: self.running(z, 5), "slot 5 to start")
        expiry = poll(lambda: recorder.first_sound(pressed), "slot 5's sound at its expiry")
        self.assertGreater(expiry - pressed, (PERIOD - 1) * SAMPLE_RATE)
        # The chord again stops it: the first sound plays out, and no expiry follows. (On this
        # loaded machine the sound server may stretch the first sound's tail a little.)
        press("F5")
        poll(lambda: not self.running(z, 5), "slot 5 to stop")
        stopped = recorder.count()
        self.assertLess(stopped, expiry + PERIOD * SAMPLE_RATE, "stopped after the next expiry")
        recorder.wait_for(stopped + (PERIOD + 1) * SAMPLE_RATE)
        self.assertLess(recorder.loudest(expiry + SOUND_LENGTH), AUDIBLE_RMS)
        self.assertFalse(self.running(z, 5))

        # The terminal kept the focus and saw neither chord, while an unbound one reaches it.
        press("F7")
        poll(lambda: CTRL_F7_TEXT in terminal.text(), "Ctrl+F7 to reach the terminal")
        self.assertNotIn(CTRL_F5_TEXT, terminal.text())
        self.assertEqual(focused_window(), Terminal.APP_ID)
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.output(), no_portal_line(z))


if __name__ == "__main__":
    unittest.main()
