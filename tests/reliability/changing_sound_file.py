#!/usr/bin/env python3
"""The real program with a slot on a one-second repeat whose sound file changes under it every
1.5 s, replaced by a rename and rewritten in place by turns, between two tones of different
pitch. Every change makes the player build afresh at the next expiry: what it built for the
old file must go, with its descriptors. The program's open descriptors and resident memory are
read from /proc after a warm-up and at the end; the last content must be what is heard on the
null sink. Run inside scripts/with-desktop.

  changing_sound_file.py [--seconds N]
Short form (CI): --seconds 20. Long form: --seconds 150 (a hundred changes).
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import (SAMPLE_RATE, SinkRecorder, Zelkit, make_tone, panel_spot,  # noqa: E402
                     settings_file_text, tone_amplitude)

PITCHES = (500.0, 900.0)
# Descriptors come and go for a moment while a file is opened and the stream starts and stops:
# the fewest of a few readings is compared.
READINGS = 8


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def settled_descriptors(pid):
    fewest = None
    for _ in range(READINGS):
        count = descriptors(pid)
        fewest = count if fewest is None else min(fewest, count)
        time.sleep(0.1)
    return fewest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()

    slots = {1: {"cb_Sec0": 1, "ch_Repeat0": 1, "ch_Sound0": 1, "s_cb_Sound0": "changing.mp3"}}
    z = Zelkit(settings=settings_file_text(40, 30, 249, 333, slots))
    folder = tempfile.mkdtemp(prefix="zelkit-tones-")
    try:
        tones = []
        for pitch in PITCHES:
            path = os.path.join(folder, f"{pitch:.0f}.mp3")
            make_tone(path, pitch, 0.5)
            with open(path, "rb") as f:
                tones.append(f.read())
        sound = os.path.join(z.dir, "mp3", "changing.mp3")
        with open(sound, "wb") as f:
            f.write(tones[0])
        z.start()
        z.click(*panel_spot(1))
        z.park_pointer()
        pid = z.process.pid
        time.sleep(4)  # a few expiries: GStreamer, its threads and the stream are there
        before = settled_descriptors(pid), resident_mib(pid)

        changes = 0
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            changes += 1
            content = tones[changes % 2]
            if changes % 2:
                with open(sound + ".new", "wb") as f:
                    f.write(content)
                os.replace(sound + ".new", sound)
            else:
                with open(sound, "r+b") as f:
                    f.write(content)
                    f.truncate()
            time.sleep(1.5)
            z.check_running()

        with SinkRecorder() as recorder:
            samples = recorder.wait_for(int(2.5 * SAMPLE_RATE))
        heard = {p: max(tone_amplitude(samples, at, at + SAMPLE_RATE // 10, p)
                        for at in range(0, len(samples) - SAMPLE_RATE // 10, SAMPLE_RATE // 20))
                 for p in PITCHES}
        after = settled_descriptors(pid), resident_mib(pid)
        z.check_running()
        last, other = PITCHES[changes % 2], PITCHES[1 - changes % 2]
        print(f"{changes} changes in {args.seconds:g} s: descriptors {before[0]} -> {after[0]}, "
              f"resident memory {before[1]:.1f} -> {after[1]:.1f} MiB; the last content "
              f"({last:.0f} Hz) heard at {heard[last]:.3f}, the one before at {heard[other]:.3f}")
        problems = []
        if after[0] > before[0] + 2:
            problems.append(f"{after[0] - before[0]} descriptors more than after the warm-up")
        if heard[last] < 0.03 or heard[other] > 0.01:
            problems.append("the last content is not what is heard")
        if problems:
            print("FAIL: " + "; ".join(problems))
            return 1
        return 0
    except RuntimeError as error:
        print(f"FAIL: {error}")
        return 1
    finally:
        z.__exit__(None, None, None)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == "__main__":
    sys.exit(main())
