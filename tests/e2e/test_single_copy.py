"""One running copy per settings file: a second start of the same program brings the running
window forward and ends without touching the settings file; copies in different folders, and a
renamed copy in the same folder (it has a settings file of its own), run side by side. The
settings file alone decides, whatever the start's environment, and a start that gives way
always ends or says why: it waits for the running copy's own answer, not the kernel's."""

import fcntl
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import (
    DEADLINE,
    MAIN_TITLE,
    Zelkit,
    message_boxes_of,
    active_window,
    poll,
    settings_bytes,
    search_windows,
    settings_file_text,
    wait_settled,
    window_state,
    xdotool,
)

NO_ANSWER = "同じフォルダーのプログラムがすでに起動していますが、応答がありません。"


def main_windows(pid=None):
    return search_windows("^" + re.escape(MAIN_TITLE) + "$", pid)


def figure(text):
    """A measured figure, printed beside the test's verdict (ctest -V shows it)."""
    print(f"figure: {text}", file=sys.stderr)


def start_outcome(command, cwd, env=None):
    """Starts the program and waits until it ends, shows a box or shows its main window.
    Returns ("ended", exit code), ("box", the box) or ("ran", None); a start that ran is ended."""
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def answered():
        if process.poll() is not None:
            return "ended", process.returncode
        boxes = message_boxes_of(process.pid)
        if boxes:
            return "box", boxes[0]
        if main_windows(process.pid):
            return "ran", None
        return None

    kind = None
    try:
        kind, value = poll(answered, "the start to end or show a window")
    finally:
        if kind != "box" and process.poll() is None:
            process.kill()
            process.wait()
    if kind == "box":
        value.process = process
    return kind, value


