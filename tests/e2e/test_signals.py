"""Termination signals close the real program the way its × button does: the window's place
is saved and the process ends with 0, also while a message box holds a loop of its own. A
further signal ends a shutdown that waits at once."""

import os
import signal
import sys
import time
import unittest

from harness import Zelkit, panel_spot, settings_bytes, settings_file_text

# A cream gap: right of the third column of panels, below the two buttons.
GAP = (310, 100)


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
                with Zelkit(settings=settings_file_text(40, 30, 249, 333)) as z:
                    before = z.geometry()
                    z.drag(*GAP, 47, 31)
                    moved = z.wait_settled()
                    self.assertEqual((moved.x - before.x, moved.y - before.y), (47, 31))
                    if with_box:
                        z.click(*panel_spot(1))  # no time set: a message box asks for one
                        z.wait_message_box()
                    z.process.send_signal(number)
                    self.assertEqual(z.wait_exit(), 0, z.output())
                    self.assertEqual(
                        z.settings_bytes(),
                        settings_bytes(settings_file_text(moved.outer_top, moved.outer_left,
                                                          249, 333)))

    def test_a_further_signal_ends_a_shutdown_that_waits_on_its_report(self):
        # The program folder is moved away under the running copy, so the shutdown's save
        # fails and its report waits for a user who may be gone (a logout, a closed terminal).
        for what, first, further in [("SIGTERM, then SIGTERM", signal.SIGTERM, signal.SIGTERM),
                                     ("SIGTERM, then SIGHUP", signal.SIGTERM, signal.SIGHUP)]:
            with self.subTest(what):
                text = settings_file_text(40, 30, 249, 333)
                with Zelkit(settings=text) as z:
                    moved = z.dir + "-moved"
                    os.rename(z.dir, moved)
                    z.dir, z.settings_path, z.log_path = (
                        moved, z.settings_path.replace(z.dir, moved),
                        z.log_path.replace(z.dir, moved))
                    z.process.send_signal(first)
                    self.assertIn("を作成できません。", z.wait_message_box().text)
                    sent = time.monotonic()
                    z.process.send_signal(further)
                    code = z.wait_exit()
                    print(f"figure: {what}: ended {time.monotonic() - sent:.2f} s after the "
                          f"further signal, code {code}", file=sys.stderr)
                    self.assertEqual(code, -further)  # ended by the signal itself
                    # The file stays as the failed save left it: whole, untouched.
                    self.assertEqual(z.settings_bytes(), settings_bytes(text))
                    self.assertEqual(sorted(os.listdir(moved)),
                                     sorted(["Zelkit", "Zelkit_ユーザー設定.ini", "lib", "mp3",
                                             "output.log"]))


if __name__ == "__main__":
    unittest.main()
