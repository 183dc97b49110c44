#!/usr/bin/env python3
"""The real program while its sound server is killed (SIGKILL, as a crash) and started again,
over and over: every alarm that falls while a server is up must be heard on the server's null
sink; those that fall while none is up bring the slot's sound report, which is closed as a user
would and counted. Slot 1
plays a short tone (the mixed stream) every 3 s, slot 2 a file of 25 s whose first half second
sounds (a pipeline of its own) every 5 s. The server is a PulseAudio daemon of the script's own
(tests/e2e/sound_server.py). Run inside scripts/with-desktop.

  sound_server_restarts.py [--minutes M] [--every S] [--down D]
Short form (CI): --minutes 0.8 --every 20. Long form: --minutes 10 --every 120.

An alarm counts as heard when its tone begins within a second of when it falls (a period after
the last one heard). Each recording is analysed at 8 kHz when its server is killed.
"""

import argparse
import math
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Zelkit, panel_spot, run, settings_file_text, tone_amplitude  # noqa: E402
from sound_server import SoundServer  # noqa: E402

RATE = 8000
WINDOW = RATE // 20  # 50 ms
SLOTS = {1: {"pitch": 1000.0, "period": 3, "file": "short.mp3"},
         2: {"pitch": 600.0, "period": 5, "file": "long.mp3"}}
TOLERANCE = 1.0  # seconds between when an alarm falls and when its tone is heard
# A freshly started server's null sink may hold a new stream back for up to two seconds (the
# stream is uncorked at once; the server starts it 1 to 1.9 s later): alarms in that time after
# a start are left out, neither demanded nor held against the tones heard.
SETTLE = 2.5


def make_sounds(folder):
    """short.mp3: 0.4 s of slot 1's pitch. long.mp3: 0.5 s of slot 2's, then 24.5 s of
    silence, long enough to be played through a pipeline of its own."""
    wav = os.path.join(folder, "tone.wav")
    run("sox", "-R", "-D", "-n", "-r", "44100", "-c", "1", "-b", "16", wav,
        "synth", "0.4", "sine", str(SLOTS[1]["pitch"]), "vol", "0.1")
    run("lame", "--quiet", wav, os.path.join(folder, SLOTS[1]["file"]))
    run("sox", "-R", "-D", "-n", "-r", "44100", "-c", "1", "-b", "16", wav,
        "synth", "0.5", "sine", str(SLOTS[2]["pitch"]), "vol", "0.1", "pad", "0", "24.5")
    run("lame", "--quiet", wav, os.path.join(folder, SLOTS[2]["file"]))
    os.remove(wav)


def onsets(samples, began, pitch):
    """Wall-clock times (monotonic) at which a tone of `pitch` begins, after at least a
    quarter of a second without it, in a recording whose first sample was taken at `began`."""
    found, last_loud = [], None
    for at in range(0, len(samples) - WINDOW + 1, WINDOW):
        stretch = samples[at:at + WINDOW]
        if max(stretch) - min(stretch) < 1000 or tone_amplitude(samples, at, at + WINDOW, pitch, RATE) < 0.03:
            continue
        if last_loud is None or at - last_loud > RATE // 4:
            found.append(began + at / RATE)
        last_loud = at
    return found


