"""The settings dialog of the real program under Xvfb and openbox: opened by Shift + right
click over the main window, a confirmed edit on the panel and in the settings file, the
preview through the null sink, and slots that keep counting while it is open."""

import re
import subprocess
import time
import unittest

from harness import (
    AUDIBLE_RMS,
    SAMPLE_RATE,
    SinkRecorder,
    caption_box,
    time_box,
    Zelkit,
    dark_pixels,
    panel_origin,
    panel_spot,
    poll,
    require_desktop,
    search_windows,
    settings_bytes,
    settings_file_text,
    window_geometry,
    window_state,
    xdotool,
)

DIALOG_TITLE = "[設定] "
DIALOG_CLIENT = (272, 528)

# Designed places in the dialog's client area (middle of each control).
NAME_EDIT = (70 + 76, 46 + 13)
SOUND_BOX = (70 + 8, 232 + 8)
PLAY_BUTTON = (229 + 18, 254 + 14)
OK_BUTTON = (200 + 32, 478 + 20)

SILENCE = 0.002  # RMS (full scale = 1) that counts as nothing playing


class Dialog:
    """The settings dialog window of one running program."""

    def __init__(self, zelkit):
        self.z = zelkit
        self.window = poll(lambda: self.find(), "the settings dialog to appear")

    def find(self):
        ids = search_windows("^" + re.escape(DIALOG_TITLE) + "$", self.z.process.pid)
        return ids[0] if ids else None

    def geometry(self):
        return window_geometry(self.window)

    def click(self, x, y):
        g = self.geometry()
        xdotool("mousemove", "--sync", g.x + x, g.y + y)
        xdotool("click", 1)

    def key(self, *keys):
        xdotool("key", "--clearmodifiers", *keys)

    def wait_closed(self):
        poll(lambda: not self.find(), "the settings dialog to close")


def open_settings(z, n):
    z.click(*panel_spot(n), button=3, shift=True)
    return Dialog(z)


