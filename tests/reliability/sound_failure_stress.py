#!/usr/bin/env python3
"""Sounds that cannot be opened, nine at a time: the real program with every slot on a
one-second repeat with sound, each slot's file broken (the first few hundred bytes of an MP3,
so that the decoder starts and then fails, or 20 kB of random bytes). Every expiry tears a
failing player down while its streaming threads may still be at work; the program must go on
for the whole run without aborting, and the error reports it shows are closed now and then
as a user would. Run inside scripts/with-desktop.

  sound_failure_stress.py [--seconds N] [--seed S]
Short form (CI): --seconds 40. Long form: --seconds 600.
"""

import argparse
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Zelkit, panel_spot, settings_bytes, settings_file_text  # noqa: E402


def broken_sounds(folder, rng):
    """Slot n's broken file in the program's mp3 folder; returns the names by slot."""
    names = {}
    for n in range(1, 10):
        name = f"Broken-{n}.mp3"
        path = os.path.join(folder, "mp3", name)
        if n % 3 == 0:
            data = bytes(rng.randrange(256) for _ in range(20000))
        else:
            with open(os.path.join(folder, "mp3", f"Sound-{n}.mp3"), "rb") as f:
                data = f.read()[:rng.choice([400, 700, 1200, 2500])]
        with open(path, "wb") as f:
            f.write(data)
        names[n] = name
    return names


def close_reports(z, at_most=3):
    # Without waiting for them to go: the run keeps its length however slow the desktop is.
    return len(z.press_ok_on_boxes(at_most))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    z = Zelkit()
    try:
        sounds = broken_sounds(z.dir, rng)
        slots = {n: {"cb_Sec0": 1, "ch_Repeat0": 1, "ch_Sound0": 1, "s_cb_Sound0": sounds[n]}
                 for n in range(1, 10)}
        with open(z.settings_path, "wb") as f:
            f.write(settings_bytes(settings_file_text(0, 0, 249, 333, slots)))
        z.start()
        for n in range(1, 10):
            z.click(*panel_spot(n))
        z.park_pointer()

        started = time.monotonic()
        reports = 0
        next_close = started + 10
        while time.monotonic() - started < args.seconds:
            z.check_running()
            if time.monotonic() > next_close:
                reports += close_reports(z)
                next_close = time.monotonic() + 10
            time.sleep(0.5)
        z.check_running()
        output = z.output()
        if "Assertion" in output or "abort" in output.lower():
            raise RuntimeError(f"the program reported an abort: {output[-2000:]}")
        print(f"seed {seed}: nine failing sounds on a one-second repeat for {args.seconds:.0f} s: "
              f"no abort; {reports} error reports closed on the way")
        return 0
    except RuntimeError as error:
        print(f"FAIL (seed {seed}): {error}")
        return 1
    finally:
        z.__exit__(None, None, None)


if __name__ == "__main__":
    sys.exit(main())
