"""The programs that bench/run sets side by side, how each is started, driven and ended."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from . import procfs
from .xwatch import descendants

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.dont_write_bytecode = True

from harness import (  # noqa: E402  (the settings file's layout lives with the tests)
    RUNNING_COLOR, XClient, panel_spot, settings_bytes, settings_file_text, window_geometry)

PARK = (1020, 764)  # a screen corner away from every window: no hint pops up under the pointer


class Launch:
    """One started program: exec time, its main window's times, and its end by process id."""

    def __init__(self, watch, argv, cwd=None, log=None):
        watch.forget()
        self.log = open(log or os.devnull, "wb")
        self.exec_ns = time.monotonic_ns()
        self.process = subprocess.Popen(argv, cwd=cwd, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        try:
            self.window = watch.wait_main_window(self.process.pid)
        except Exception:
            self.end()
            raise
        self.pid = self.window.pid  # the process that owns the window (below a wrapper)

    def ms_since_exec(self, ns):
        return None if ns is None else (ns - self.exec_ns) / 1e6

    @property
    def mapped_ms(self):
        return self.ms_since_exec(self.window.mapped_ns)

    @property
    def painted_ms(self):
        return self.ms_since_exec(self.window.painted_ns)

    def seconds_since_exec(self):
        return (time.monotonic_ns() - self.exec_ns) / 1e9

    def end(self):
        """Ends the window's owner, then the started process, then whatever they left, each
        by its id (with its start time, so that a reused id is never hit)."""
        tree = [(p, procfs.start_time(p)) for p in descendants(self.process.pid)]
        owner = getattr(self, "pid", None)
        if owner is not None:
            procfs.end_by_id([(owner, procfs.start_time(owner))])
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        procfs.end_by_id([(p, t) for p, t in tree if t is not None])
        self.process.wait()
        self.log.close()


class Program:
    """A program to measure: its name, how it starts, and whether it has slots to click."""

    has_slots = False

    def __init__(self, name, argv):
        self.name, self.argv = name, argv

    def launch(self, watch, config=None):
        return Launch(watch, self.argv)

    def click_slots(self, launch, slots):
        for n in slots:
            x, y = panel_spot(n)
            subprocess.run(["xdotool", "mousemove", "--window", str(launch.window.wid), str(x),
                            str(y), "click", "1", "mousemove", str(PARK[0]), str(PARK[1])],
                           check=True)
            time.sleep(0.05)

    def close(self):
        pass


class Floor(Program):
    has_slots = True

    def __init__(self, executable, exact=False, flash=False):
        # Its timers start on clicks; "exact" gives each its own beat, as the program's slots;
        # "flash" changes a running box's colour every 200 ms, as a repeating slot's flash.
        options = (["exact"] if exact else []) + (["flash"] if flash else [])
        super().__init__(", ".join(["floor"] + [{"exact": "exact beats", "flash": "flashing"}[o]
                                                for o in options]),
                         [executable, "0"] + options)
        self.nine_only = exact  # idle and with one timer it is the floor itself


def zelkit_settings(config):
    """The settings file for a configuration: "count" (nine slots of an hour, nothing else),
    "sound" (slot 1: one second with its sound), "soak" (all nine: one second, repeat, flash
    and sound), "flash" (the same without the sound)."""
    if config == "count":
        slots = {n: {"cb_Hr0": 1} for n in range(1, 10)}
    elif config == "sound":
        slots = {1: {"cb_Sec0": 1, "ch_Sound0": 1}}
    elif config == "flash":  # the soak's slots without their sound
        slots = {n: {"cb_Sec0": 1, "ch_Repeat0": 1, "ch_TextFlash0": 1} for n in range(1, 10)}
    elif config == "soak":
        slots = {n: {"cb_Sec0": 1, "ch_Repeat0": 1, "ch_Sound0": 1, "ch_TextFlash0": 1}
                 for n in range(1, 10)}
    else:
        raise ValueError(config)
    return settings_bytes(settings_file_text(40, 30, 249, 333, slots))


class Zelkit(Program):
    """The program, started from a program folder of its own with a prepared settings file."""

    has_slots = True

    def __init__(self, program_dir):
        super().__init__("Zelkit", None)
        self.folder = tempfile.mkdtemp(prefix="zelkit-bench-")
        shutil.copy2(os.path.join(program_dir, "Zelkit"), self.folder)
        shutil.copytree(os.path.join(program_dir, "mp3"), os.path.join(self.folder, "mp3"))
        if os.path.isdir(os.path.join(program_dir, "lib")):  # the sound module, where built
            shutil.copytree(os.path.join(program_dir, "lib"), os.path.join(self.folder, "lib"))
        self.settings = os.path.join(self.folder, "Zelkit_ユーザー設定.ini")

    def launch(self, watch, config="count"):
        with open(self.settings, "wb") as f:
            f.write(zelkit_settings(config))
        return Launch(watch, [os.path.join(self.folder, "Zelkit")], cwd=self.folder,
                      log=os.path.join(self.folder, "output.log"))

    def click_slots(self, launch, slots, expect_running_colour=True):
        with XClient() as client:
            g = window_geometry(launch.window.wid)
            spots = {n: (g.x + panel_spot(n)[0], g.y + panel_spot(n)[1]) for n in slots}
            idle = {n: client.pixel(*spots[n]) for n in slots}
            super().click_slots(launch, slots)
            # A slot that did not start would make every later figure wrong: check its panel.
            end = time.monotonic() + 3
            for n in slots:
                while True:
                    now = client.pixel(*spots[n])
                    if (now == RUNNING_COLOR) if expect_running_colour else (now != idle[n]):
                        break
                    if time.monotonic() > end:
                        raise RuntimeError(f"slot {n} did not start after its click")
                    time.sleep(0.02)

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def peers():
    return [Program("ktimer", ["ktimer"]),
            Program("gnome-clocks", ["dbus-run-session", "--", "gnome-clocks"])]