class Clipboard:
    """The clipboard held by another X client (xclip, in the foreground) with `text` in it, for
    as long as the context lasts."""

    def __init__(self, text):
        require_desktop()
        self.process = subprocess.Popen(
            ["xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.process.stdin.write(text.encode())
        self.process.stdin.close()
        poll(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                    capture_output=True, timeout=10).stdout == text.encode(),
             "the clipboard to hold the text")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        return False


class SettingsDialogTest(unittest.TestCase):
    def test_shift_right_click_opens_the_dialog_centred_over_the_main_window(self):
        text = settings_file_text(300, 340, 249, 333)
        with Zelkit(settings=text) as z:
            main = z.geometry()
            dialog = open_settings(z, 5)
            g = dialog.geometry()
            self.assertEqual((g.width, g.height), DIALOG_CLIENT)
            # Then moved into the desktop, whose corner is the root window's (0, 0) whatever
            # panels reserve.
            left = max(0, main.outer_left + int((main.outer_width - g.outer_width) / 2))
            top = max(0, main.outer_top + int((main.outer_height - g.outer_height) / 2))
            self.assertEqual((g.outer_left, g.outer_top), (left, top))
            # The dialog is above everything; the main window steps down while it is open.
            self.assertIn("_NET_WM_STATE_ABOVE", window_state(dialog.window))
            self.assertIn("_NET_WM_STATE_MODAL", window_state(dialog.window))
            self.assertNotIn("_NET_WM_STATE_ABOVE", window_state(z.window))
            # Enter and Esc do not close it; its close box does, storing nothing.
            dialog.key("Return", "Escape")
            time.sleep(0.3)
            self.assertIsNotNone(dialog.find())
            xdotool("windowactivate", "--sync", dialog.window)
            xdotool("key", "--clearmodifiers", "alt+F4")
            dialog.wait_closed()
            poll(lambda: "_NET_WM_STATE_ABOVE" in window_state(z.window), "topmost again")
            self.assertEqual(z.settings_bytes(), settings_bytes(text))

    def test_a_confirmed_name_and_time_show_on_the_panel_and_in_the_file(self):
        # Slot 6 already holds what slot 5 gets, so the two panels must look alike after.
        edited = {"cb_Min0": 3, "edt_TimerName0": "Tea"}
        before = settings_file_text(40, 30, 249, 333, {6: edited})
        with Zelkit(settings=before) as z:
            dialog = open_settings(z, 5)
            dialog.click(*NAME_EDIT)
            dialog.key("ctrl+a")
            xdotool("type", "--delay", 40, "Tea")
            # Tab reaches the hours, then the minutes; Down picks the next entry.
            dialog.key("Tab", "Tab", "Down", "Down", "Down")
            dialog.click(*OK_BUTTON)
            dialog.wait_closed()
            z.park_pointer()
            poll(lambda: z.region(*time_box(5)) == z.region(*time_box(6)), "the new time")
            shot = z.shot()
            self.assertEqual(z.region(*caption_box(5), shot=shot),
                             z.region(*caption_box(6), shot=shot))
            self.assertEqual(z.settings_bytes(),
                             settings_bytes(settings_file_text(40, 30, 249, 333,
                                                               {5: edited, 6: edited})))
            poll(lambda: "_NET_WM_STATE_ABOVE" in window_state(z.window), "topmost again")

    def test_a_pasted_name_of_several_lines_keeps_its_first_line(self):
        # Slot 6 already holds the first line, so the two panels must look alike after.
        before = settings_file_text(40, 30, 249, 333, {6: {"edt_TimerName0": "Tea"}})
        with Clipboard("Tea\r\n[Data6]\ncb_Hr0=99"), Zelkit(settings=before) as z:
            dialog = open_settings(z, 5)
            dialog.click(*NAME_EDIT)
            dialog.key("ctrl+a", "ctrl+v")
            dialog.click(*OK_BUTTON)
            dialog.wait_closed()
            z.park_pointer()
            poll(lambda: z.region(*caption_box(5)) == z.region(*caption_box(6)), "the new name")
            after = {5: {"edt_TimerName0": "Tea"}, 6: {"edt_TimerName0": "Tea"}}
            self.assertEqual(z.settings_bytes(),
                             settings_bytes(settings_file_text(40, 30, 249, 333, after)))
            self.assertEqual(z.message_boxes(), [])

    def test_the_preview_sounds_through_the_sound_server(self):
        with Zelkit() as z:
            dialog = open_settings(z, 2)
            with SinkRecorder() as recorder:
                quiet_until = len(recorder.wait_for(SAMPLE_RATE // 2))
                self.assertLess(recorder.loudest(0), SILENCE)
                dialog.click(*SOUND_BOX)  # ticking it enables the preview button
                dialog.click(*PLAY_BUTTON)
                poll(lambda: recorder.loudest(quiet_until) > AUDIBLE_RMS, "the preview to sound")
            self.assertEqual(z.message_boxes(), [])

    def test_a_running_slot_keeps_counting_while_the_dialog_is_open(self):
        slots = {1: {"cb_Sec0": 40}}
        with Zelkit(settings=settings_file_text(40, 30, 249, 333, slots)) as z:
            z.click(*panel_spot(1))
            z.park_pointer()
            dialog = open_settings(z, 9)
            # Out of the way of the panels it covers.
            xdotool("windowmove", "--sync", dialog.window, 600, 100)
            first = z.region(*time_box(1))
            self.assertGreater(dark_pixels(first), 0)
            # The time text changes every second although the dialog is modal.
            second = poll(lambda: (lambda r: r if r != first else None)(z.region(*time_box(1))),
                          "slot 1 to count on")
            poll(lambda: z.region(*time_box(1)) not in (first, second), "another second")
            self.assertIsNotNone(dialog.find())


if __name__ == "__main__":
    unittest.main()
