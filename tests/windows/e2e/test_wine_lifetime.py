"""Zelkit.exe's life under Wine: one running copy per settings file (a second start from the
same folder, by another path, brings the first forward and ends; a start while the running copy
is closing waits for it and then runs), and the end of the session, which saves as a close
does. (A mapped drive is another path that Wine 8 cannot show: it gives each drive letter a
volume serial number of its own, so the same folder under two drives is two folders there.)"""

import os
import signal
import subprocess
import time
import unittest

from test_wine_main_window import WineTestCase
from wine_harness import (
    DEADLINE,
    FORM_CLASS,
    MAIN_TITLE,
    ProgramCopy,
    WineZelkit,
    active_window,
    poll,
    run,
    settings_bytes,
    settings_file_text,
    xdotool,
)

NO_ANSWER = "同じフォルダーのプログラムがすでに起動していますが、応答がありません。"


def dos_path_in_capitals(path):
    """The same file by another path: its Windows path in capital letters (Wine, as Windows,
    finds files without regard to case)."""
    return "Z:" + path.replace("/", "\\").upper()


def start_wine(path, cwd, *arguments):
    return subprocess.Popen(["wine", path, *arguments], cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def wait_ended(process):
    try:
        return process.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError("the start did not end") from None


class RunningCopyTest(WineTestCase):
    def test_a_second_start_from_the_folder_brings_the_first_forward_and_ends(self):
        z = self.launch(settings_file_text(40, 30, 249, 333))
        first = z.main()
        # A confirmed edit, which the file holds at once.
        z.click_at(*z.panel_spot(2), button=3, shift=True)
        dialog = z.wait_dialog()
        z.click_window(z.read().children(dialog, "Edit")[0])
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", 60, "Aside")
        poll(lambda: z.read().children(dialog, "Edit")[0].text == "Aside", "the name typed")
        z.click_window(z.button("確定", parent=dialog))
        poll(lambda: z.dialog() is None, "the dialog to close")
        edited = settings_bytes(settings_file_text(40, 30, 249, 333,
                                                   {2: {"edt_TimerName0": "Aside"}}))
        self.assertEqual(z.settings_bytes(), edited)
        z.click_window(z.button("ー"))
        poll(lambda: z.main().iconic, "the board to be minimised")

        # The same folder by another path.
        later = start_wine(dos_path_in_capitals(z.exe), z.dir)
        self.assertEqual(wait_ended(later), 0)
        poll(lambda: not z.main().iconic, "the board to be restored")
        poll(lambda: active_window() == z.x_window, "the board to be active")
        state = z.read()
        self.assertEqual([w.hwnd for w in state.top_levels(FORM_CLASS, MAIN_TITLE)],
                         [first.hwnd])
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.settings_bytes(), edited)

        # A copy in another folder runs beside it, and saves its own file.
        other = WineZelkit(self.probe, settings=settings_file_text(400, 600, 249, 333))
        self.addCleanup(other.__exit__, None, None, None)
        ProgramCopy.start(other, wait=False)  # (WineZelkit's own start waits for no board)
        beside = poll(lambda: [w for w in z.read().top_levels(FORM_CLASS, MAIN_TITLE)
                               if w.hwnd != first.hwnd], "the other folder's board")[0]
        other.click_window([w for w in z.read().children(beside, "Button")
                            if w.text == "×"][0])
        self.assertEqual(wait_ended(other.process), 0)
        self.assertEqual(other.settings_bytes(),
                         settings_bytes(settings_file_text(400, 600, 249, 333)))

        # A running copy that does not answer: the later start says so, and ends.
        # (Wine's loader runs the program in the process that the harness started.)
        with open(f"/proc/{z.process.pid}/cmdline", "rb") as cmdline:
            self.assertIn(z.exe, cmdline.read().decode())
        os.kill(z.process.pid, signal.SIGSTOP)
        try:
            later = start_wine(os.path.join(z.dir, "Zelkit.exe"), z.dir)
            box, text = z.wait_message_box()
            self.assertEqual(text, NO_ANSWER)
            self.assertNotEqual(box.pid, first.pid)
            z.press_ok_on(box)
            self.assertEqual(wait_ended(later), 0)
        finally:
            os.kill(z.process.pid, signal.SIGCONT)

        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(), edited)


class ClosingCopyTest(WineTestCase):
    def test_a_start_while_the_copy_closes_is_not_answered_by_it_and_runs_once_it_has_gone(self):
        z = self.launch()
        os.mkdir(z.settings_path)  # a folder where the file should be: every save fails
        z.click_window(z.button("×"))
        report, text = z.wait_message_box()  # the failed save's report, in a loop of its own
        self.assertNotEqual(text, NO_ANSWER)

        # Nobody answers for a copy that is going: the later start says so after its wait
        # (it does not end as if the board had come forward).
        later = start_wine(z.exe, z.dir)
        try:
            outcome = poll(lambda: ("ended", later.poll()) if later.poll() is not None else
                           [("box", t) for b, t in z.message_boxes() if b.pid != report.pid],
                           "the later start to end or say something")
            self.assertEqual(outcome, [("box", NO_ANSWER)])
        finally:
            later.kill()
            later.wait()

        # A closing copy that pumps no messages for a while, then ends: the start that waits
        # meanwhile takes the folder once it is free.
        os.kill(z.process.pid, signal.SIGSTOP)
        try:
            later = start_wine(z.exe, z.dir)
            self.addCleanup(lambda: later.poll() is None and later.kill())
            time.sleep(1)
            self.assertIsNone(later.poll())
        finally:
            os.kill(z.process.pid, signal.SIGCONT)
        z.press_ok_on(report)
        z.wait_exit()
        os.rmdir(z.settings_path)
        board = poll(lambda: z.read().top_levels(FORM_CLASS, MAIN_TITLE), "the later start's board")
        self.assertNotEqual(board[0].pid, report.pid)
        self.assertEqual(z.message_boxes(), [])
        z.click_window(z.button("×"))
        self.assertEqual(wait_ended(later), 0)
        self.assertTrue(os.path.isfile(z.settings_path))


class SessionEndTest(WineTestCase):
    def test_the_end_of_the_session_saves_as_a_close_does(self):
        z = self.launch()
        main = z.main()
        self.assertFalse(os.path.exists(z.settings_path))
        # As Windows does at log-off: each program's windows are asked, then told the session
        # ends, then what still runs is ended.
        subprocess.run(["wine", "wineboot", "--end-session", "--force", "--kill"],
                       capture_output=True, timeout=DEADLINE)
        z.wait_exit()
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(main.rect[1], main.rect[0], 249, 333)))


if __name__ == "__main__":
    unittest.main()
