#!/usr/bin/env python3
"""The measuring half of bench/run: runs inside scripts/with-desktop, starts every program by
itself, and writes the raw figures as JSON (bench/report.py turns them into the report).
Use bench/run; its options are passed through."""

import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import procfs  # noqa: E402
from lib.programs import Floor, Zelkit, peers  # noqa: E402
from lib.xwatch import XWatch  # noqa: E402

MEMORY_AT = 3.0  # seconds after exec
SETTLE = 5.0  # seconds after exec before the first CPU window: start-up work is over
AFTER_SOUND = 3.0  # seconds after the click that starts a one-second slot with a sound


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def window(watch, launch, seconds):
    """CPU and wake-ups of the window's owner over the next `seconds`."""
    before = procfs.Sample(launch.pid)
    watch.drain(seconds)
    return procfs.Sample(launch.pid).since(before)


def wait_until(watch, launch, seconds_after_exec):
    watch.drain(max(0.0, seconds_after_exec - launch.seconds_since_exec()))


def one_launch(watch, program, cpu_window):
    """Start-up times and memory at 3 s; with cpu_window, CPU and wake-ups idle and, for the
    programs with slots, with one and with nine slots running."""
    launch = program.launch(watch)
    try:
        result = {"mapped_ms": launch.mapped_ms, "painted_ms": launch.painted_ms}
        wait_until(watch, launch, MEMORY_AT)
        result["memory_3s"] = procfs.memory_kib(launch.pid)
        if cpu_window and getattr(program, "nine_only", False):
            # A variant measured only where it differs: all nine running.
            wait_until(watch, launch, SETTLE)
            program.click_slots(launch, range(1, 10))
            watch.drain(1.5)
            result["nine"] = window(watch, launch, cpu_window)
        elif cpu_window:
            wait_until(watch, launch, SETTLE)
            result["idle"] = window(watch, launch, cpu_window)
            if program.has_slots:
                program.click_slots(launch, [1])
                watch.drain(1.5)
                result["one"] = window(watch, launch, cpu_window)
                program.click_slots(launch, range(2, 10))
                watch.drain(1.5)
                result["nine"] = window(watch, launch, cpu_window)
        return result
    finally:
        launch.end()


def sound_streams():
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], capture_output=True,
                         text=True).stdout
    return len(out.splitlines())


def after_first_sound(watch, zelkit):
    """Memory once slot 1 (one second, with its sound) has run out and sounded."""
    launch = zelkit.launch(watch, "sound")
    try:
        wait_until(watch, launch, MEMORY_AT)
        zelkit.click_slots(launch, [1])
        clicked = time.monotonic()
        heard = 0
        while time.monotonic() - clicked < AFTER_SOUND:
            watch.drain(0.25)
            heard = max(heard, sound_streams())
        return {"memory": procfs.memory_kib(launch.pid), "sound_streams_seen": heard}
    finally:
        launch.end()


def soak(watch, zelkit, minutes, every, window_from, window_to):
    """All nine slots on a one-second repeat with flash and sound for `minutes`: memory, CPU
    and wake-ups every `every` seconds, and perf's count of context switches over the window
    [window_from, window_to) in seconds after the clicks."""
    launch = zelkit.launch(watch, "soak")
    samples = []
    perf = None
    try:
        wait_until(watch, launch, MEMORY_AT)
        zelkit.click_slots(launch, range(1, 10), expect_running_colour=False)
        started = time.monotonic()
        previous = procfs.Sample(launch.pid)
        heard = 0
        while time.monotonic() - started < minutes * 60:
            target = started + (len(samples) + 1) * every
            if perf is None and time.monotonic() - started >= window_from:
                perf = start_perf(launch.pid, window_to - window_from)
            watch.drain(max(0.0, target - time.monotonic()))
            now = procfs.Sample(launch.pid)
            row = {"t": now.when - started, **procfs.memory_kib(launch.pid),
                   **now.since(previous)}
            samples.append(row)
            previous = now
            if len(samples) % 6 == 3:
                heard = max(heard, sound_streams())
        return {"minutes": minutes, "window": [window_from, window_to], "samples": samples,
                "perf_context_switches_per_s": finish_perf(perf, window_to - window_from),
                "sound_streams_seen": heard}
    finally:
        launch.end()
        if perf is not None and perf.poll() is None:
            perf.kill()
            perf.wait()


def flash_paint(watch, zelkit, floor, seconds, rounds):
    """What the soak's painting costs without its sound: Zelkit's nine slots on a one-second
    repeat with flash, beside the floor with exact beats whose boxes change colour as often,
    alternated per round; CPU and wake-ups over `seconds` once all nine run."""
    results = []
    for _ in range(rounds):
        this_round = {}
        for program, config in ((zelkit, "flash"), (floor, None)):
            launch = program.launch(watch, config)
            try:
                wait_until(watch, launch, SETTLE)
                if program is zelkit:
                    zelkit.click_slots(launch, range(1, 10), expect_running_colour=False)
                else:
                    program.click_slots(launch, range(1, 10))
                watch.drain(1.5)
                this_round[program.name] = window(watch, launch, seconds)
            finally:
                launch.end()
            log(f"  {program.name}: {this_round[program.name]['cpu_percent']:.2f} % CPU, "
                f"{this_round[program.name]['wakeups']:.0f} wake-ups/s")
        results.append(this_round)
    return {"seconds": seconds, "rounds": results}


