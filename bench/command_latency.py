#!/usr/bin/env python3
"""Slot commands from the command line: the time from the exec of `Zelkit --start 1` to the
running copy's panel showing its running colour, beside the program's own exec → mapped in
the same run (a fresh copy in a folder of its own, without a settings file). Each round
measures both, one after the other, so that the machine's load weighs on both alike; the
target is a command at most half as long as a start.

Both times come from the X server's events, read by an X client of this script's own
(bench/lib/xwatch.py): exec → mapped is the MapNotify of the fresh copy's main window;
command → slot running is the first DamageNotify of the running board's window after the exec
(the board is idle, the pointer away from it, and nothing has drawn there for 0.3 s before the
exec), and one read of the panel's pixel then checks that it shows the running colour. The command's own exec → exit
is printed too.

    bench/command_latency.py [ROUNDS]   (default 10; enters scripts/with-desktop when there is
                                          no display)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree

from harness import (  # noqa: E402  (the harness lives with the tests)
    RUNNING_COLOR,
    XClient,
    Zelkit,
    panel_spot,
    settings_file_text,
)
from lib.session import enter_desktop_with_program  # noqa: E402
from lib.xwatch import XWatch  # noqa: E402

TIMEOUT = 30.0
QUIET = 0.3  # seconds without a paint of the board before a command


def program_dir():
    return os.environ.get("ZELKIT_PROGRAM_DIR", os.path.join(ROOT, "build", "Zelkit"))


def exec_to_mapped_ms(watch, keep):
    """Starts a fresh copy in a folder of its own; the time from exec to its main window mapped."""
    folder = tempfile.mkdtemp(prefix="zelkit-bench-")
    try:
        shutil.copytree(program_dir(), folder, dirs_exist_ok=True)
        watch.forget(keep)
        start = time.monotonic_ns()
        process = subprocess.Popen([os.path.join(folder, "Zelkit")], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            window = watch.wait_main_window(process.pid, TIMEOUT)
            return (window.mapped_ns - start) / 1e6
        finally:
            process.kill()
            process.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def command_to_running_ms(watch, board, client, x, y, exe):
    """Runs `exe --start 1`; the times from exec to the board's first paint after it (with the
    panel then in its running colour) and to the command's exit."""
    # The fresh copy's window, gone a moment ago, may have covered the board: its repaint comes
    # first.
    quiet_since = time.monotonic()
    while time.monotonic() - quiet_since < QUIET:
        seen = len(board.damaged_ns)
        watch.drain(0.02)
        if len(board.damaged_ns) != seen:
            quiet_since = time.monotonic()
    start = time.monotonic_ns()
    process = subprocess.Popen([exe, "--start", "1"])
    end = time.monotonic() + TIMEOUT
    painted = exited = None
    while painted is None or exited is None:
        watch.drain(0.002)
        if exited is None and process.poll() is not None:
            exited = time.monotonic_ns()
            if process.returncode != 0:
                raise RuntimeError(f"the command ended with {process.returncode}")
        if painted is None:
            after = [t for t in board.damaged_ns if t > start]
            if after and client.pixel(x, y) == RUNNING_COLOR:
                painted = after[0]
        if time.monotonic() > end:
            raise TimeoutError("the panel did not turn to its running colour")
    return (painted - start) / 1e6, (exited - start) / 1e6


def stop_slot(client, x, y, exe, idle):
    subprocess.run([exe, "--stop", "1"], check=True)
    end = time.monotonic() + TIMEOUT
    while client.pixel(x, y) != idle:
        if time.monotonic() > end:
            raise TimeoutError("the slot did not stop")
        time.sleep(0.01)


def describe(name, values):
    print(f"{name}: median {statistics.median(values):.0f} ms, min {min(values):.0f} ms, "
          f"max {max(values):.0f} ms ({len(values)} rounds)")


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    watch = XWatch()
    try:
        with XClient() as client, \
                Zelkit(settings=settings_file_text(40, 30, 249, 333, {1: {"cb_Min0": 10}})) as z:
            board = watch.wait_main_window(z.process.pid, TIMEOUT)
            z.park_pointer()
            g = z.geometry()
            x, y = g.x + panel_spot(1)[0], g.y + panel_spot(1)[1]
            idle = client.pixel(x, y)
            if idle == RUNNING_COLOR:
                raise RuntimeError("slot 1 runs before any command")
            # Warm-up: caches, first paints.
            exec_to_mapped_ms(watch, [board.wid])
            command_to_running_ms(watch, board, client, x, y, z.exe)
            stop_slot(client, x, y, z.exe, idle)
            mapped, command, exited, ratios = [], [], [], []
            for _ in range(rounds):
                mapped.append(exec_to_mapped_ms(watch, [board.wid]))
                running, gone = command_to_running_ms(watch, board, client, x, y, z.exe)
                command.append(running)
                exited.append(gone)
                ratios.append(running / mapped[-1])
                stop_slot(client, x, y, z.exe, idle)
            describe("exec → mapped (a fresh start)", mapped)
            describe("command → slot running (Zelkit --start 1 beside a running copy)", command)
            describe("command → its own exit", exited)
            print(f"command → slot running / exec → mapped: median of the rounds' ratios "
                  f"{statistics.median(ratios):.2f} (target at most 0.50)")
            z.close()
    finally:
        watch.close()


if __name__ == "__main__":
    enter_desktop_with_program(__file__, os.path.join(program_dir(), "Zelkit"))
    main()