class Run:
    def __init__(self, args):
        self.args = args
        self.server = SoundServer()
        self.heard = {n: [] for n in SLOTS}
        self.up = []  # (from, to) monotonic times while a server answered
        self.reports = 0

    def record_until_killed(self, until, when_recording=None):
        """Starts the server, records it until `until` (monotonic), kills it; keeps what was
        heard and when the server was up. `when_recording` runs once the recording has begun."""
        self.server.start()
        up_since = time.monotonic()
        recorder = self.server.recorder(rate=RATE)
        # When its first sample was taken: parec may take a while to start on a busy machine.
        recorder.wait_for(RATE // 4)
        began = time.monotonic() - recorder.count() / RATE
        if when_recording:
            when_recording()
        next_close = time.monotonic() + 2
        while time.monotonic() < until:
            self.z.check_running()
            if time.monotonic() > next_close:
                self.reports += len(self.z.press_ok_on_boxes())
                next_close = time.monotonic() + 2
            time.sleep(0.2)
        self.server.kill()
        down_since = time.monotonic()
        samples = recorder.samples()
        recorder.stop()
        self.up.append((up_since, down_since))
        for n, slot in SLOTS.items():
            self.heard[n] += onsets(samples, began, slot["pitch"])

    def is_up(self, t):
        """Whether a server was up, and past its first SETTLE seconds, at `t`."""
        return any(start + SETTLE <= t <= end for start, end in self.up)

    def settling(self, t):
        return any(start <= t <= start + SETTLE + TOLERANCE for start, _ in self.up)

    def check(self, n, started, ended):
        """Walks slot n's alarms from its start: each one that falls while a server is up
        (and a second away from a change) must have been heard. Returns the counts."""
        period, heard = SLOTS[n]["period"], sorted(self.heard[n])
        falls_up = falls_down = missed = 0
        problems = []
        at, k = started + period, 0  # when the next alarm falls, and the next heard onset
        while at < ended - TOLERANCE:
            while k < len(heard) and heard[k] < at - TOLERANCE:
                if not self.settling(heard[k]):
                    problems.append(f"slot {n}: a tone at {heard[k] - started:.1f} s that no "
                                    f"alarm explains")
                k += 1
            if k < len(heard) and abs(heard[k] - at) <= TOLERANCE:
                # The alarm heard: the next falls a period after it (one held back by a
                # settling server tells nothing of when it fell).
                if not self.settling(heard[k]):
                    at = heard[k]
                k += 1
                falls_up += 1
            elif self.is_up(at - TOLERANCE) and self.is_up(at + TOLERANCE):
                missed += 1
                falls_up += 1
                problems.append(f"slot {n}: the alarm at {at - started:.1f} s was not heard")
            else:
                falls_down += 1  # no server, or one just started or about to go
            at += period
        return falls_up, falls_down, missed, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=0.8)
    parser.add_argument("--every", type=float, default=20, help="seconds between kills")
    parser.add_argument("--down", type=float, default=3, help="seconds without a server")
    parser.add_argument("--verbose", action="store_true",
                        help="print when each server was up and each tone was heard")
    args = parser.parse_args()

    r = Run(args)
    slots = {n: {"cb_Sec0": s["period"], "ch_Repeat0": 1, "ch_Sound0": 1,
                 "s_cb_Sound0": s["file"]} for n, s in SLOTS.items()}
    r.z = Zelkit(settings=settings_file_text(40, 30, 249, 333, slots),
                 env=r.server.client_env())
    try:
        make_sounds(os.path.join(r.z.dir, "mp3"))
        r.z.start()
        started = {}

        def start_slots():
            for n in SLOTS:
                r.z.click(*panel_spot(n))
                started[n] = time.monotonic()
            r.z.park_pointer()

        end = time.monotonic() + args.minutes * 60
        r.record_until_killed(min(end, time.monotonic() + args.every), start_slots)
        restarts = 0
        while time.monotonic() < end:
            time.sleep(args.down)
            restarts += 1
            r.record_until_killed(min(end, time.monotonic() + args.every))
        r.z.check_running()
        if args.verbose:
            t0 = min(started.values())
            print("up: " + ", ".join(f"{a - t0:.1f}-{b - t0:.1f}" for a, b in r.up))
            for n in SLOTS:
                print(f"slot {n} heard: " + " ".join(f"{t - t0:.1f}" for t in sorted(r.heard[n])))
        figures, problems = [], []
        for n in SLOTS:
            falls_up, falls_down, missed, slot_problems = r.check(n, started[n], r.up[-1][1])
            problems += slot_problems
            figures.append(f"slot {n} (every {SLOTS[n]['period']} s): {falls_up} alarms while a "
                           f"server was up, {falls_up - missed} heard, {missed} missed; "
                           f"{falls_down} left out (no server, or one in its first "
                           f"{SETTLE:g} s)")
        print(f"{args.minutes:g} min, the server killed and started again {args.down:g} s later "
              f"every {args.every:g} s ({restarts} restarts): " + "; ".join(figures) +
              f"; {r.reports} reports closed")
        if problems:
            print("FAIL: " + "\n  ".join(problems))
            return 1
        return 0
    except RuntimeError as error:
        print(f"FAIL: {error}")
        return 1
    finally:
        r.z.__exit__(None, None, None)
        r.server.__exit__(None, None, None)


if __name__ == "__main__":
    sys.exit(main())
