"""Zelkit.exe's settings under Wine: the settings dialog's OK on the panel and in the file, and
settings files passed between the Windows program and the Linux program."""

import os
import unittest

from test_wine_main_window import WineTestCase
from wine_harness import (
    linux_round_trip,
    poll,
    settings_bytes,
    settings_file_text,
    xdotool,
)

# Every kind of value a slot holds, Japanese names and hot keys included.
RICH_SLOTS = {
    1: {"cb_Hr0": 1, "cb_Min0": 2, "cb_Sec0": 3, "edt_TimerName0": "お茶", "ch_TextFlash0": 1,
        "cb_TextFlashColor0": "Lime"},
    2: {"cb_Sec0": 45, "ch_Sound0": 1, "s_cb_Sound0": "Sound-7.mp3", "cb_Key0": 4,
        "cb_KeyAdd0": 2, "ch_Repeat0": 1},
    3: {"cb_Min0": 30, "edt_TimerName0": "会議 A=1; [x]", "ch_Repeat0": 1, "ch_TextFlash0": 1,
        "cb_TextFlashColor0": "Fuchsia"},
    6: {"edt_TimerName0": "", "s_cb_Sound0": "Sound-2.mp3"},
    9: {"cb_Hr0": 23, "cb_Min0": 59, "cb_Sec0": 59, "edt_TimerName0": "長い名前のタイマー",
        "ch_Sound0": 1, "cb_Key0": 13, "cb_KeyAdd0": 3},
}


def time_text(slot):
    return "%02d:%02d:%02d" % (slot.get("cb_Hr0", 0), slot.get("cb_Min0", 0),
                               slot.get("cb_Sec0", 0))


def linux_program_present():
    folder = os.environ.get("ZELKIT_PROGRAM_DIR", "")
    return os.path.isfile(os.path.join(folder, "Zelkit"))


class SettingsDialogTest(WineTestCase):
    def test_ok_shows_the_name_time_and_sound_on_the_panel_and_saves_the_slot(self):
        before = settings_file_text(40, 30, 249, 333)
        z = self.launch(before)
        z.click_at(*z.panel_spot(5), button=3, shift=True)
        dialog = poll(z.dialog, "the settings dialog")
        state = z.read()
        edit = state.children(dialog, "Edit")[0]
        z.click_window(edit)
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", 60, "Tea")
        # Tab reaches the hours, then the minutes; Down picks the next entry.
        xdotool("key", "--clearmodifiers", "Tab", "Tab", "Down", "Down", "Down")
        combos = lambda: sorted(z.read().children(dialog, "ComboBox"),
                                key=lambda w: (w.rect[1], w.rect[0]))
        poll(lambda: edit_text(z, dialog) == "Tea", "the name to be typed")
        poll(lambda: combos()[1].selected == 3, "three minutes to be chosen")
        sound_box = z.button("サウンド", parent=dialog)
        z.click_window(sound_box)
        poll(lambda: z.button("サウンド", parent=dialog).checked == 1, "the sound box ticked")
        sound_list = [c for c in combos() if c.text.endswith(".mp3")][0]
        self.assertEqual(sound_list.text, "Sound-5.mp3")
        self.assertTrue(sound_list.enabled)
        # The open list takes Down and Return as a hand would pick the next sound.
        z.click_window(sound_list)
        xdotool("key", "--clearmodifiers", "Down", "Return")
        poll(lambda: z.read().by_hwnd[sound_list.hwnd].text == "Sound-6.mp3", "Sound-6 chosen")
        z.click_window(z.button("確定", parent=dialog))
        poll(lambda: z.dialog() is None, "the dialog to close")

        edited = {"cb_Min0": 3, "edt_TimerName0": "Tea", "ch_Sound0": 1,
                  "s_cb_Sound0": "Sound-6.mp3"}
        state = z.read()
        self.assertEqual(z.panel(5, state).text, "Tea")
        self.assertEqual(z.time_label(5, state).text, "00:03:00")
        self.assertEqual(z.indicators(5, state), ["音"])
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(40, 30, 249, 333, {5: edited})))
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(40, 30, 249, 333, {5: edited})))


def edit_text(z, dialog):
    return z.read().children(dialog, "Edit")[0].text


@unittest.skipUnless(linux_program_present(), "the Linux program is not built (scripts/build)")
class FilesBetweenTheProgramsTest(WineTestCase):
    def test_a_file_goes_from_linux_to_windows_and_back_unchanged(self):
        prepared = settings_bytes(settings_file_text(57, 23, 201, 298, RICH_SLOTS))
        from_linux = linux_round_trip(prepared)
        self.assertEqual(from_linux, prepared)

        z = self.launch(from_linux)
        state = z.read()
        main = z.main()
        self.assertEqual((main.rect[0], main.rect[1], main.width, main.height), (23, 57, 298, 201))
        for n in range(1, 10):
            slot = RICH_SLOTS.get(n, {})
            self.assertEqual(z.panel(n, state).text, slot.get("edt_TimerName0", f"タイマー{n}"))
            self.assertEqual(z.time_label(n, state).text, time_text(slot))
            marks = [mark for key, mark in (("ch_TextFlash0", "点滅"), ("ch_Sound0", "音"),
                                            ("ch_Repeat0", "繰返")) if slot.get(key)]
            self.assertEqual(z.indicators(n, state), marks, f"slot {n}")
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.close(), 0)
        from_windows = z.settings_bytes()
        self.assertEqual(from_windows, prepared)
        # And the Linux program reads what Windows wrote, every slot as it was.
        self.assertEqual(linux_round_trip(from_windows), prepared)

    def test_first_shutdown_files_differ_only_in_the_frame_each_system_draws(self):
        windows = self.launch()
        main = windows.main()
        self.assertEqual(windows.close(), 0)
        from_windows = windows.settings_bytes()
        from_linux = linux_round_trip(None)
        # The slots and the client size are the same bytes; the corner is the centred outer
        # corner, and Windows' frame (here Wine's metrics) is not the window manager's.
        system_lines = 5
        self.assertEqual(from_windows.split(b"\r\n")[system_lines:],
                         from_linux.split(b"\r\n")[system_lines:])
        self.assertEqual(from_windows,
                         settings_bytes(settings_file_text(main.rect[1], main.rect[0], 249, 333)))


if __name__ == "__main__":
    unittest.main()
