"""The real program on a KDE Plasma Wayland desktop (scripts/with-wayland-session), started as a
user of that desktop starts it: its window on XWayland, its global hot keys through the
desktop's GlobalShortcuts portal. Key chords go into the compositor (zelkit-fake-keys) while a
native Wayland window of another program has the keyboard focus: X11 grabs see none of them."""

import configparser
import hashlib
import os
import re
import signal
import subprocess
import tempfile
import threading
import unittest

from harness import (
    RUNNING_COLOR,
    SAMPLE_RATE,
    SILENT_RMS,
    FocusHolder,
    SinkRecorder,
    Zelkit,
    panel_spot,
    poll,
    no_portal_line,
    settings_file_text,
    window_pixel,
)

F1, F5 = 2, 6  # key list indices
CTL = 2  # modifier list index
F5_CODE, F10_CODE = 63, 68  # evdev
QT_KEY_F10 = 0x01000039

PORTAL_LINE = "Zelkit: global hot keys through the desktop's GlobalShortcuts portal (version 1)\n"
FALLBACK_LINE = re.compile(r"Zelkit: the GlobalShortcuts portal failed \(.*\): global hot keys "
                           r"through X11 key grabs until it is back\n")
PORTAL = "org.freedesktop.portal.Desktop"


def require_wayland_session():
    for name in ("WAYLAND_DISPLAY", "ZELKIT_FAKE_KEYS", "ZELKIT_FOCUS_WINDOW"):
        if not os.environ.get(name):
            raise RuntimeError(f"no {name}: run inside scripts/with-wayland-session from CTest")


def press(*chords):
    """Presses the chords on the compositor's keyboard, as a hand would."""
    subprocess.run([os.environ["ZELKIT_FAKE_KEYS"], *chords], check=True, timeout=30)


class WaylandWindow:
    """Another program's native Wayland window, which takes the keyboard focus when it opens
    and tells which keys reach it."""

    def __init__(self):
        self.process = subprocess.Popen([os.environ["ZELKIT_FOCUS_WINDOW"]],
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        poll(lambda: "focus" in self.lines, "the Wayland window to have the focus")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def has_focus(self):
        focus = [line for line in self.lines if line in ("focus", "unfocus")]
        return bool(focus) and focus[-1] == "focus"

    def keys(self):
        return [int(line.split()[1]) for line in self.lines if line.startswith("key ")]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.reader.join(timeout=30)
        self.process.stdout.close()


class PortalCalls:
    """Every call of the GlobalShortcuts portal's methods on the session bus, as a bus monitor
    sees them."""

    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix="zelkit-e2e-", suffix=".log")
        self.process = subprocess.Popen(
            ["dbus-monitor", "--session",
             "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'"],
            stdout=self.log, stderr=subprocess.DEVNULL)
        # The monitor is listening once it has told about its own match.
        poll(lambda: os.path.getsize(self.log.name) > 0, "the bus monitor")

    def methods(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return [part.split("=", 1)[1].strip() for line in f for part in line.split("; ")
                    if part.startswith("member=")]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def bus(method, *arguments):
    """A call to the session bus itself; its answer's values."""
    return subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}", *arguments],
        capture_output=True, text=True, check=True, timeout=30).stdout.split()


def stop_portal():
    """Ends the desktop portal as an update or a crash does, and waits until it left the bus."""
    os.kill(int(bus("GetConnectionUnixProcessID", f"string:{PORTAL}")[-1]), signal.SIGTERM)
    poll(lambda: bus("NameHasOwner", f"string:{PORTAL}")[-1] == "false",
         "the portal to leave the bus")


def start_portal():
    """Starts the desktop portal again as the bus does for the next program that asks for it."""
    bus("StartServiceByName", f"string:{PORTAL}", "uint32:0")


def session_token(z):
    """The token the program names its portal session with: made from its folder."""
    folder = os.path.realpath(z.dir) + "/"
    return "Zelkit_" + hashlib.sha256(folder.encode()).hexdigest()[:16]


