#!/usr/bin/env python3
"""The real program on a KDE Plasma Wayland desktop while the desktop portal is stopped (SIGTERM,
as an update or a crash ends it) and started again by the bus, over and over. Slot 1's hot key
is Ctrl+F5; a native Wayland window has the keyboard focus, so only the portal can bring the
key to the program. After each return the chord is pressed every 0.5 s until it starts the
slot or 10 s have passed; a second chord stops the slot again. Run inside
scripts/with-wayland-session, with ZELKIT_FAKE_KEYS and ZELKIT_FOCUS_WINDOW (the tests' tools).

  portal_restarts.py [--rounds N]
Short form (CI): --rounds 3. Long form: --rounds 30.

Printed per round and in sum: whether the program fell back to the X11 grabs, whether it said
the portal serves again, and the time from the portal's return (its name owned again on the
bus) to that line and to the first chord that started the slot. The program's output is read
every 10 ms, the panel's colour from a picture of its window.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import RUNNING_COLOR, Zelkit, panel_spot, poll, settings_file_text, window_pixel  # noqa: E402
from wayland_cases import (  # noqa: E402
    CTL, F5, FALLBACK_LINE, PORTAL_LINE, WaylandWindow, press, slot, start_portal, stop_portal)

PATIENCE = 10.0  # seconds of chords after a return before the round counts as lost


def running(z):
    return window_pixel(z, *panel_spot(1)) == RUNNING_COLOR


def within(seconds, condition):
    """The time until condition() holds, read every 10 ms; None after `seconds`."""
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        if condition():
            return time.monotonic() - began
        time.sleep(0.01)
    return None


def first_chord_that_starts_the_slot(z):
    """Presses Ctrl+F5 until the slot runs; the time that took, or None after PATIENCE."""
    began = time.monotonic()
    while time.monotonic() - began < PATIENCE:
        press("ctrl+F5")
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            if running(z):
                return time.monotonic() - began
            time.sleep(0.02)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    z = Zelkit(settings=settings_file_text(40, 30, 249, 333, {1: slot(F5, CTL, 600)}))
    z.start()
    focus = WaylandWindow()
    rounds = []
    try:
        poll(lambda: first_chord_that_starts_the_slot(z) is not None, "the first binding")
        press("ctrl+F5")
        poll(lambda: not running(z), "slot 1 to stop")
        for n in range(1, args.rounds + 1):
            said = z.output().count(PORTAL_LINE)
            fallbacks = len(FALLBACK_LINE.findall(z.output()))
            stop_portal()
            fell_back = within(5.0, lambda: len(FALLBACK_LINE.findall(z.output())) > fallbacks)
            start_portal()
            line = within(PATIENCE, lambda: z.output().count(PORTAL_LINE) > said)
            started = first_chord_that_starts_the_slot(z)
            if started is not None:
                press("ctrl+F5")
                poll(lambda: not running(z), "slot 1 to stop")
                started += line if line is not None else PATIENCE
            rounds.append((fell_back is not None, line, started))
            print(f"round {n}: fell back {fell_back is not None}, portal line "
                  f"{'none' if line is None else f'{line:.2f} s'}, slot started "
                  f"{'never' if started is None else f'{started:.2f} s'} after the return",
                  flush=True)
    finally:
        focus.close()
        z.kill()

    lines = [r[1] for r in rounds if r[1] is not None]
    starts = [r[2] for r in rounds if r[2] is not None]
    print(f"{len(rounds)} restarts: {sum(r[0] for r in rounds)} fallbacks, {len(lines)} portal "
          f"lines again, {len(starts)} slots started by the chord; median "
          f"{statistics.median(lines) if lines else float('nan'):.2f} s to the line, "
          f"{statistics.median(starts) if starts else float('nan'):.2f} s to the slot")
    return 0 if len(starts) == len(rounds) == len(lines) else 1


if __name__ == "__main__":
    sys.exit(main())
