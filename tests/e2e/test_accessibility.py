"""What a screen reader reads of the real program: the accessibility tree on the AT-SPI bus,
read by a client of that bus (atspi_tree.py, Debian's python3-pyatspi) while a slot runs.
Nothing of it is drawn, so the screenshot tests stand for what shows on the screen.

The test brings its own session bus, behind which the accessibility bus starts on demand, and
switches accessibility on there as an assistive technology does (org.a11y.Status IsEnabled)
before the program starts."""

import json
import os
import subprocess
import unittest

from harness import (
    DEADLINE,
    Zelkit,
    panel_spot,
    poll,
    run,
    settings_file_text,
    wm_close,
)
from test_dialog import open_settings

# Debian's own interpreter: python3-pyatspi is installed for it, not for another python3.
SYSTEM_PYTHON = "/usr/bin/python3"
TREE_READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")


class AccessibilityBus:
    """A session bus of this test's own, with accessibility switched on; the accessibility bus
    (at-spi-bus-launcher) and its registry start on it when first asked for and end with it."""

    def __init__(self):
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1", "--nopidfile"], env=env, capture_output=True,
                             text=True, check=True, timeout=DEADLINE).stdout.split("\n")
        self.address, self.pid = out[0], int(out[1])
        self.saved = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        run("gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
            "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
            "org.a11y.Status", "IsEnabled", "<true>")

    def close(self):
        os.kill(self.pid, 15)
        if self.saved is None:
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        else:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.saved
        # The launcher publishes its bus on the root window; the X server outlives this test.
        run("xprop", "-root", "-remove", "AT_SPI_BUS", check=False)


def tree(pid):
    """The program's windows as the bus shows them (an empty list until it has registered)."""
    out = subprocess.run([SYSTEM_PYTHON, TREE_READER, str(pid)], capture_output=True, text=True,
                         check=True, timeout=DEADLINE).stdout
    apps = json.loads(out)
    return apps[0]["children"] if apps else []


def window(windows, name):
    found = [w for w in windows if w["name"] == name]
    return found[0] if found else None


def panels(main):
    return [c for c in main["children"] if c["role"] == "panel"]


def panel(pid, n):
    windows = tree(pid)
    main = window(windows, "Zelkit ver.1.20")
    return panels(main)[n - 1] if main else None


class ScreenReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = AccessibilityBus()

    @classmethod
    def tearDownClass(cls):
        cls.bus.close()

    def test_panels_are_named_groups_telling_time_and_state_and_buttons_say_what_they_do(self):
        slots = {2: {"edt_TimerName0": "お茶"}, 5: {"cb_Min0": 10}}
        with Zelkit(settings=settings_file_text(100, 100, 249, 333, slots)) as z:
            windows = poll(lambda: tree(z.process.pid), "the program on the accessibility bus")
            main = window(windows, "Zelkit ver.1.20")
            names = ["タイマー1", "お茶"] + [f"タイマー{n}" for n in range(3, 10)]
            self.assertEqual([p["name"] for p in panels(main)], names)
            idle = "00:00:00、停止中"
            self.assertEqual([p["description"] for p in panels(main)],
                             [idle] * 4 + ["00:10:00、停止中"] + [idle] * 4)
            # The time text and the option marks stay inside their panel.
            self.assertEqual(panels(main)[4]["children"][0]["name"], "00:10:00")
            buttons = {b["name"] for b in main["children"] if b["role"] == "push button"}
            self.assertEqual(buttons, {"閉じる", "最小化"})

            # A running slot tells its time as it counts down, and that it runs.
            z.click(*panel_spot(5))
            described = lambda: panel(z.process.pid, 5)["description"]
            first = poll(lambda: (lambda d: d if d.endswith("、実行中") else None)(described()),
                         "slot 5 to run")
            self.assertRegex(first, r"^00:(10:00|09:[0-5]\d)、実行中$")
            later = poll(lambda: (lambda d: d if d != first else None)(described()),
                         "the time to change")
            self.assertRegex(later, r"^00:09:[0-5]\d、実行中$")
            self.assertLess(later, first)
            z.click(*panel_spot(5), button=3)
            poll(lambda: described() == "00:10:00、停止中", "slot 5 to stop")

            # The dialog's controls are named by their labels.
            dialog = open_settings(z, 3)
            shown = poll(lambda: window(tree(z.process.pid), "[設定] "), "the dialog on the bus")
            edits = [c for c in shown["children"] if c["role"] == "text"]
            self.assertEqual([e["name"] for e in edits], ["名称"])
            lists = [c["labelled_by"] for c in shown["children"] if c["role"] == "combo box"]
            for label in (["時"], ["分"], ["秒"], ["実行キー"], ["補助キー"]):
                self.assertIn(label, lists)
            wm_close(dialog.window)
            dialog.wait_closed()
            self.assertEqual(z.close(), 0)


if __name__ == "__main__":
    unittest.main()
