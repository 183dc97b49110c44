"""Termination signals close the real program the way its × button does: the window's place
is saved and the process ends with 0, also while a message box holds a loop of its own. Signals
in a burst, as at a session's end or a terminal's hang-up, are one request and still save. A
further signal ends a shutdown that waits on its report at once."""

import os
import signal
import sys
import time
import unittest

from harness import Zelkit, panel_spot, settings_bytes
from session_end import (
    BURST_SECONDS,
    BURSTS,
    FIRST_PLACE,
    ZelkitInTerminal,
    move_folder_away,
    move_window,
    saved_place,
    send_burst,
)


class SignalsTest(unittest.TestCase):
    CASES = [
        ("SIGTERM", signal.SIGTERM, False),
        ("SIGINT", signal.SIGINT, False),
        ("SIGHUP", signal.SIGHUP, False),
        ("SIGTERM while a message box is open", signal.SIGTERM, True),
    ]

    def test_each_signal_runs_the_normal_shutdown(self):
        for what, number, with_box in self.CASES:
            with self.subTest(what):
                with Zelkit(settings=FIRST_PLACE) as z:
                    moved = move_window(z)
                    if with_box:
                        z.click(*panel_spot(1))  # no time set: a message box asks for one
                        z.wait_message_box()
                    z.process.send_signal(number)
                    self.assertEqual(z.wait_exit(), 0, z.output())
                    self.assertEqual(z.settings_bytes(), saved_place(moved))

    def test_a_burst_of_signals_is_one_request_and_saves(self):
        # systemd stops a session's scope with SIGTERM and SIGHUP at once; Ctrl+C and a kill
        # can meet the same way.
        for what, burst in BURSTS:
            with self.subTest(what):
                with Zelkit(settings=FIRST_PLACE) as z:
                    moved = move_window(z)
                    send_burst(z.process.pid, burst)
                    code = z.wait_exit()
                    print(f"figure: {what}: code {code}", file=sys.stderr)
                    self.assertEqual(code, 0, z.output())
                    self.assertEqual(z.settings_bytes(), saved_place(moved))

    def test_a_terminal_hang_up_saves(self):
        # The shell hangs its jobs up, and the kernel hangs the terminal's foreground group up
        # once more as the shell ends.
        with ZelkitInTerminal(settings=FIRST_PLACE) as z:
            moved = move_window(z)
            z.hang_up()
            code = z.wait_exit()
            print(f"figure: terminal hang-up: code {code}", file=sys.stderr)
            self.assertEqual(z.settings_bytes(), saved_place(moved), z.output())

    def test_a_further_signal_ends_a_shutdown_that_waits_on_its_report(self):
        # The program folder is moved away under the running copy, so the shutdown's save
        # fails and its report waits for a user who may be gone (a logout, a closed terminal).
        # A burst is one request, also when one of its signals comes late, with the report
        # open: the report still waits for the further signal.
        for what, first, further in [
                ("SIGTERM, then SIGTERM", (signal.SIGTERM,), signal.SIGTERM),
                ("SIGTERM, then SIGHUP", (signal.SIGTERM,), signal.SIGHUP),
                ("SIGTERM+SIGHUP, then SIGTERM", (signal.SIGTERM, signal.SIGHUP), signal.SIGTERM)]:
            with self.subTest(what):
                with Zelkit(settings=FIRST_PLACE) as z:
                    move_folder_away(z)
                    first_sent = time.monotonic()
                    send_burst(z.process.pid, first)
                    self.assertIn("を作成できません。", z.wait_message_box().text)
                    # Past the first signal's burst, as a person's or a watchdog's signal comes.
                    time.sleep(max(0.0, first_sent + BURST_SECONDS + 0.2 - time.monotonic()))
                    sent = time.monotonic()
                    z.process.send_signal(further)
                    code = z.wait_exit()
                    print(f"figure: {what}: ended {time.monotonic() - sent:.2f} s after the "
                          f"further signal, code {code}", file=sys.stderr)
                    self.assertEqual(code, -further)  # ended by the signal itself
                    # The file stays as the failed save left it: whole, untouched.
                    self.assertEqual(z.settings_bytes(), settings_bytes(FIRST_PLACE))
                    self.assertEqual(sorted(os.listdir(z.dir)),
                                     sorted(["Zelkit", "Zelkit_ユーザー設定.ini", "lib", "mp3",
                                             "output.log"]))


if __name__ == "__main__":
    unittest.main()
