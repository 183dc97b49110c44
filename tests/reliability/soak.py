#!/usr/bin/env python3
"""A long run of the real program as a busy user has it: nine slots on a one-second repeat
with flash and sound, two of the sounds broken (their error reports closed now and then), hot
keys pressed and the settings dialog confirmed from time to time. Afterwards the resident
memory must be flat after the warm-up, the open file descriptors too, and every panel must
have kept counting (its flash seen alternating on the screen). Run inside scripts/with-desktop.

  soak.py [--minutes M] [--warmup-minutes W] [--growth-mib G]
Short form (CI): --minutes 1.5. Long form: --minutes 20.
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import (  # noqa: E402
    XClient,
    Zelkit,
    is_viewable,
    panel_spot,
    poll,
    search_windows,
    settings_bytes,
    settings_file_text,
    window_geometry,
    xdotool,
)

HOT_KEYS = {1: ("F1", 2), 2: ("F2", 3), 3: ("F3", 4)}  # slot: (key, its index in the key list)
COLOURS = ["Red", "Blue", "Lime", "Fuchsia", "Yellow", "Aqua", "Maroon", "Purple", "Teal"]
DIALOG_TITLE = "[設定] "
OK_BUTTON = (200 + 32, 478 + 20)  # middle of the dialog's OK button, client coordinates


def prepare(z, rng):
    """Nine slots on a one-second repeat with flash and sound; slots 8 and 9 sound broken."""
    mp3 = os.path.join(z.dir, "mp3")
    with open(os.path.join(mp3, "Sound-8.mp3"), "rb") as f:
        head = f.read()[:700]
    with open(os.path.join(mp3, "Broken-8.mp3"), "wb") as f:
        f.write(head)
    with open(os.path.join(mp3, "Broken-9.mp3"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(20000)))
    slots = {}
    for n in range(1, 10):
        slots[n] = {"cb_Sec0": 1, "ch_Repeat0": 1, "ch_Sound0": 1, "ch_TextFlash0": 1,
                    "cb_TextFlashColor0": COLOURS[n - 1],
                    "s_cb_Sound0": f"Broken-{n}.mp3" if n >= 8 else f"Sound-{n}.mp3"}
        if n in HOT_KEYS:
            slots[n]["cb_Key0"] = HOT_KEYS[n][1]
    with open(z.settings_path, "wb") as f:
        f.write(settings_bytes(settings_file_text(0, 0, 249, 333, slots)))


def sample(pid):
    with open(f"/proc/{pid}/status") as f:
        rss = int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1))
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


def close_reports(z, at_most=6):
    """Presses OK on up to `at_most` open error reports, the newest first; returns how many
    went. Bounded, so that a program that piles reports up cannot hold the run."""
    boxes = z.press_ok_on_boxes(at_most)
    try:
        poll(lambda: not any(is_viewable(b.window) for b in boxes), "reports to close", timeout=3)
    except TimeoutError:
        pass
    return sum(1 for b in boxes if not is_viewable(b.window))


class Sampler(threading.Thread):
    """Resident memory and open descriptors of a process, once a second, on its own thread
    so that no slow step of the run leaves a gap."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.samples, self.started = pid, [], time.monotonic()
        self.stop = threading.Event()

    def run(self):
        while not self.stop.wait(1.0):
            try:
                self.samples.append((time.monotonic() - self.started, *sample(self.pid)))
            except (OSError, AttributeError):
                return  # the process has gone


def find_dialog(z):
    ids = search_windows("^" + re.escape(DIALOG_TITLE) + "$", z.process.pid)
    return ids[0] if ids else None


def close_dialog(z):
    """Closes a settings dialog left open by its close box, storing nothing."""
    dialog = find_dialog(z)
    if dialog:
        close_reports(z)
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "--clearmodifiers", "alt+F4")
        try:
            poll(lambda: not find_dialog(z), "the dialog to close", timeout=3)
        except TimeoutError:
            pass


def confirm_dialog(z, n, budget=45):
    """Opens slot n's settings and confirms them; true when the dialog closed by OK and the
    file was written. The broken sounds bring their reports back every second once closed, and
    a report blocks the dialog, so each try closes them and clicks at once."""
    before = os.stat(z.settings_path).st_mtime_ns
    dialog, give_up = None, time.monotonic() + budget
    while time.monotonic() < give_up:
        close_reports(z)
        if not dialog:
            z.click(*panel_spot(n), button=3, shift=True)
            try:
                dialog = poll(lambda: find_dialog(z), "the dialog", timeout=2)
            except TimeoutError:
                continue
            close_reports(z)
        g = window_geometry(dialog)
        xdotool("mousemove", "--sync", g.x + OK_BUTTON[0], g.y + OK_BUTTON[1])
        xdotool("click", 1)
        try:
            poll(lambda: not find_dialog(z), "the dialog to close", timeout=1)
            break
        except TimeoutError:
            continue
    # Never leave it open over the panels.
    close_dialog(z)
    z.park_pointer()
    return os.stat(z.settings_path).st_mtime_ns != before


