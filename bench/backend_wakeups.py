#!/usr/bin/env python3
"""Wake-ups and CPU of Zelkit builds with nine slots running, started in turn so that all see
the same load. Run inside scripts/with-desktop, e.g. shared-memory painting against plain image
requests on one build:
    python3 bench/backend_wakeups.py --variant shm build/Zelkit - \\
        --variant no_shm build/Zelkit QT_XCB_NO_MITSHM=1 [--rounds 3] [--window 60]
A variant is a name, a program folder (the executable Zelkit and mp3/) and an environment
setting or "-". Qt turns shared memory off when QT_XCB_NO_MITSHM is set to any value, and
Zelkit sets it unless the user did, so shared memory can only be measured on a build from
before that change."""

import argparse
import json
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib import procfs  # noqa: E402
from lib.programs import Zelkit  # noqa: E402
from lib.xwatch import XWatch  # noqa: E402

SETTLE = 5.0  # seconds after exec: start-up work is over


def nine_running(watch, zelkit, setting, seconds):
    os.environ.pop("QT_XCB_NO_MITSHM", None)
    if setting != "-":
        name, value = setting.split("=", 1)
        os.environ[name] = value
    launch = zelkit.launch(watch, "count")
    try:
        watch.drain(max(0.0, SETTLE - launch.seconds_since_exec()))
        zelkit.click_slots(launch, range(1, 10))
        watch.drain(1.5)
        before = procfs.Sample(launch.pid)
        watch.drain(seconds)
        return procfs.Sample(launch.pid).since(before)
    finally:
        launch.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--variant", nargs=3, action="append", required=True,
                        metavar=("NAME", "PROGRAM_DIR", "SETTING"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--window", type=float, default=60)
    args = parser.parse_args()
    watch = XWatch()
    programs = [(name, Zelkit(folder), setting) for name, folder, setting in args.variant]
    rounds = []
    try:
        for n in range(args.rounds):
            row = {}
            for name, zelkit, setting in programs:
                row[name] = nine_running(watch, zelkit, setting, args.window)
                print(f"round {n + 1} {name}: {json.dumps(row[name])}", flush=True)
            rounds.append(row)
    finally:
        for _, zelkit, _ in programs:
            zelkit.close()
        watch.close()
    for name, _, _ in programs:
        print(f"{name}: median wake-ups/s "
              f"{statistics.median(r[name]['wakeups'] for r in rounds):.1f}, CPU "
              f"{statistics.median(r[name]['cpu_percent'] for r in rounds):.2f} %", flush=True)


if __name__ == "__main__":
    main()
