"""Zelkit.exe's sounds and hot keys under Wine: an expiry heard on the null sink, hot keys
typed while a Wine window has the focus, and the warnings about shared combinations."""

import os
import random
import subprocess
import unittest

from test_wine_main_window import WineTestCase
from wine_harness import (
    MAIN_TITLE,
    FORM_CLASS,
    RUNNING_COLOR,
    SAMPLE_RATE,
    SILENT_RMS,
    AUDIBLE_RMS,
    DEADLINE,
    Screenshot,
    SinkRecorder,
    WineZelkit,
    poll,
    run,
    settings_file_text,
    xdotool,
)

F1, F3 = 2, 4  # positions in the key list, as the settings file stores them
DUPLICATE_WARNING = "他のタイマーとキーの組み合わせが同じです。\n\r\n\r正常動作しません。\n\r"


def seconds(n):
    return int(n * SAMPLE_RATE)


def hot_key_slot(key, minutes=10):
    return {"cb_Min0": minutes, "cb_Key0": key}


class SoundTest(WineTestCase):
    def test_a_two_second_slot_is_silent_before_its_expiry_and_sounds_after_it(self):
        slot = {"cb_Sec0": 2, "ch_Sound0": 1, "s_cb_Sound0": "Sound-3.mp3"}
        z = self.launch(settings_file_text(40, 30, 249, 333, {1: slot}))
        z.park_pointer()
        # Wine's sound output loses samples with the default latency of the recorder.
        recorder = SinkRecorder(latency_msec=20)
        self.addCleanup(recorder.stop)
        recorder.wait_for(seconds(0.5))
        self.assertLess(recorder.loudest(0), SILENT_RMS)
        clicked = recorder.count()
        z.click_at(*z.panel_spot(1))
        z.park_pointer()
        poll(lambda: Screenshot().pixel(*z.panel_spot(1)) == RUNNING_COLOR, "slot 1 to run")
        first = poll(lambda: recorder.first_sound(clicked), "the sound of the expiry")
        # Two ticks of a second each come first; timer events are never early.
        self.assertGreater(first - clicked, seconds(1.5))
        self.assertLess(recorder.loudest(clicked, first - seconds(0.05)), SILENT_RMS)
        recorder.wait_for(first + seconds(0.3))
        self.assertGreater(recorder.loudest(first, first + seconds(0.3)), AUDIBLE_RMS)
        self.assertEqual(z.message_boxes(), [])


class SoundFailureTest(WineTestCase):
    def test_a_sound_that_does_not_play_is_reported_at_the_expiry_and_by_the_preview(self):
        slot = {"cb_Sec0": 2, "ch_Repeat0": 1, "ch_Sound0": 1, "s_cb_Sound0": "Bad.mp3"}
        z = WineZelkit(self.probe, settings=settings_file_text(40, 30, 249, 333, {1: slot}))
        self.addCleanup(z.__exit__, None, None, None)
        # Random bytes that MCI opens (under Wine it finds an MPEG stream in these; in others
        # it finds none and the open fails) and accepts the play of, and nothing is heard.
        with open(os.path.join(z.dir, "mp3", "Bad.mp3"), "wb") as f:
            f.write(random.Random(24).randbytes(5000))
        z.start()
        self.assertEqual(z.indicators(1), ["音", "繰返"])
        z.click_at(*z.panel_spot(1))
        z.park_pointer()
        box, expiry_report = z.wait_message_box()
        self.assertTrue(expiry_report)
        self.assertTrue(shows_an_icon(z, box))

        def stopped():
            # An expiry that comes first reports again, and the report holds the board.
            for waiting, _ in z.message_boxes():
                z.press_ok_on(waiting)
            z.click_window(z.time_label(1), button=3)
            z.park_pointer()
            return Screenshot().pixel(*z.panel_spot(1)) != RUNNING_COLOR and not z.message_boxes()
        poll(stopped, "slot 1 to stop", interval=0.3)

        z.click_at(*z.panel_spot(1), button=3, shift=True)
        dialog = z.wait_dialog()
        z.click_window(z.button("試聴", parent=dialog))
        box, preview_report = z.wait_message_box()
        self.assertEqual(preview_report, expiry_report)
        z.press_ok_on(box)
        z.click_window(z.button("キャンセル", parent=dialog))
        poll(lambda: z.dialog() is None, "the dialog to close")
        self.assertEqual(z.close(), 0)


