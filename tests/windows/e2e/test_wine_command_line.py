"""Zelkit.exe's command line under Wine: --toggle N acts on the copy that runs for the same
settings file, from another folder, and ends with 0; a bad number is refused in a message box
with status 2 and changes nothing. A renamed copy in the same folder has a settings file of its
own: it runs beside the original, and each start of either name goes to its own copy."""

import os
import shutil
import tempfile

from test_wine_lifetime import start_wine, wait_ended
from test_wine_main_window import WineTestCase
from wine_harness import (
    FORM_CLASS,
    MAIN_TITLE,
    PANEL_CLASS,
    RUNNING_COLOR,
    Screenshot,
    poll,
    settings_bytes,
    settings_file_text,
)

USAGE = "使い方: Zelkit.exe [--toggle N | --start N | --stop N]"
SLOTS = {n: {"cb_Min0": 10} for n in range(1, 4)}


class CommandLineTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.elsewhere = tempfile.mkdtemp(prefix="zelkit-cwd-")
        self.addCleanup(shutil.rmtree, self.elsewhere, True)

    def boards(self, z):
        return z.read().top_levels(FORM_CLASS, MAIN_TITLE)

    def running(self, z, board):
        """The slots of one board whose panels show the running colour."""
        state = z.read()
        panels = sorted(state.children(board, PANEL_CLASS), key=lambda p: (p.rect[1], p.rect[0]))
        shot = Screenshot()
        return {n for n, p in enumerate(panels, 1)
                if shot.pixel(p.rect[2] - 6, p.rect[3] - 6) == RUNNING_COLOR}

    def test_toggle_acts_on_the_running_copy_and_a_bad_number_is_refused_in_a_box(self):
        z = self.launch(settings_file_text(40, 30, 249, 333, SLOTS))
        z.park_pointer()
        board = z.main()
        for wanted in ({3}, set()):
            self.assertEqual(wait_ended(start_wine(z.exe, self.elsewhere, "--toggle", "3")), 0)
            poll(lambda: self.running(z, board) == wanted, f"slot 3 {wanted or 'stopped'}")
        self.assertEqual(wait_ended(start_wine(z.exe, self.elsewhere, "--start", "1")), 0)
        poll(lambda: self.running(z, board) == {1}, "slot 1 to run")

        bad = start_wine(z.exe, self.elsewhere, "--toggle", "12")
        box, text = z.wait_message_box()
        self.assertIn("タイマー番号は1から9で指定してください: 12", text)
        self.assertIn(USAGE, text)
        self.assertNotEqual(box.pid, board.pid)
        z.press_ok_on(box)
        self.assertEqual(wait_ended(bad), 2)
        # The running copy is untouched: the same one board, the same slots, no file written.
        self.assertEqual([b.hwnd for b in self.boards(z)], [board.hwnd])
        self.assertEqual(self.running(z, board), {1})
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(40, 30, 249, 333, SLOTS)))
        z.check_running()

    def test_a_renamed_copy_runs_beside_the_original_and_each_start_finds_its_own(self):
        z = self.launch(settings_file_text(40, 30, 249, 333, SLOTS))
        z.park_pointer()
        original = z.main()
        renamed = os.path.join(z.dir, "Zelkit2.exe")
        shutil.copy2(z.exe, renamed)
        with open(os.path.join(z.dir, "Zelkit2_ユーザー設定.ini"), "wb") as f:
            f.write(settings_bytes(settings_file_text(400, 600, 249, 333, SLOTS)))
        second = start_wine(renamed, z.dir)
        self.addCleanup(lambda: second.poll() is None and second.kill())
        beside = poll(lambda: [b for b in self.boards(z) if b.hwnd != original.hwnd],
                      "the renamed copy's board")[0]
        for exe, own, slot in ((z.exe, original, 2), (renamed, beside, 3)):
            with self.subTest(os.path.basename(exe)):
                self.assertEqual(wait_ended(start_wine(exe, self.elsewhere)), 0)
                toggle = start_wine(exe, self.elsewhere, "--toggle", str(slot))
                self.assertEqual(wait_ended(toggle), 0)
                poll(lambda: self.running(z, own) == {slot}, f"slot {slot} of its own board")
        self.assertEqual(self.running(z, original), {2})
        self.assertEqual(sorted(b.hwnd for b in self.boards(z)),
                         sorted([original.hwnd, beside.hwnd]))
        z.check_running()
        self.assertIsNone(second.poll())
