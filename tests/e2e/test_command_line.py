"""The command line: Zelkit --toggle N, --start N and --stop N act on the copy that runs for
the same settings file, from any working folder and environment, and end as soon as it has
taken the command, without bringing the board forward. With no copy running, --start and
--toggle start the board and then act, and --stop ends at once. Bad input is refused with the
usage text on standard error and status 2, and changes nothing."""

import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from harness import (
    DEADLINE,
    MAIN_TITLE,
    RUNNING_COLOR,
    FocusHolder,
    Zelkit,
    message_boxes_of,
    panel_spot,
    poll,
    search_windows,
    settings_file_text,
)

NO_TIME_MESSAGE = "時間が未設定です。\n\rShift+右クリックして設定してください。"
NO_ANSWER = "同じフォルダーのプログラムがすでに起動していますが、応答がありません。"
# Slots 1 to 4 have ten minutes; the others no time.
SLOTS = {n: {"cb_Min0": 10} for n in range(1, 5)}


def main_windows(pid=None):
    return search_windows("^" + re.escape(MAIN_TITLE) + "$", pid)


def bare_environment(home):
    """What a start from cron, su or a desktop's key binding may have: no display, no runtime
    folder, no session bus, another home and language."""
    return {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C"}


class CommandLineTestCase(unittest.TestCase):
    def setUp(self):
        self.elsewhere = tempfile.mkdtemp(prefix="zelkit-cwd-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.elsewhere])

    def launch(self):
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, SLOTS))
        self.addCleanup(z.__exit__, None, None, None)
        z.start()
        z.park_pointer()
        self.written = z.settings_bytes()
        return z

    def command(self, z, *arguments, env=None):
        """Runs the program with `arguments` from another folder; returns its exit code, its
        standard output and its standard error."""
        done = subprocess.run([z.exe, *arguments], cwd=self.elsewhere, capture_output=True,
                              env=env, timeout=DEADLINE)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    @staticmethod
    def running(z):
        """The numbers of the slots whose panels show the running colour, from one screenshot."""
        shot = z.shot()
        return {n for n in range(1, 10) if z.pixel(*panel_spot(n), shot=shot) == RUNNING_COLOR}

    def wait_running(self, z, slots, what):
        poll(lambda: self.running(z) == slots, what)

    def check_untouched(self, z, windows):
        """The running copy runs on with its one board and no box, and nothing wrote its file."""
        z.check_running()
        self.assertEqual(sorted(main_windows()), sorted(windows))
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.settings_bytes(), self.written)


class RunningCopyCommandTest(CommandLineTestCase):
    def test_each_command_acts_on_the_running_copy_from_anywhere_and_leaves_the_focus(self):
        z = self.launch()
        with FocusHolder() as focus, tempfile.TemporaryDirectory() as home:
            env = bare_environment(home)
            steps = [
                (("--toggle", "3"), {3}),
                (("--toggle", "1"), {1, 3}),
                (("--toggle", "3"), {1}),
                (("--start", "2"), {1, 2}),
                (("--start", "2"), {1, 2}),  # a restart
                (("--stop", "1"), {2}),
                (("--stop", "1"), {2}),  # stopping a stopped slot changes nothing
                (("--stop", "2"), set()),
            ]
            for arguments, wanted in steps:
                with self.subTest(" ".join(arguments)):
                    self.assertEqual(self.command(z, *arguments, env=env), (0, "", ""))
                    self.wait_running(z, wanted, f"the panels after {' '.join(arguments)}")
                    # The board was not asked to come forward.
                    self.assertTrue(focus.has_focus())
            self.check_untouched(z, [z.window])

    def test_a_command_on_a_slot_without_time_shows_the_running_copys_box(self):
        z = self.launch()
        self.assertEqual(self.command(z, "--toggle", "7"), (0, "", ""))
        box = z.wait_message_box()
        self.assertEqual(box.text, NO_TIME_MESSAGE)
        # Commands go on meanwhile, as hot keys do.
        self.assertEqual(self.command(z, "--start", "4"), (0, "", ""))
        self.wait_running(z, {4}, "slot 4 to run")
        box.press_ok()
        self.assertEqual(self.running(z), {4})
        z.check_running()

    def test_bad_input_is_refused_with_the_usage_and_changes_nothing(self):
        z = self.launch()
        self.assertEqual(self.command(z, "--start", "1"), (0, "", ""))
        self.wait_running(z, {1}, "slot 1 to run")
        cases = [
            ("an unknown option", ["--pause", "2"]),
            ("a number outside 1 to 9", ["--toggle", "0"]),
            ("a number outside 1 to 9", ["--start", "10"]),
            ("not a number", ["--toggle", "two"]),
            ("a missing number", ["--stop"]),
            ("two commands", ["--stop", "1", "--start", "2"]),
        ]
        for what, arguments in cases:
            with self.subTest(what, arguments=arguments):
                code, out, err = self.command(z, *arguments)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertIn("使い方: Zelkit [--toggle N | --start N | --stop N]", err)
                self.assertTrue(err.endswith("\n"))
        code, out, err = self.command(z, "--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("使い方: Zelkit "), out)
        self.assertEqual(self.running(z), {1})
        self.check_untouched(z, [z.window])

    def test_a_frozen_running_copy_is_reported_and_a_command_it_never_answered_is_dropped(self):
        z = self.launch()
        os.kill(z.process.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            later = subprocess.Popen([z.exe, "--toggle", "2"], cwd=self.elsewhere,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            box = poll(lambda: message_boxes_of(later.pid), "the later start's box")[0]
            waited = time.monotonic() - started
            self.assertEqual(box.text, NO_ANSWER)
            # The start waited for the running copy's own reply, not the kernel's accept.
            self.assertGreater(waited, 4.5)
            box.press_ok()
            self.assertEqual(later.wait(timeout=DEADLINE), 1)
        finally:
            os.kill(z.process.pid, signal.SIGCONT)
        # Woken, the copy finds the request of a start that gave up, and leaves it alone.
        self.assertEqual(self.command(z, "--start", "4"), (0, "", ""))
        self.wait_running(z, {4}, "slot 4 to run")
        self.check_untouched(z, [z.window])


class NoRunningCopyCommandTest(CommandLineTestCase):
    def test_start_and_toggle_start_the_board_and_then_act(self):
        for option, slot in (("--start", 2), ("--toggle", 4)):
            with self.subTest(option):
                z = Zelkit(settings=settings_file_text(40, 30, 249, 333, SLOTS))
                self.addCleanup(z.__exit__, None, None, None)
                z.command = [z.exe, option, str(slot)]
                z.start()
                z.park_pointer()
                self.wait_running(z, {slot}, f"slot {slot} to run")
                self.assertEqual(z.close(), 0)

    def test_stop_ends_at_once_and_bad_input_too_and_neither_starts_anything(self):
        z = Zelkit()
        self.addCleanup(z.__exit__, None, None, None)
        for arguments, wanted in ((["--stop", "5"], 0), (["--toggle", "0"], 2), (["-x"], 2)):
            with self.subTest(arguments=arguments):
                code, _, _ = self.command(z, *arguments)
                self.assertEqual(code, wanted)
                self.assertEqual(main_windows(), [])
                self.assertFalse(os.path.exists(z.settings_path))


if __name__ == "__main__":
    unittest.main()