def start_perf(pid, seconds):
    try:
        return subprocess.Popen(["perf", "stat", "-x", ",", "-e", "context-switches", "-p",
                                 str(pid), "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except OSError:
        return None  # no perf: the /proc figures stand alone


def finish_perf(perf, seconds):
    if perf is None:
        return None
    try:
        _, err = perf.communicate(timeout=seconds + 30)
    except subprocess.TimeoutExpired:
        return None
    for line in err.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2] == "context-switches" and fields[0].isdigit():
            return int(fields[0]) / seconds
    return None


def tick_stray(bench_dir, minutes):
    """bench_tick_drift on the real X11 backend: every expiry of nine one-second repeating
    slots against start + k seconds."""
    out = subprocess.run([os.path.join(bench_dir, "bench_tick_drift"), str(minutes)],
                         capture_output=True, text=True, check=True).stdout
    rows = re.findall(r"^\s*(\d)\s+(\d+)\s+(-?[\d.]+)\s+([\d.]+)\s+(-?[\d.]+)\s*$", out, re.M)
    return {"minutes": minutes, "worst_ms": max(float(r[3]) for r in rows),
            "mean_ms": [min(float(r[4]) for r in rows), max(float(r[4]) for r in rows)],
            "last_ms": max(abs(float(r[2])) for r in rows), "output": out}


def alert_stall(bench_dir, runs):
    """bench_play_sequence: the UI thread's time in Close + Open + Play per alert."""
    out = subprocess.run([os.path.join(bench_dir, "bench_play_sequence"), str(runs)],
                         capture_output=True, text=True, check=True).stdout
    total = lambda label: [float(v) for v in re.search(
        re.escape(label) + r"\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+([\d.]+)\s+([\d.]+)", out).groups()]
    first, _ = total("3 s file, first in process")
    later, later_max = total("3 s file, later")
    return {"first_ms": first, "later_median_ms": later, "later_max_ms": later_max,
            "output": out}


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    memory = next(int(line.split()[1]) for line in open("/proc/meminfo")
                  if line.startswith("MemTotal"))
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory_gib": round(memory / 2**20, 1),
            "kernel": platform.release(), "load_at_start": os.getloadavg()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--bench-dir", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cpu-rounds", type=int, default=3)
    parser.add_argument("--window", type=float, default=60)
    parser.add_argument("--soak", type=float, default=10)
    parser.add_argument("--tick", type=float, default=10)
    parser.add_argument("--alerts", type=int, default=20)
    parser.add_argument("--command", default="")
    parser.add_argument("--only", default="",
                        help="comma-separated parts to run (rounds, soak, tick, alert, and "
                             "flash, which is not run by default); rounds to alert by default")
    args = parser.parse_args()
    parts = set(args.only.split(",")) if args.only else {"rounds", "soak", "tick", "alert"}

    results = {"date": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
               "machine": machine(), "command": args.command,
               "settings": {k: v for k, v in vars(args).items() if k != "command"},
               "rounds": []}
    watch = XWatch()
    zelkit = Zelkit(args.program_dir)
    programs = [zelkit]
    flash_floor = Floor(os.path.join(args.bench_dir, "bench_floor"), exact=True, flash=True)
    if "rounds" in parts:
        floor = os.path.join(args.bench_dir, "bench_floor")
        programs += [Floor(floor), Floor(floor, exact=True)] + peers()
    try:
        log("warm-up: one start of each program, not counted (font and plug-in caches)")
        for program in programs:
            one_launch(watch, program, 0)
        for r in range(args.rounds if "rounds" in parts else 0):
            cpu = args.window if r < args.cpu_rounds else 0
            log(f"round {r + 1}/{args.rounds}" + (f" with {cpu:g}-s CPU windows" if cpu else ""))
            this_round = {}
            for program in programs:
                this_round[program.name] = one_launch(watch, program, cpu)
                log(f"  {program.name}: mapped {this_round[program.name]['mapped_ms']:.0f} ms, "
                    f"painted {this_round[program.name]['painted_ms'] or float('nan'):.0f} ms, "
                    f"VmRSS {this_round[program.name]['memory_3s']['rss'] / 1024:.1f} MiB")
            this_round["Zelkit sound"] = after_first_sound(watch, zelkit)
            results["rounds"].append(this_round)

        soak_seconds = args.soak * 60
        # The window is minutes 3 to 4; a shorter soak takes its second half.
        window = (180, 240) if soak_seconds >= 240 else (soak_seconds / 2, soak_seconds)
        if "soak" in parts:
            log(f"soak: {args.soak:g} min, nine slots on a one-second repeat with flash and sound")
            results["soak"] = soak(watch, zelkit, args.soak, 5 if args.soak >= 5 else 2, *window)
        if "tick" in parts:
            log(f"tick stray: bench_tick_drift {args.tick:g} min")
            results["tick"] = tick_stray(args.bench_dir, max(1, round(args.tick)))
        if "flash" in parts:
            log(f"flash painting: nine flashing slots against the floor, {args.window:g} s each")
            results["flash"] = flash_paint(watch, zelkit, flash_floor, args.window,
                                           max(1, args.cpu_rounds))
        if "alert" in parts:
            log(f"alert stall: bench_play_sequence {args.alerts}")
            results["alert"] = alert_stall(args.bench_dir, args.alerts)
    finally:
        for program in programs:
            program.close()
        watch.close()
    results["machine"]["load_at_end"] = os.getloadavg()
    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)
    log(f"raw figures: {args.out}")


if __name__ == "__main__":
    main()
