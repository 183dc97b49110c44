#!/usr/bin/env python3
"""Start-up only, paired: one launch of the floor and of each given Zelkit program folder per
round, in alternating order, each timed like bench/run does (exec to MapNotify and to the first
XDamage), with the CPU time of all its threads when its window is mapped (/proc schedstat,
which a loaded machine disturbs far less than the wall clock). Prints every round and the
medians of the per-round ratios to the floor. Runs inside scripts/with-desktop:
  scripts/with-desktop python3 bench/startup_pair.py ROUNDS FLOOR_EXE NAME=PROGRAM_DIR ...
for example, a build before and after a change beside the floor of build-release/:
  scripts/with-desktop python3 bench/startup_pair.py 16 build-release/bench/bench_floor \\
      before=/tmp/before/Zelkit after=build-release/Zelkit"""

import glob
import os
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from lib.programs import Floor, Zelkit  # noqa: E402
from lib.xwatch import XWatch  # noqa: E402


def cpu_ms(pid):
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            total += int(open(path).read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e6


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    programs = [Floor(sys.argv[2])]
    for spec in sys.argv[3:]:
        name, folder = spec.split("=", 1)
        programs.append(Zelkit(folder))
        programs[-1].name = name
    watch = XWatch()

    def one(program):
        launch = program.launch(watch)
        try:
            return launch.mapped_ms, launch.painted_ms, cpu_ms(launch.pid)
        finally:
            launch.end()

    results = {p.name: [] for p in programs}
    try:
        for program in programs:
            one(program)  # warm-up: font and plug-in caches
        for r in range(rounds):
            for program in programs if r % 2 == 0 else programs[::-1]:
                results[program.name].append(one(program))
            print(f"round {r + 1}: " + ", ".join(
                f"{n} {v[-1][0]:.0f}/{v[-1][1]:.0f} ms cpu {v[-1][2]:.0f} ms"
                for n, v in results.items()), flush=True)
    finally:
        for program in programs:
            program.close()
        watch.close()
    floor = results["floor"]
    median = statistics.median
    for name, v in results.items():
        ratio = [median(v[i][k] / floor[i][k] for i in range(rounds)) for k in range(3)]
        print(f"{name}: median mapped {median(x[0] for x in v):.0f} ms, painted "
              f"{median(x[1] for x in v):.0f} ms, cpu at mapped {median(x[2] for x in v):.0f} ms;"
              f" ratio to the floor: mapped {ratio[0]:.2f}, painted {ratio[1]:.2f}, "
              f"cpu {ratio[2]:.2f}")
    print("load average", " ".join(f"{x:.1f}" for x in os.getloadavg()))


if __name__ == "__main__":
    main()
