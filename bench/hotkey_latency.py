#!/usr/bin/env python3
"""Hot-key latency of the built program: the time from a key press to the slot's panel
showing its new colour on the screen, while another application holds the focus.

Slot 1 holds F1 with a ten-minute period; each press starts or stops it, alternately. The
press is sent through XTEST on a connection of our own (as xdotool does), and the panel's
pixel is read back from the X server in a tight loop (XGetImage of one pixel): a time is late
by at most one read, whose own cost is measured and printed. A second series sends each press
with the xdotool command instead, which adds the start of that process.

    bench/hotkey_latency.py [PRESSES]   (default 20 per series; enters scripts/with-desktop
                                          when there is no display)
"""

import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree

from harness import (  # noqa: E402  (the harness lives with the tests)
    RUNNING_COLOR,
    FocusHolder,
    XClient,
    Zelkit,
    panel_spot,
    settings_file_text,
)
from lib.session import enter_desktop_with_program  # noqa: E402

TIMEOUT = 10.0  # seconds a press may take before the run is given up


def wait_colour(client, x, y, wanted):
    """Reads the pixel until it has the wanted colour; returns the time and the reads."""
    reads = 0
    end = time.perf_counter() + TIMEOUT
    while True:
        reads += 1
        if client.pixel(x, y) == wanted:
            return time.perf_counter(), reads
        if time.perf_counter() > end:
            raise TimeoutError("the panel did not change colour")


def series(client, x, y, idle, presses, press):
    """Presses F1 `presses` times; returns the latencies in ms and the reads per press."""
    latencies, reads = [], []
    for _ in range(presses):
        wanted = idle if client.pixel(x, y) == RUNNING_COLOR else RUNNING_COLOR
        start = time.perf_counter()
        press()
        seen, count = wait_colour(client, x, y, wanted)
        latencies.append((seen - start) * 1000)
        reads.append(count)
        time.sleep(0.15)  # let the repaint and the key release settle
    return latencies, reads


def read_cost_ms(client, x, y, reads=500):
    start = time.perf_counter()
    for _ in range(reads):
        client.pixel(x, y)
    return (time.perf_counter() - start) * 1000 / reads


def describe(name, latencies, reads):
    q = statistics.quantiles(latencies, n=10)
    print(f"{name}: median {statistics.median(latencies):.2f} ms, "
          f"10% {q[0]:.2f} ms, 90% {q[-1]:.2f} ms, min {min(latencies):.2f} ms, "
          f"max {max(latencies):.2f} ms ({len(latencies)} presses, "
          f"median {statistics.median(reads):.0f} pixel reads per press)")


def main():
    presses = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    slots = {1: {"cb_Min0": 10, "cb_Key0": 2}}
    with FocusHolder() as focus, XClient() as client, \
            Zelkit(settings=settings_file_text(40, 30, 249, 333, slots)) as z:
        z.park_pointer()
        focus.take_focus()
        g = z.geometry()
        x, y = g.x + panel_spot(1)[0], g.y + panel_spot(1)[1]
        idle = client.pixel(x, y)
        if idle == RUNNING_COLOR:
            raise RuntimeError("slot 1 runs before any press")

        def xtest_press():
            client.fake_key("F1", True)
            client.fake_key("F1", False)

        def xdotool_press():
            subprocess.run(["xdotool", "key", "F1"], check=True)

        series(client, x, y, idle, 4, xtest_press)  # warm-up: caches, first paints
        cost = read_cost_ms(client, x, y)
        print(f"one pixel read (the resolution of each time): {cost:.3f} ms")
        describe("key press (XTEST) to panel colour", *series(client, x, y, idle, presses,
                                                              xtest_press))
        describe("xdotool key to panel colour", *series(client, x, y, idle, presses,
                                                        xdotool_press))
        if client.pixel(x, y) == RUNNING_COLOR:
            xtest_press()
        z.close()


if __name__ == "__main__":
    enter_desktop_with_program(__file__, os.path.join(ROOT, "build", "Zelkit", "Zelkit"))
    main()
