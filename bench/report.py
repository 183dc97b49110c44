#!/usr/bin/env python3
"""The reporting half of bench/run: turns the raw figures of bench/measure.py into
bench/REPORT.md and the soak plot (gnuplot, PNG).
    bench/report.py RESULTS.json REPORT.md PLOT.png [NOTE]"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

PROGRAMS = ["Zelkit", "floor", "ktimer", "gnome-clocks"]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def per_round(rounds, program, get):
    values = []
    for r in rounds:
        try:
            values.append(get(r[program]))
        except (KeyError, TypeError):
            pass
    return values


def ratio_median(rounds, get, program="Zelkit"):
    """The median over rounds of program / floor, each ratio taken within one round."""
    ratios = []
    for r in rounds:
        try:
            a, b = get(r[program]), get(r["floor"])
        except (KeyError, TypeError):
            continue
        if a is not None and b:
            ratios.append(a / b)
    return median(ratios)


def fmt(value, unit, digits=0):
    if value is None:
        return "—"
    return f"{value:,.{digits}f} {unit}".strip()


def mib(kib):
    return None if kib is None else kib / 1024


class Table:
    def __init__(self, rounds):
        self.rounds = rounds
        self.lines = ["| | Zelkit | floor | ktimer | gnome-clocks | target | Zelkit ÷ floor "
                      "(median of rounds) | holds |",
                      "|---|---|---|---|---|---|---|---|"]

    def row(self, label, get, unit, digits, target=None, limit=None, show=PROGRAMS):
        """A row of medians over rounds; `limit(ratio, zelkit)` says whether the target holds."""
        cells = []
        for program in PROGRAMS:
            value = median(per_round(self.rounds, program, get)) if program in show else None
            cells.append(fmt(value, unit, digits))
        ratio = ratio_median(self.rounds, get) if "floor" in show else None
        zelkit = median(per_round(self.rounds, "Zelkit", get))
        holds = "—" if limit is None or zelkit is None else ("yes" if limit(ratio, zelkit)
                                                               else "**no**")
        self.lines.append(f"| {label} | " + " | ".join(cells) +
                          f" | {target or '—'} | {fmt(ratio, '×', 2)} | {holds} |")

    def plain(self, label, zelkit, target, holds):
        self.lines.append(f"| {label} | {zelkit} | — | — | — | {target} | — | {holds} |")


def soak_figures(soak):
    samples = soak["samples"]
    start, end = soak["window"]
    inside = [s for s in samples if start < s["t"] <= end + 0.5]
    seconds = sum(s["seconds"] for s in inside)
    cpu = sum(s["cpu_percent"] * s["seconds"] for s in inside) / seconds if seconds else None
    wake = sum(s["wakeups"] * s["seconds"] for s in inside) / seconds if seconds else None
    # Growth is judged after the first minute; a shorter run judges its second half.
    settled = min(60, samples[-1]["t"] / 2)
    after_minute = [s for s in samples if s["t"] >= settled] or samples
    return {"cpu": cpu, "wakeups": wake, "first": samples[0], "last": samples[-1],
            "growth_after_minute_kib": after_minute[-1]["rss"] - after_minute[0]["rss"],
            "pss_growth_after_minute_kib": after_minute[-1]["pss"] - after_minute[0]["pss"]}


def plot(soak, png):
    """Memory (VmRSS, PSS) and CPU share over the soak, one point per sample."""
    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for s in soak["samples"]:
            data.write(f"{s['t'] / 60:.4f} {s['rss'] / 1024:.2f} {s['pss'] / 1024:.2f} "
                       f"{s['cpu_percent']:.3f} {s['wakeups']:.1f}\n")
    script = f"""
set terminal pngcairo size 900,620 font ",10"
set output '{png}'
set multiplot layout 2,1 title "Zelkit, nine slots on a one-second repeat with flash and sound"
set grid
set xlabel "minutes after the slots were started"
set ylabel "MiB"
set key bottom right
set yrange [0:*]
plot '{data.name}' using 1:2 with lines lw 2 title "VmRSS", '' using 1:3 with lines lw 2 title "PSS"
set ylabel "% of one core"
set y2label "wake-ups per second"
set y2tics
set y2range [0:*]
set ytics nomirror
set key bottom right
plot '{data.name}' using 1:4 with lines lw 2 title "CPU (utime+stime)", \\
     '' using 1:5 axes x1y2 with lines lw 1 title "wake-ups (voluntary switches)"