def panels_counting(z, client, seconds=2.5):
    """The slots whose panel showed both its flash colour and another colour meanwhile."""
    g = z.geometry()
    seen = {n: set() for n in range(1, 10)}
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for n in range(1, 10):
            x, y = panel_spot(n)
            seen[n].add(client.pixel(g.x + x, g.y + y))
        time.sleep(0.03)
    return {n for n, colours in seen.items() if len(colours) >= 2}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=1.5)
    parser.add_argument("--warmup-minutes", type=float, default=None,
                        help="left out of the flatness checks (default: a third, at most 3)")
    parser.add_argument("--growth-mib", type=float, default=3.0,
                        help="allowed rise of the resident memory after the warm-up")
    parser.add_argument("--dialog-every", type=float, default=40,
                        help="seconds between two confirmed dialogs")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    warmup = args.warmup_minutes if args.warmup_minutes is not None else min(3, args.minutes / 3)

    z = Zelkit()
    problems, sampler = [], None
    counts = {"hot keys": 0, "dialogs": 0, "dialogs missed": 0, "reports": 0, "panel checks": 0}
    try:
        prepare(z, rng)
        z.start()
        # The settings dialog is built when it is first opened: once here, while nothing runs
        # and before the first sample, so its one-time cost is not read as growth.
        if not confirm_dialog(z, 9):
            raise RuntimeError("the first settings dialog could not be confirmed")
        for n in range(1, 10):
            z.click(*panel_spot(n))
        z.park_pointer()
        sampler = Sampler(z.process.pid)
        sampler.start()
        started = time.monotonic()
        duration = args.minutes * 60
        next_keys, next_dialog, next_panels = started + 7, started + 20, started + 10
        with XClient() as client:
            while (now := time.monotonic()) - started < duration:
                z.check_running()
                if now > next_keys:
                    # Stop and start again one hot-key slot, from another application's view.
                    key = HOT_KEYS[rng.choice(list(HOT_KEYS))][0]
                    xdotool("key", key)
                    time.sleep(0.3)
                    xdotool("key", key)
                    counts["hot keys"] += 2
                    next_keys = now + 15
                if now > next_dialog:
                    n = rng.randint(1, 7)
                    if confirm_dialog(z, n):
                        counts["dialogs"] += 1
                    else:
                        # The broken sounds' reports come back within a second and block the
                        # dialog: a try may lose that race, but most must win.
                        counts["dialogs missed"] += 1
                        print(f"{time.monotonic() - started:.0f} s: slot {n}'s dialog could not "
                              "be confirmed in time")
                    next_dialog = time.monotonic() + args.dialog_every
                if now > next_panels:
                    close_dialog(z)
                    counts["reports"] += close_reports(z)
                    z.park_pointer()
                    still = set(range(1, 10)) - panels_counting(z, client)
                    counts["panel checks"] += 1
                    if still:
                        shot = os.path.join(tempfile.gettempdir(),
                                            f"zelkit-soak-{seed}-{len(problems)}.png")
                        subprocess.run(["import", "-silent", "-window", "root", shot],
                                       check=False, timeout=30)
                        problems.append(f"{time.monotonic() - started:.0f} s: panels "
                                        f"{sorted(still)} stopped counting (screen: {shot})")
                    next_panels = time.monotonic() + 20
                time.sleep(1)
            z.check_running()
    except (RuntimeError, TimeoutError) as error:
        problems.append(str(error))
    finally:
        if sampler:
            sampler.stop.set()
            sampler.join()
        z.__exit__(None, None, None)
    samples = sampler.samples if sampler else []

    settled = [s for s in samples if s[0] >= warmup * 60]
    if len(settled) >= 20:
        window = max(10, len(settled) // 6)
        first_rss = statistics.median(s[1] for s in settled[:window])
        last_rss = statistics.median(s[1] for s in settled[-window:])
        growth = (last_rss - first_rss) / 1024
        # Pipelines hold a file while they open: the fewest descriptors seen in a stretch is
        # what stays open.
        first_fds = min(s[2] for s in settled[:window])
        last_fds = min(s[2] for s in settled[-window:])
        print(f"seed {seed}: {args.minutes:g} min, warm-up {warmup:g} min; resident memory "
              f"{samples[0][1] / 1024:.1f} MiB at the start, {first_rss / 1024:.1f} MiB after the "
              f"warm-up, {last_rss / 1024:.1f} MiB at the end ({growth:+.2f} MiB); "
              f"descriptors {first_fds} -> {last_fds}; " +
              ", ".join(f"{v} {k}" for k, v in counts.items()))
        if growth > args.growth_mib:
            problems.append(f"resident memory grew by {growth:.2f} MiB after the warm-up")
        if last_fds > first_fds:
            problems.append(f"open descriptors grew from {first_fds} to {last_fds}")
    else:
        problems.append("too few samples after the warm-up")
    if counts["dialogs missed"] > counts["dialogs"]:
        problems.append("most dialogs could not be confirmed")
    if counts["panel checks"] == 0:
        problems.append("the panels were never checked")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