def shows_an_icon(z, box):
    """Whether the message box shows its icon (the standard error report does)."""
    return any(w.visible and w.id != 0xFFFF for w in z.read().children(box, "Static"))


class WineFocusHolder:
    """Another Wine program's window that holds the keyboard focus: Wine's notepad."""

    def __init__(self, test):
        self.process = subprocess.Popen(["wine", "notepad"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        test.addCleanup(self.close)
        self.window = poll(self.find, "notepad's window")
        # Away from the board, which it would otherwise cover (Wine keeps the board out of the
        # topmost layer, see test_wine_main_window).
        xdotool("windowsize", "--sync", self.window, 300, 200)
        xdotool("windowmove", "--sync", self.window, 600, 450)

    def find(self):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Notepad"],
                              capture_output=True, text=True, timeout=DEADLINE)
        ids = [int(w) for w in done.stdout.split()]
        return ids[0] if ids else None

    def take_focus(self):
        xdotool("windowactivate", self.window)
        poll(lambda: run("xdotool", "getactivewindow", check=False).strip() == str(self.window),
             "notepad to have the focus")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class HotKeyTest(WineTestCase):
    """A sentinel slot's key ends what is typed: the keys are handled in order, so once the
    sentinel has toggled every key typed before it has been handled too. Slot 9 on F3 unless a
    test says otherwise."""

    sentinel = (9, "F3")

    def running(self, z):
        shot = Screenshot()
        return {n for n in range(1, 10) if shot.pixel(*z.panel_spot(n)) == RUNNING_COLOR}

    def type_keys(self, z, *keys):
        slot, key = self.sentinel
        sentinel_was = slot in self.running(z)
        xdotool("key", *keys, key)
        poll(lambda: (slot in self.running(z)) != sentinel_was, "the sentinel slot to toggle")
        return self.running(z) - {slot}

    def test_f1_toggles_its_slot_while_a_wine_window_has_the_focus_and_ctrl_f1_does_not(self):
        z = self.launch(settings_file_text(40, 30, 249, 333,
                                           {1: hot_key_slot(F1), 9: hot_key_slot(F3)}))
        z.park_pointer()
        other = WineFocusHolder(self)
        other.take_focus()
        self.assertEqual(self.type_keys(z), set())
        self.assertEqual(self.type_keys(z, "F1"), {1})
        self.assertEqual(self.type_keys(z, "ctrl+F1"), {1})
        self.assertEqual(self.type_keys(z, "F1"), set())
        self.assertEqual(self.type_keys(z, "ctrl+F1", "shift+F1"), set())
        self.assertEqual(z.message_boxes(), [])

    def test_shared_combinations_are_warned_about_before_the_window_shows(self):
        self.sentinel = (7, "F3")
        slots = {2: hot_key_slot(F1), 5: hot_key_slot(F1), 7: hot_key_slot(F3)}
        z = self.launch(settings_file_text(40, 30, 249, 333, slots), wait=False)
        # One warning after each of the registrations of slots 2, 5 and 7.
        for k in range(3):
            box, text = z.wait_message_box()
            self.assertEqual(len(z.message_boxes()), 1)
            self.assertEqual(text, DUPLICATE_WARNING, f"warning {k + 1}")
            self.assertEqual(z.read().top_levels(FORM_CLASS, MAIN_TITLE), [])
            z.press_ok_on(box)
        z.wait_window()
        z.park_pointer()
        self.assertEqual(z.message_boxes(), [])
        # The first registration of F1 holds it.
        self.assertEqual(self.type_keys(z, "F1"), {2})
        self.assertEqual(self.type_keys(z, "F1"), set())


if __name__ == "__main__":
    unittest.main()
