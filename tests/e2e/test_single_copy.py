"""One running copy per program folder: a second start from the same folder brings the
running window forward and ends without touching the settings file; copies in different
folders run side by side."""

import os
import re
import subprocess
import unittest

from harness import (
    DEADLINE,
    MAIN_TITLE,
    Zelkit,
    poll,
    run,
    search_windows,
    settings_file_text,
    window_state,
)


def active_window():
    out = run("xdotool", "getactivewindow", check=False).strip()
    return int(out) if out.isdigit() else None


def main_windows():
    return search_windows("^" + re.escape(MAIN_TITLE) + "$")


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


if __name__ == "__main__":
    unittest.main()