unset multiplot
"""
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    finally:
        os.unlink(data.name)


def exact_floor(t, cpu_rounds, window):
    """The floor again with one exact beat per box (as Zelkit's slots keep), nine running:
    what the same work costs without Qt's coarse timers sharing wake-ups."""
    name = "floor, exact beats"
    cpu = lambda p: p["nine"]["cpu_percent"]
    exact = median(per_round(cpu_rounds, name, cpu))
    if exact is None:
        return
    wakeups = median(per_round(cpu_rounds, name, lambda p: p["nine"]["wakeups"]))
    ratios = [r["Zelkit"]["nine"]["cpu_percent"] / r[name]["nine"]["cpu_percent"]
              for r in cpu_rounds if name in r and r[name]["nine"]["cpu_percent"]]
    zelkit = median(per_round(cpu_rounds, "Zelkit", cpu))
    t.lines.append(f"| CPU, nine slots running, {window:g} s, beside the floor with exact beats "
                   f"(it: {wakeups:.1f} wake-ups/s) | {fmt(zelkit, '%', 2)} | {exact:.2f} % | — | "
                   f"— | — | {fmt(median(ratios), '×', 2)} | — |")


def build_table(results):
    rounds = results["rounds"]
    cpu_rounds = [r for r in rounds if "idle" in r.get("Zelkit", {})]
    t = Table(rounds)
    t.row("exec → main window mapped (X MapNotify)", lambda p: p["mapped_ms"], "ms", 0,
          "≤ 1.2 × floor", lambda ratio, _: ratio is not None and ratio <= 1.2)
    t.row("exec → first paint (first DAMAGE after the map)", lambda p: p["painted_ms"], "ms", 0,
          "≤ 1.2 × floor", lambda ratio, _: ratio is not None and ratio <= 1.2)
    t.row("VmRSS 3 s after start", lambda p: mib(p["memory_3s"]["rss"]), "MiB", 1,
          "≤ 1.3 × floor", lambda ratio, _: ratio is not None and ratio <= 1.3)
    t.row("VmHWM 3 s after start", lambda p: mib(p["memory_3s"]["hwm"]), "MiB", 1)
    t.row("PSS 3 s after start", lambda p: mib(p["memory_3s"]["pss"]), "MiB", 1)
    sound = lambda key: (lambda p: mib(p["memory"][key]))
    for key, name in (("rss", "VmRSS"), ("hwm", "VmHWM"), ("pss", "PSS")):
        t.rounds = [{"Zelkit": r["Zelkit sound"]} for r in rounds]
        t.row(f"{name} 3 s after the first sound", sound(key), "MiB", 1, show=["Zelkit"])
    t.rounds = cpu_rounds
    window = results["settings"]["window"]
    for key, what in (("idle", "idle"), ("one", "one slot running"),
                      ("nine", "nine slots running")):
        target = limit = None
        if key == "nine":
            target, limit = "≤ floor", lambda ratio, _: ratio is not None and ratio <= 1.0
        t.row(f"CPU, {what}, {window:g} s", lambda p, k=key: p[k]["cpu_percent"], "%", 2,
              target, limit)
    exact_floor(t, cpu_rounds, window)
    for key, what in (("idle", "idle"), ("one", "one slot running"),
                      ("nine", "nine slots running")):
        target = limit = None
        if key == "nine":
            target, limit = "≤ 9 (one per running slot)", lambda _, z: z <= 9
        t.row(f"wake-ups per second, {what}", lambda p, k=key: p[k]["wakeups"], "",
              2 if key == "idle" else 1, target, limit)

    soak = results["soak"]
    s = soak_figures(soak)
    a, b = soak["window"]
    perf = soak.get("perf_context_switches_per_s")
    t.plain(f"nine slots on 1 s repeat with flash and sound, {a / 60:g}–{b / 60:g} min",
            f"{s['cpu']:.1f} % CPU, {s['wakeups']:,.0f} wake-ups/s"
            + (f" (perf: {perf:,.0f} context switches/s)" if perf else ""),
            "≤ 2 % CPU; wake-ups = ticks + flash steps + the audio server's own",
            "yes" if s["cpu"] <= 2 else "**no**")
    first, last = s["first"], s["last"]
    growth = s["growth_after_minute_kib"]
    t.plain(f"VmRSS over those {soak['minutes']:g} minutes",
            f"{mib(first['rss']):.1f} → {mib(last['rss']):.1f} MiB ({first['t']:.0f} s → "
            f"{last['t'] / 60:.1f} min; PSS {mib(first['pss']):.1f} → {mib(last['pss']):.1f}; "
            f"{growth / 1024:+.1f} MiB after "
            f"{'the first minute' if soak['minutes'] >= 2 else 'the first half'})",
            "flat after the first minute (read: grows ≤ 0.5 MiB)",
            "yes" if growth <= 512 else "**no**")
    alert = results["alert"]
    t.plain("UI-thread stall per alert (Close + Open + Play)",
            f"{alert['later_median_ms']:.1f} ms (first {alert['first_ms']:.0f} ms, "
            f"max {alert['later_max_ms']:.0f} ms)",
            "≤ 2 ms after the first", "yes" if alert["later_median_ms"] <= 2 else "**no**")
    tick = results["tick"]
    t.plain(f"tick stray after {tick['minutes']:g} min, worst expiry",
            f"{tick['worst_ms']:.1f} ms (mean {tick['mean_ms'][0]:.1f}–{tick['mean_ms'][1]:.1f})",
            "< 5 ms worst", "yes" if tick["worst_ms"] < 5 else "**no**")
    return "\n".join(t.lines), s


METHODS = """\
## How each figure is measured

- **Rounds.** Each round starts Zelkit, the floor, ktimer and gnome-clocks one after the other
  (then Zelkit once more for the sound figure); one start of each before the first round warms
  the font and plug-in caches and is not counted. A figure is the median over rounds; the
  ratio to the floor is taken within each round and its median is given.
- **exec → mapped, exec → first paint.** An X client of bench/run's own (bench/lib/xwatch.py,
  Xlib through ctypes) selects SubstructureNotify on the root window before the exec. Each
  top-level window created after the exec gets StructureNotify and a DAMAGE object (level
  NonEmpty). *Mapped* is the arrival of the MapNotify of the first window whose _NET_WM_PID is
  the started process or one of its descendants (not override-redirect, larger than 1x1);
  *first paint* is the arrival of that window's first DamageNotify, the first drawing into it
  after the map. The clock starts just before the fork and exec (Python's subprocess).
  gnome-clocks is started as `dbus-run-session -- gnome-clocks`, so its times include the
  start of its session bus.
- **Memory.** VmRSS and VmHWM from /proc/PID/status and PSS from /proc/PID/smaps_rollup of the
  process that owns the window, 3 s after the exec. *After the first sound*: Zelkit with slot 1
  on one second with its sound, clicked 3 s after the start, read 3 s after the click (the
  sound server's list of streams is checked to make sure a sound played). PSS shares each
  library's pages among the processes that map it, so it moves when other programs start or
  end on the machine; VmRSS does not.
- **CPU and wake-ups.** utime + stime from /proc/PID/stat over the window (all threads, live
  and ended), as a share of one core. Wake-ups are the voluntary context switches summed over
  the threads of /proc/PID/task/*/status: a thread that went to sleep and was woken. A thread
  born in the window counts from zero; one that ended in the window drops out with its count
  (so the figure is a lower bound where threads come and go, as GStreamer's do). The first
  window begins 5 s after the exec (idle); then slot 1 is started by a click (xdotool, pointer
  parked in a screen corner at once so no hint shows) and, after 1.5 s, the second window;
  then slots 2–9 and the third. Zelkit's slots count down from one hour with no flash and no
  sound; each click is checked on the panel's colour. The floor is started with no timer
  running and takes the same clicks. ktimer and gnome-clocks are measured idle only: nothing
  of theirs is set up to count.
- **Ten-minute run.** Zelkit with all nine slots on a one-second repeat with flash and sound
  (a prepared settings file), started by clicks; memory, CPU and wake-ups are read every 5 s
  (2 s in a run shorter than five minutes). Its CPU and wake-ups row is the window of minutes
  3–4 (the second half of a shorter run); `perf stat -e context-switches -p PID` counts the same
  window, including the threads that end in it (voluntary and involuntary switches).
- **Tick stray.** `bench_tick_drift MINUTES` (Release build) on the X11 backend inside the same
  desktop session: nine one-second repeating slots in the real main window, each expiry's time
  against start + k seconds; the worst over all expiries and the range of the slots' means.
- **UI-thread time per alert.** `bench_play_sequence RUNS` (Release build): Close + Open + Play
  on the GStreamer player for a three-second MP3, timed on the calling thread; the first in
  the process, then the median and the maximum of the later ones.
- **The floor** (bench/floor/FloorBoard.cpp): a bare Qt 6 Widgets program, one 333x249 window
  with nine group boxes of four labels in the program's places, face and pixel sizes, and one
  QTimer per box (Qt's default coarse timer) counting its time text down, started by a click.
  It is built in the same Release tree with the same compiler and flags. *The floor with exact
  beats* is the same program with Qt::PreciseTimer, so that each box keeps its own beat from
  its click as Zelkit's slots do (a coarse timer may move a one-second tick by up to 50 ms to
  share a wake-up with the others); it is started once more in each round and measured with
  all nine running only.
"""


def main():
    results_path, report_path, png_path = sys.argv[1:4]
    note = sys.argv[4] if len(sys.argv) > 4 else ""
    with open(results_path) as f:
        results = json.load(f)
    table, soak = build_table(results)
    plot(results["soak"], png_path)
    m = results["machine"]
    s = results["settings"]
    rel = lambda p: os.path.relpath(p, os.path.dirname(os.path.abspath(report_path)))
    lines = [
        "# Performance report",
        "",
        "Written by `bench/run`; rerun it to refresh every figure, the plot and this file.",
        "",
        f"- **Date:** {results['date']}",
        f"- **Machine:** {m['nproc']} cores ({m['cpu']}), {m['memory_gib']} GiB of memory, "
        f"Linux {m['kernel']}; load average {m['load_at_start'][0]:.1f} at the start, "
        f"{m['load_at_end'][0]:.1f} at the end.",
        f"- **Command:** `{results['command']}` ({s['rounds']} rounds, CPU windows of "
        f"{s['window']:g} s in the first {min(s['cpu_rounds'], s['rounds'])}, a "
        f"{s['soak']:g}-minute run, {max(1, round(s['tick']))}-minute tick stray, "
        f"{s['alerts']} alerts).",
        "- **Rerun:** `bench/run` (the full run, about 50 minutes; it installs with "
        "`scripts/install-deps bench` and builds build-release/ first) or `bench/run --quick` "
        "(about 5 minutes); `bench/run --help` lists the options.",
        "- **Session:** Xvfb 1024x768x24, openbox, a PulseAudio null sink (scripts/with-desktop); "
        "the programs' Release build in build-release/.",
        "- **Speed-ups:** each one's figures before and after, and what is left with its "
        "profile: [SPEEDUPS.md](SPEEDUPS.md) (`bench/before_after`).",
    ]
    if note:
        lines += [f"- **Note:** {note}"]
    lines += ["", table, "",
              f"![Memory and CPU over the {s['soak']:g}-minute run]({rel(png_path)})", "",
              f"Raw figures, every round: [{os.path.basename(results_path)}]"
              f"({rel(results_path)}).", "", METHODS]
    with open(report_path, "w") as f:
        f.write("\n".join(lines))
    print(table)


if __name__ == "__main__":
    main()
