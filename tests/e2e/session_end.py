"""A session's end as the program meets it: termination signals in a burst, as systemd stops a
session's scope (SIGTERM, then SIGHUP at once), and the hang-up of a terminal whose shell runs
the program in its foreground. Used by test_signals.py and tests/reliability/signal_bursts.py.
"""

import ctypes
import os
import pty
import select
import shlex
import signal
import subprocess
import threading

from harness import DEADLINE, Zelkit, poll, settings_bytes, settings_file_text

# A cream gap: right of the third column of panels, below the two buttons.
GAP = (310, 100)
FIRST_PLACE = settings_file_text(40, 30, 249, 333)

# The program takes further signals within a second of the first for part of its burst, even
# while its shutdown waits on its report.
BURST_SECONDS = 1.0

BURSTS = [
    ("SIGTERM+SIGHUP", (signal.SIGTERM, signal.SIGHUP)),
    ("SIGHUP+SIGHUP", (signal.SIGHUP, signal.SIGHUP)),
    ("SIGINT+SIGTERM", (signal.SIGINT, signal.SIGTERM)),
]


def _pending(pid):
    """The signals sent to the process `pid` that it has not taken yet, as a bit mask."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("ShdPnd:"):
                return int(line.split()[1], 16)
    return 0


def send_burst(pid, signals):
    """The signals one right after the other, as fast as this process can send them. The
    kernel keeps one of each signal pending, so a repeated one is sent once the process has
    taken the one before, as a second sender would."""
    for i, number in enumerate(signals):
        if number in signals[:i]:
            poll(lambda: not _pending(pid) & (1 << (number - 1)), "the signal to be taken",
                 interval=0)
        os.kill(pid, number)


def move_window(z):
    """Drags the board by a step and returns its new geometry: the place a save must keep. On
    a busy machine the window manager may miss the drag's first motions, so only the new place
    counts, not the distance."""
    before = z.geometry()
    z.drag(*GAP, 47, 31)
    moved = z.wait_settled()
    if (moved.outer_left, moved.outer_top) == (before.outer_left, before.outer_top):
        raise AssertionError(f"the drag left the board at {before}")
    return moved


def move_folder_away(z):
    """Moves the program folder under the running copy, so that its next save fails and the
    shutdown's report waits; the copy's paths follow the folder."""
    moved = z.dir + "-moved"
    os.rename(z.dir, moved)
    z.dir, z.settings_path, z.log_path = (moved, z.settings_path.replace(z.dir, moved),
                                          z.log_path.replace(z.dir, moved))


def saved_place(moved):
    """The settings file that a save after `move_window` writes."""
    return settings_bytes(settings_file_text(moved.outer_top, moved.outer_left, 249, 333))


_PR_SET_CHILD_SUBREAPER = 36


def _set_child_subreaper(on):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(_PR_SET_CHILD_SUBREAPER, int(on), 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def _child_named(parent, name):
    """The pid of a child process of `parent` whose command is `name`, or None."""
    found = subprocess.run(["pgrep", "-P", str(parent), "-x", name], capture_output=True,
                           text=True).stdout.split()
    return int(found[0]) if found else None


class _Grandchild:
    """The program started by the shell: this process waits for it once the shell has ended
    and it was handed to us (we are a subreaper). Its `returncode` is as Popen's, or None when
    the shell itself collected it."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None
        self.gone = False

    def poll(self):
        if self.returncode is not None or self.gone:
            return self.returncode
        try:
            done, status = os.waitpid(self.pid, os.WNOHANG)
        except ChildProcessError:  # still the shell's child, or collected by the shell
            self.gone = not os.path.exists(f"/proc/{self.pid}")
            return None
        if done:
            self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def ended(self):
        return self.poll() is not None or self.gone

    def wait(self, timeout=DEADLINE):
        poll(self.ended, "the program to end", timeout=timeout, interval=0.02)
        return self.returncode

    def kill(self):
        if not self.ended():
            os.kill(self.pid, signal.SIGKILL)


class ZelkitInTerminal(Zelkit):
    """The program started from an interactive shell on a pseudo-terminal of its own, in the
    shell's foreground; `hang_up` closes the terminal's master side, as closing a terminal
    window does. What the terminal shows goes to the log."""

    def start(self, wait=True):
        self.log = open(self.log_path, "wb")
        _set_child_subreaper(True)
        self.shell, self.master = pty.fork()
        if self.shell == 0:
            try:
                os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
            finally:
                os._exit(127)
        self._stop_reading = threading.Event()
        self._reader = threading.Thread(target=self._copy_terminal_to_log, daemon=True)
        self._reader.start()
        name = os.path.basename(self.exe)
        os.write(self.master, f"cd {shlex.quote(self.dir)}\n./{shlex.quote(name)}\n".encode())
        self.process = _Grandchild(poll(lambda: _child_named(self.shell, name[:15]),
                                        "the shell to start the program"))
        if wait:
            self.wait_window()
        return self

    def _copy_terminal_to_log(self):
        # The terminal is read all the time, so that nothing the program writes there blocks.
        while not self._stop_reading.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if not data:
                return
            self.log.write(data)

    def hang_up(self):
        """Closes the terminal: the kernel hangs the shell up, which ends its jobs."""
        self._stop_reading.set()
        self._reader.join()
        os.close(self.master)
        self.master = None

    def kill(self):
        try:
            if self.master is not None:
                self.hang_up()
            self.process.kill()
            self.process.wait()
            os.waitpid(self.shell, 0)
        except ChildProcessError:
            pass
        finally:
            _set_child_subreaper(False)
            if not self.log.closed:
                self.log.close()

