#!/usr/bin/env python3
"""Wake-ups and CPU of Zelkit with nine slots running, painted through shared-memory images
(Qt's default on X11) and through plain image requests (QT_XCB_NO_MITSHM=1), the two starts
interleaved so that both see the same load. Run inside scripts/with-desktop:
    python3 bench/backend_wakeups.py --program-dir build/Zelkit [--rounds 3] [--window 60]
The program's own choice is bypassed by setting QT_XCB_NO_MITSHM=0 for the shared-memory run."""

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


def nine_running(watch, zelkit, shared_memory, seconds):
    os.environ["QT_XCB_NO_MITSHM"] = "0" if shared_memory else "1"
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
    parser.add_argument("--program-dir", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--window", type=float, default=60)
    args = parser.parse_args()
    watch = XWatch()
    zelkit = Zelkit(args.program_dir)
    rounds = []
    try:
        for n in range(args.rounds):
            row = {}
            for shared in (True, False):
                name = "shm" if shared else "no_shm"
                row[name] = nine_running(watch, zelkit, shared, args.window)
                print(f"round {n + 1} {name}: {json.dumps(row[name])}", flush=True)
            rounds.append(row)
    finally:
        zelkit.close()
        watch.close()
    for name in ("shm", "no_shm"):
        print(f"{name}: median wake-ups/s "
              f"{statistics.median(r[name]['wakeups'] for r in rounds):.1f}, CPU "
              f"{statistics.median(r[name]['cpu_percent'] for r in rounds):.2f} %")
    print("ratio shm / no_shm per round: "
          + ", ".join(f"{r['shm']['wakeups'] / r['no_shm']['wakeups']:.2f}" for r in rounds))


if __name__ == "__main__":
    main()
