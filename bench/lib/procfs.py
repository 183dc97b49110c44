"""What /proc tells about a running process: memory, CPU time, context switches."""

import os
import signal
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _fields(path):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, rest = line.partition(":")
            values[key] = rest.split()
    return values


def memory_kib(pid):
    """VmRSS and VmHWM (/proc/PID/status) and Pss (/proc/PID/smaps_rollup), in KiB."""
    status = _fields(f"/proc/{pid}/status")
    rollup = _fields(f"/proc/{pid}/smaps_rollup")
    return {"rss": int(status["VmRSS"][0]), "hwm": int(status["VmHWM"][0]),
            "pss": int(rollup["Pss"][0])}


def cpu_seconds(pid):
    """utime + stime of the whole process (its live and finished threads), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        after_name = f.read().rsplit(")", 1)[1].split()
    return (int(after_name[11]) + int(after_name[12])) / CLOCK_TICKS


def thread_switches(pid):
    """Per thread: (voluntary, involuntary) context switches, from /proc/PID/task/*/status."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            status = _fields(f"/proc/{pid}/task/{tid}/status")
        except OSError:
            continue  # ended while we looked
        found[int(tid)] = (int(status["voluntary_ctxt_switches"][0]),
                           int(status["nonvoluntary_ctxt_switches"][0]))
    return found


class Sample:
    """One reading of a process at a moment: CPU time and its threads' switches."""

    def __init__(self, pid):
        self.when = time.monotonic()
        self.cpu = cpu_seconds(pid)
        self.threads = thread_switches(pid)

    def since(self, earlier):
        """CPU share (percent of one core), wake-ups per second and the threads lost since an
        earlier sample. A wake-up is a voluntary context switch: the thread went to sleep and
        something woke it. Threads born in between count from zero; those that ended in
        between drop out (their count is lost), and how many did is returned."""
        seconds = self.when - earlier.when
        voluntary = involuntary = 0
        for tid, (v, n) in self.threads.items():
            v0, n0 = earlier.threads.get(tid, (0, 0))
            voluntary += v - v0
            involuntary += n - n0
        lost = len(set(earlier.threads) - set(self.threads))
        return {"seconds": seconds, "cpu_percent": 100 * (self.cpu - earlier.cpu) / seconds,
                "wakeups": voluntary / seconds, "involuntary": involuntary / seconds,
                "threads_lost": lost}


def start_time(pid):
    """The process's start time in clock ticks since boot: tells a pid from a later reuse."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[19])
    except OSError:
        return None


def end_by_id(pids, timeout=5.0):
    """Ends each (pid, start time) that still runs: SIGTERM, then SIGKILL after timeout."""
    alive = lambda p, t: start_time(p) == t and _state(p) not in ("Z", None)
    for pid, started in pids:
        if alive(pid, started):
            os.kill(pid, signal.SIGTERM)
    end = time.monotonic() + timeout
    while time.monotonic() < end and any(alive(p, t) for p, t in pids):
        time.sleep(0.02)
    for pid, started in pids:
        if alive(pid, started):
            os.kill(pid, signal.SIGKILL)


def _state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None
