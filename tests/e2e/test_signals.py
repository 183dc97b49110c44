"""Termination signals close the real program the way its × button does: the window's place
is saved and the process ends with 0, also while a message box holds a loop of its own."""

import signal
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


if __name__ == "__main__":
    unittest.main()