def give_key_in_desktop_settings(z, shortcut, qt_key):
    """What Plasma's System Settings does when the user gives a shortcut another key."""
    token = session_token(z)
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel",
                    "--object-path", "/kglobalaccel",
                    "--method", "org.kde.KGlobalAccel.setForeignShortcut",
                    f"['{token}', '{shortcut}', '{token}', '']", f"[{qt_key}]"],
                   check=True, capture_output=True, timeout=30)


def desktop_shortcuts(z):
    """The program folder's shortcuts as Plasma keeps them (its shortcut settings file): each
    id with its key in force, its default key and its description. Plasma names the group after
    the session token."""
    token = session_token(z)
    settings = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    settings.optionxform = str
    settings.read(os.path.join(os.environ["XDG_CONFIG_HOME"], "kglobalshortcutsrc"),
                  encoding="utf-8")
    if not settings.has_section(token):
        return None
    return {key: value for key, value in settings[token].items() if not key.startswith("_")}


def slot(key, modifier, seconds, sound=False):
    return {"cb_Sec0": seconds, "cb_Key0": key, "cb_KeyAdd0": modifier,
            "ch_Sound0": 1 if sound else 0}


class WaylandHotKeyTest(unittest.TestCase):
    def setUp(self):
        require_wayland_session()

    def start(self, z):
        z.start()
        self.addCleanup(z.__exit__, None, None, None)
        z.park_pointer()
        focus = WaylandWindow()
        self.addCleanup(focus.close)
        return focus

    def running(self, z, n):
        return window_pixel(z, *panel_spot(n)) == RUNNING_COLOR

    def toggle(self, z, focus, n, chord, code):
        """Presses the chord until slot n has toggled: a press made before the desktop has
        bound the program's shortcuts reaches the focused window instead, and is made again."""
        was = self.running(z, n)
        for _ in range(20):
            seen = len(focus.keys())
            press(chord)
            outcome = poll(lambda: "slot" if self.running(z, n) != was
                           else "window" if code in focus.keys()[seen:] else None,
                           f"{chord} to reach slot {n} or the focused window")
            if outcome == "slot":
                return
        self.fail(f"{chord} never reached slot {n}")

    def test_a_hot_key_starts_and_stops_its_slot_while_a_wayland_window_has_the_focus(self):
        calls = PortalCalls()
        self.addCleanup(calls.close)
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, {
            1: slot(F5, CTL, 3, sound=True),
            2: slot(F1, CTL, 60),  # KWin's own Ctrl+F1 (to desktop 1)
        }))
        focus = self.start(z)
        self.assertEqual(z.output(), PORTAL_LINE)

        # Started from the other program's keyboard focus, seen on the panel; again, stopped.
        self.toggle(z, focus, 1, "ctrl+F5", F5_CODE)
        missed = focus.keys().count(F5_CODE)  # presses made before the binding
        press("ctrl+F5")
        poll(lambda: not self.running(z, 1), "slot 1 to stop")
        # Started once more, it sounds at its expiry three seconds later.
        recorder = SinkRecorder()
        self.addCleanup(recorder.stop)
        recorder.wait_for(SAMPLE_RATE // 2)
        pressed = recorder.count()
        self.assertLess(recorder.loudest(0), SILENT_RMS)
        press("ctrl+F5")
        poll(lambda: self.running(z, 1), "slot 1 to start")
        poll(lambda: recorder.first_sound(pressed), "slot 1's sound at its expiry")
        # The other program kept the focus and never saw the hot key.
        self.assertTrue(focus.has_focus())
        self.assertEqual(focus.keys().count(F5_CODE), missed)

        # The compositor keeps its own Ctrl+F1: slot 2 stays silent, and nothing says so.
        poll(lambda: not self.running(z, 1), "slot 1 to end after its expiry")
        press("ctrl+F1", "ctrl+F5")
        poll(lambda: self.running(z, 1), "slot 1 to start")
        self.assertFalse(self.running(z, 2))
        self.assertEqual(z.message_boxes(), [])
        press("ctrl+F5")
        poll(lambda: not self.running(z, 1), "slot 1 to stop")

        # The desktop's shortcut settings list both slots by name; slot 2 without its key.
        self.assertEqual(poll(lambda: desktop_shortcuts(z), "the desktop to keep the shortcuts"), {
            "CTRL+F5": "Ctrl+F5,Ctrl+F5,タイマー1「タイマー1」の開始/停止",
            "CTRL+F1": ",Ctrl+F1,タイマー2「タイマー2」の開始/停止",
        })

        # A key the user gives the slot in the desktop's settings works from then on, also
        # after a restart, which binds the same shortcuts again without asking the user
        # anything; the settings file keeps the key chosen in the program.
        give_key_in_desktop_settings(z, "CTRL+F5", QT_KEY_F10)
        self.toggle(z, focus, 1, "F10", F10_CODE)
        press("F10")
        poll(lambda: not self.running(z, 1), "slot 1 to stop")
        z.process.terminate()
        self.assertEqual(z.wait_exit(), 0)
        z.log.close()
        self.assertIn("[Data1]\r\ncb_Hr0=0\r\ncb_Min0=0\r\ncb_Sec0=3\r\ncb_Key0=6\r\n"
                      "cb_KeyAdd0=2\r\n", z.settings_bytes().decode("utf-8"))
        focus.close()
        focus = self.start(z)
        self.assertEqual(z.output(), PORTAL_LINE)
        self.toggle(z, focus, 1, "F10", F10_CODE)
        seen = len(focus.keys())
        press("ctrl+F5")
        poll(lambda: F5_CODE in focus.keys()[seen:], "Ctrl+F5 to reach the focused window")
        self.assertTrue(self.running(z, 1))
        self.assertEqual(z.message_boxes(), [])
        methods = calls.methods()
        self.assertEqual(methods.count("CreateSession"), 2, methods)
        # Plasma answers BindShortcuts by opening its shortcut settings on the user.
        self.assertNotIn("BindShortcuts", methods)

    def test_the_hot_keys_come_back_to_the_portal_when_it_restarts(self):
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, {1: slot(F5, CTL, 60)}))
        focus = self.start(z)
        self.toggle(z, focus, 1, "ctrl+F5", F5_CODE)
        press("ctrl+F5")
        poll(lambda: not self.running(z, 1), "slot 1 to stop")

        # The portal stops (an update, a crash): the X11 grabs take over.
        stop_portal()
        poll(lambda: FALLBACK_LINE.fullmatch(z.output()[len(PORTAL_LINE):]), "the fallback")

        # Back on the bus, the portal serves the hot keys again, under the desktop's same list.
        start_portal()
        poll(lambda: z.output().endswith(PORTAL_LINE) and z.output() != PORTAL_LINE,
             "the program to say that the portal serves again")
        self.toggle(z, focus, 1, "ctrl+F5", F5_CODE)
        self.assertTrue(focus.has_focus())
        self.assertEqual(z.message_boxes(), [])
        output = z.output()
        self.assertTrue(output.startswith(PORTAL_LINE) and output.endswith(PORTAL_LINE), output)
        self.assertTrue(FALLBACK_LINE.fullmatch(output[len(PORTAL_LINE):-len(PORTAL_LINE)]), output)


    def test_without_the_portal_the_hot_keys_are_x11_grabs_that_see_only_x11_windows_keys(self):
        # A session bus that has no portal and starts none: an older desktop's Wayland session.
        bus = BareSessionBus()
        self.addCleanup(bus.close)
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, {1: slot(F5, CTL, 60)}))
        saved = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        try:
            focus = self.start(z)
        finally:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved
        self.assertEqual(z.output(), no_portal_line(z))

        # While a Wayland window has the focus the key goes to it, and nowhere else.
        press("ctrl+F5")
        poll(lambda: F5_CODE in focus.keys(), "the key to reach the Wayland window")
        self.assertFalse(self.running(z, 1))
        # While an X11 window has it, the grab sees the key.
        holder = FocusHolder()
        self.addCleanup(holder.close)
        press("ctrl+F5")
        poll(lambda: self.running(z, 1), "slot 1 to start")
        self.assertTrue(holder.has_focus())
        self.assertEqual(z.message_boxes(), [])


class BareSessionBus:
    """A session bus of its own with no services on it, and none that it starts."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="zelkit-e2e-")
        config = os.path.join(self.dir.name, "bus.conf")
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={self.dir.name}/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        self.process = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                                         "--print-address=1"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.dir.cleanup()


if __name__ == "__main__":
    unittest.main()