def cpu_seconds(pid):
    """User and system CPU time that a process has used so far (/proc/PID/stat)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class SingleCopyTest(unittest.TestCase):
    def test_second_start_from_one_folder_raises_the_first_and_leaves_the_file_alone(self):
        # The other folder's window stands apart, so that clicks on the first one reach it.
        apart = settings_file_text(400, 600, 249, 333)
        with Zelkit() as first, Zelkit(settings=apart) as other_folder:
            # Both folders run at once; the other one was started last and is active.
            self.assertEqual(sorted(main_windows()), sorted([first.window, other_folder.window]))
            self.assertFalse(os.path.exists(first.settings_path))
            before = first.geometry()
            first.click(*first.minimize_button())
            poll(lambda: "_NET_WM_STATE_HIDDEN" in window_state(first.window), "minimised")

            second = subprocess.Popen([first.exe], cwd=first.dir, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
            try:
                output, _ = second.communicate(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                second.kill()
                second.wait()
                self.fail("the second copy did not end")
            self.assertEqual(second.returncode, 0, output)
            poll(lambda: "_NET_WM_STATE_HIDDEN" not in window_state(first.window),
                 "the running window to be restored")
            poll(lambda: active_window() == first.window, "the running window to be active")
            restored = first.wait_settled()  # openbox animates the restore
            self.assertEqual((restored.x, restored.y), (before.x, before.y))
            # The second start wrote nothing and left no window behind.
            self.assertFalse(os.path.exists(first.settings_path))
            self.assertEqual(sorted(main_windows()), sorted([first.window, other_folder.window]))
            first.check_running()
            other_folder.check_running()

            self.assertEqual(first.close(), 0)
            self.assertEqual(other_folder.close(), 0)
            self.assertTrue(os.path.exists(first.settings_path))
            self.assertTrue(os.path.exists(other_folder.settings_path))

    def test_a_copy_killed_outright_does_not_keep_the_next_start_out(self):
        with Zelkit() as z:
            z.kill()
            z.start()  # would end at once if the dead copy's lock or socket were still in force
            z.check_running()
            self.assertEqual(z.close(), 0)
            self.assertTrue(os.path.exists(z.settings_path))

    def test_every_start_of_the_folder_finds_the_running_copy_whatever_its_environment(self):
        # The running copy is started from the desktop, with its runtime folder; the later
        # starts come from cron, su or ssh (none), another session, or another path.
        with Zelkit() as first, tempfile.TemporaryDirectory() as elsewhere:
            self.assertTrue(os.environ.get("XDG_RUNTIME_DIR"))
            other_runtime = os.path.join(elsewhere, "run")
            os.mkdir(other_runtime, 0o700)
            link = os.path.join(elsewhere, "link")
            os.symlink(first.dir, link)
            no_runtime = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
            cases = [
                ("no runtime folder", first.exe, no_runtime),
                ("another runtime folder", first.exe,
                 dict(os.environ, XDG_RUNTIME_DIR=other_runtime)),
                ("through a link, no runtime folder, another TMPDIR",
                 os.path.join(link, "Zelkit"), dict(no_runtime, TMPDIR=elsewhere)),
            ]
            for what, exe, env in cases:
                with self.subTest(what):
                    kind, code = start_outcome([exe], first.dir, env)
                    figure(f"{what}: " + ("the later start ran beside it, 2 copies"
                                          if kind == "ran" else f"the later start {kind} ({code})"))
                    self.assertEqual((kind, code), ("ended", 0))
                    self.assertEqual(main_windows(), [first.window])
            first.check_running()
            self.assertFalse(os.path.exists(first.settings_path))
            self.assertEqual(first.close(), 0)

    def test_a_renamed_copy_in_the_same_folder_runs_beside_it_and_each_start_finds_its_own(self):
        with Zelkit() as first:
            renamed = os.path.join(first.dir, "Zelkit2")
            shutil.copy2(first.exe, renamed)
            with open(os.path.join(first.dir, "Zelkit2_ユーザー設定.ini"), "wb") as f:
                f.write(settings_bytes(settings_file_text(400, 600, 249, 333)))
            second = subprocess.Popen([renamed], cwd=first.dir, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            try:
                beside = poll(lambda: main_windows(second.pid), "the renamed copy's board")[0]
                wait_settled(beside)
                for window in (first.window, beside):
                    xdotool("windowminimize", "--sync", window)
                    poll(lambda: "_NET_WM_STATE_HIDDEN" in window_state(window), "minimised")
                # Each later start gives way to the copy of its own name, and only to it.
                self.assertEqual(start_outcome([first.exe], first.dir), ("ended", 0))
                poll(lambda: "_NET_WM_STATE_HIDDEN" not in window_state(first.window),
                     "the original's board to be restored")
                self.assertIn("_NET_WM_STATE_HIDDEN", window_state(beside))
                self.assertEqual(start_outcome([renamed], first.dir), ("ended", 0))
                poll(lambda: "_NET_WM_STATE_HIDDEN" not in window_state(beside),
                     "the renamed copy's board to be restored")
                self.assertEqual(sorted(main_windows()), sorted([first.window, beside]))
                first.wait_settled()  # openbox animates the restore
                first.check_running()
                self.assertIsNone(second.poll())
            finally:
                if second.poll() is None:
                    second.terminate()
                    second.wait(timeout=DEADLINE)
            # Each saved its own file at its end.
            self.assertEqual(first.close(), 0)
            self.assertTrue(os.path.exists(first.settings_path))
            self.assertEqual(second.returncode, 0)

    def test_a_frozen_running_copy_is_reported_and_a_copy_that_ends_leaves_the_file_to_the_start(
            self):
        with Zelkit() as z:
            os.kill(z.process.pid, signal.SIGSTOP)
            try:
                started = time.monotonic()
                kind, box = start_outcome([z.exe], z.dir)
                waited = time.monotonic() - started
                figure(f"a start beside a frozen copy: {kind} after {waited:.1f} s")
                # The kernel accepts the connection for the frozen copy: only its own reply is
                # an answer, and none came in the start's five seconds.
                self.assertEqual(kind, "box")
                self.assertEqual(box.text, NO_ANSWER)
                self.assertGreater(waited, 4.5)
                box.press_ok()
                self.assertEqual(box.process.wait(timeout=DEADLINE), 0)
                self.assertEqual(main_windows(box.process.pid), [])

                # A copy that ends while a later start still waits leaves the file to it.
                later = Zelkit()
                self.addCleanup(later.__exit__, None, None, None)
                later.command = [z.exe]
                later.start(wait=False)
                time.sleep(1)  # the start waits for an answer by now
                z.process.kill()
            finally:
                if z.process.poll() is None:
                    os.kill(z.process.pid, signal.SIGCONT)
            z.process.wait(timeout=DEADLINE)
            later.wait_window()
            self.assertEqual(later.close(), 0)
            self.assertTrue(os.path.exists(z.settings_path))

    def test_a_request_that_finds_no_descriptor_free_does_not_make_the_copy_spin(self):
        with Zelkit() as z:
            z.click(*z.minimize_button())
            poll(lambda: "_NET_WM_STATE_HIDDEN" in window_state(z.window), "minimised")
            pid = z.process.pid
            limits = resource.prlimit(pid, resource.RLIMIT_NOFILE)
            # The lowest free descriptor number as the limit: the running copy cannot open
            # anything more, so a request to come forward waits in the socket's queue.
            used = {int(n) for n in os.listdir(f"/proc/{pid}/fd")}
            lowest = min(set(range(len(used) + 1)) - used)
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (lowest, limits[1]))
            later = subprocess.Popen([z.exe], cwd=z.dir, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                time.sleep(0.5)  # the later start has connected and waits for its answer
                before, started = cpu_seconds(pid), time.monotonic()
                time.sleep(2)
                share = (cpu_seconds(pid) - before) / (time.monotonic() - started)
            finally:
                resource.prlimit(pid, resource.RLIMIT_NOFILE, limits)
            figure(f"CPU of the running copy while the request waits: {share:.2f} s per s")
            # Waking at once for ever takes a whole core (0.94 s per s measured); a copy that
            # waits between tries uses next to nothing. A tenth leaves room for a loaded machine.
            self.assertLess(share, 0.10)
            # The request was kept and is answered, within the start's wait, once descriptors
            # are free again.
            self.assertEqual(later.wait(timeout=DEADLINE), 0)
            poll(lambda: "_NET_WM_STATE_HIDDEN" not in window_state(z.window),
                 "the running window to come forward")
            z.wait_settled()  # openbox animates the restore
            z.check_running()
            self.assertEqual(z.close(), 0)

    def test_a_start_during_a_shutdown_that_waits_on_its_report_leaves_the_copy_alone(self):
        z = Zelkit()
        os.mkdir(z.settings_path)  # a folder where the file should be: every save fails
        with z:
            z.process.send_signal(signal.SIGTERM)
            report = z.wait_message_box()  # the failed save's report, in a loop of its own
            kind, box = start_outcome([z.exe], z.dir)
            figure(f"a start while the closing copy shows its report: {kind}; the closing copy "
                   f"{'runs' if z.process.poll() is None else f'ended with {z.process.poll()}'}")
            z.check_running()
            # Nobody answers for a copy that is closing: the later start says so.
            self.assertEqual(kind, "box")
            self.assertEqual(box.text, NO_ANSWER)
            box.press_ok()
            self.assertEqual(box.process.wait(timeout=DEADLINE), 0)
            report.press_ok()
            self.assertEqual(z.wait_exit(), 0, z.output())


if __name__ == "__main__":
    unittest.main()
