#!/usr/bin/env python3
"""SIGKILL in the middle of saves: the settings file is always whole, no confirmed save is
lost, and the temporary files that killed saves leave behind go at the next save.

Each trial starts the save driver (the program's own start, dialog OK and shutdown on the
headless backend) on one program folder and watches the folder with inotify; when the driver
creates its Nth temporary file (N random, 1 to 12) the script waits a random 0 to 3 ms and
kills it with SIGKILL. Then the file must parse with all nine slot sections, and every slot
must hold the last save that the driver had reported as done for it, or the one after it.

  kill_during_save.py DRIVER [--trials N] [--seed S]
Short form (CI): --trials 100. Long form: --trials 1000.
"""

import argparse
import ctypes
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from settings_check import Damaged, SETTINGS_NAME, parse, read, temporary_files  # noqa: E402

IN_CREATE = 0x100
EVENT_HEADER = struct.Struct("iIII")


class FolderWatch:
    """inotify on one folder, through libc: the temporary files' creations as they happen."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, folder.encode(), IN_CREATE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.prefix = ("." + SETTINGS_NAME + ".").encode()

    def created(self, timeout):
        """How many temporary files were created since the last call (waits up to timeout)."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return 0
        data, count = os.read(self.fd, 65536), 0
        at = 0
        while at < len(data):
            _, _, _, length = EVENT_HEADER.unpack_from(data, at)
            name = data[at + EVENT_HEADER.size:at + EVENT_HEADER.size + length].rstrip(b"\0")
            count += name.startswith(self.prefix)
            at += EVENT_HEADER.size + length
        return count

    def close(self):
        os.close(self.fd)


def slot_numbers(sections):
    """The save number each slot holds (-1 before its first), checked against its minutes and
    seconds."""
    numbers = {}
    for n in range(1, 10):
        slot = sections[f"Data{n}"]
        m = re.fullmatch(r"保存(\d+)", slot["edt_TimerName0"])
        if not m:
            numbers[n] = -1
            continue
        i = int(m.group(1))
        if (int(slot["cb_Min0"]), int(slot["cb_Sec0"])) != (i // 60 % 60, i % 60):
            raise Damaged(f"slot {n}: the time does not belong to save {i}")
        numbers[n] = i
    return numbers


def run_driver(driver, folder, *args):
    done = subprocess.run([driver, *args[:1], folder, *args[1:]], capture_output=True,
                          text=True, timeout=60)
    reports = [line for line in done.stdout.splitlines() if line.startswith("report:")]
    if done.returncode != 0 or reports:
        raise RuntimeError(f"save driver failed ({done.returncode}): {done.stdout}{done.stderr}")


def trial(driver, folder, first, rng, figures):
    before = set(temporary_files(folder))
    watch = FolderWatch(folder)
    kill_at = rng.randint(1, 12)
    delay = rng.choice([0.0, rng.uniform(0, 0.003)])
    out = tempfile.TemporaryFile()
    process = subprocess.Popen([driver, "loop", folder, str(first)], stdout=out)
    try:
        seen, deadline = 0, time.monotonic() + 30
        while seen < kill_at:
            if process.poll() is not None:
                raise RuntimeError(f"the save driver ended with {process.returncode}")
            if time.monotonic() > deadline:
                raise RuntimeError("the save driver made no temporary files")
            seen += watch.created(0.5)
        if delay:
            time.sleep(delay)
        process.send_signal(signal.SIGKILL)
        process.wait()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        watch.close()
    out.seek(0)
    lines = out.read().decode().splitlines()
    if any(line.startswith("report:") for line in lines):
        raise RuntimeError("a save failed: " + "; ".join(lines))
    done = [int(line.split()[1]) for line in lines if line.startswith("saved ")]

    figures["mid_save"] += bool(set(temporary_files(folder)) - before)
    sections = parse(read(folder))
    numbers = slot_numbers(sections)
    last = max(done) if done else first - 1
    for n in range(1, 10):
        confirmed = [i for i in done if i % 9 + 1 == n]
        if confirmed and numbers[n] < max(confirmed):
            raise Damaged(f"slot {n} lost save {max(confirmed)} (holds {numbers[n]})")
        if numbers[n] > last + 9:
            raise Damaged(f"slot {n} holds save {numbers[n]} that was never made")
    return last + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("driver")
    parser.add_argument("--trials", type=int, default=100)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    driver = os.path.abspath(args.driver)
    folder = tempfile.mkdtemp(prefix="zelkit-kill-")
    figures = {"mid_save": 0, "damaged": 0}
    started = time.monotonic()
    try:
        # A whole file to start from: one confirmed edit and a shutdown.
        run_driver(driver, folder, "edit", "開始")
        first = 1
        for t in range(args.trials):
            try:
                first = trial(driver, folder, first, rng, figures)
            except Damaged as error:
                figures["damaged"] += 1
                print(f"trial {t + 1}: DAMAGED: {error}")
                shutil.copy(os.path.join(folder, SETTINGS_NAME),
                            os.path.join(tempfile.gettempdir(), f"zelkit-damaged-{seed}-{t}.ini"))
                break
        stale_before = len(temporary_files(folder))
        # One more save that runs to its end: it must clear what the killed ones left.
        run_driver(driver, folder, "edit", "開始")
        stale_after = temporary_files(folder)
        parse(read(folder))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    minutes = (time.monotonic() - started) / 60
    print(f"seed {seed}: {args.trials} trials in {minutes:.1f} min, {figures['mid_save']} kills "
          f"left a temporary file (the kill landed in a save), {figures['damaged']} damaged "
          f"files; {stale_before} temporary files before the next full save, "
          f"{len(stale_after)} after it")
    failed = figures["damaged"] > 0
    if stale_after:
        print("FAIL: the next save left the temporary files of killed saves: "
              + ", ".join(stale_after[:3]))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
