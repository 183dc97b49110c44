"""Sounds of the real program when its sound server goes away, on a PulseAudio daemon of the
test's own (sound_server.py) that is killed as a crash would end it and started again on the
same socket. Killed while sounds play (the mixed stream and a long file's own pipeline) or
between alerts, the next expiry after it is back is heard; an expiry while no server answers,
or with no server at all, is reported on the slot's sound report and on the dialog's preview,
and a slot whose sound is off reports nothing."""

import os
import time
import unittest

from harness import (
    SAMPLE_RATE,
    SILENT_RMS,
    Zelkit,
    make_tone,
    panel_spot,
    poll,
    settings_file_text,
    tone_amplitude,
)
from sound_server import SoundServer
from test_dialog import PLAY_BUTTON, open_settings
from test_sounds import close_nested_boxes, seconds, sounding_slot

SHORT_PITCH = 880.0  # a short tone: decoded into memory, played through the mixed stream
LONG_PITCH = 440.0  # a thirty-second tone: played through a pipeline of its own


class Listener:
    """Finds where tones begin in a recording, scanning each stretch of it once."""

    def __init__(self, recorder):
        self.recorder = recorder
        self.scanned = {}

    def onset(self, pitch, start=0, window=SAMPLE_RATE // 20):
        """Where a tone of `pitch` is first heard at or after sample `start`, or None."""
        s = self.recorder.samples()
        at = max(start, self.scanned.get((pitch, start), start))
        while at + window <= len(s):
            if tone_amplitude(s, at, at + window, pitch) > 0.03:
                return at
            at += window // 2
        self.scanned[(pitch, start)] = at
        return None

    def wait_onset(self, pitch, start=0, what="the tone"):
        found = []

        def heard():
            at = self.onset(pitch, start)
            found.append(at)
            return at is not None  # sample 0 is a place too

        poll(heard, what, timeout=20, interval=0.3)
        return found[-1]


class SoundServerTest(unittest.TestCase):
    def setUp(self):
        self.server = SoundServer()
        self.addCleanup(self.server.__exit__, None, None, None)

    def launch(self, slots, env):
        """The program with these slots and its sound going where `env` says; its mp3 folder
        holds short.mp3, and long.mp3 when a slot plays it."""
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, slots), env=env)
        self.addCleanup(z.__exit__, None, None, None)
        make_tone(os.path.join(z.dir, "mp3", "short.mp3"), SHORT_PITCH, 0.6)
        if any(s.get("ch_Sound0") and s.get("s_cb_Sound0") == "long.mp3" for s in slots.values()):
            make_tone(os.path.join(z.dir, "mp3", "long.mp3"), LONG_PITCH, 30)
        z.start()
        z.park_pointer()
        return z

    def listen(self, quiet=True):
        """A recording of the private server's sink that has run for half a second, silent
        unless the program may be playing already (`quiet` false)."""
        recorder = self.server.recorder()
        self.addCleanup(recorder.stop)
        recorder.wait_for(seconds(0.5))
        if quiet:
            self.assertLess(recorder.loudest(0), SILENT_RMS)
        return Listener(recorder)

    def start_slots(self, z, *slots):
        for n in slots:
            z.click(*panel_spot(n))
        z.park_pointer()

    def restart_server(self, down_for):
        self.server.kill()
        time.sleep(down_for)
        self.server.start()
        return self.listen(quiet=False)

    def test_killed_while_sounds_play_the_next_expiries_are_heard(self):
        self.server.start()
        z = self.launch({1: sounding_slot("short.mp3", period=2, repeat=True),
                         2: sounding_slot("long.mp3", period=3, repeat=True)},
                        self.server.client_env())
        listener = self.listen()
        self.start_slots(z, 1, 2)
        # The long tone plays on from slot 2's first expiry; slot 1's comes every 2 s.
        listener.wait_onset(LONG_PITCH, what="slot 2's long sound")
        listener.wait_onset(SHORT_PITCH, what="slot 1's short sound")
        listener = self.restart_server(down_for=1.0)
        # Both kinds of output come back with the slots' next expiries. An expiry while the
        # server was down may have been reported meanwhile.
        listener.wait_onset(LONG_PITCH, what="slot 2's long sound after the restart")
        listener.wait_onset(SHORT_PITCH, what="slot 1's sound after the restart")
        z.check_running()
        close_nested_boxes(z)

    def test_killed_between_alerts_the_next_expiry_is_heard_without_a_report(self):
        self.server.start()
        z = self.launch({1: sounding_slot("short.mp3", period=4, repeat=True)},
                        self.server.client_env())
        listener = self.listen()
        self.start_slots(z, 1)
        first = listener.wait_onset(SHORT_PITCH, what="the first expiry's sound")
        # Once it has played out, the server goes and comes back well before the next expiry.
        recorder = listener.recorder
        poll(lambda: recorder.count() > first + seconds(0.9)
             and recorder.loudest(first + seconds(0.7)) < SILENT_RMS, "the sound to end")
        listener = self.restart_server(down_for=0.5)
        listener.wait_onset(SHORT_PITCH, what="the next expiry's sound")
        self.assertEqual(z.message_boxes(), [])

    def test_an_expiry_while_no_server_answers_is_reported_and_the_next_one_is_heard(self):
        self.server.start()
        z = self.launch({1: sounding_slot("short.mp3", period=2, repeat=True)},
                        self.server.client_env())
        listener = self.listen()
        self.start_slots(z, 1)
        listener.wait_onset(SHORT_PITCH, what="the first expiry's sound")
        self.server.kill()
        box = z.wait_message_box()
        text = box.text
        self.assertTrue(text.endswith("."), text)
        self.assertGreater(len(text), 1)
        # The report stands open while the slot counts on; with the server back, the next
        # expiry sounds.
        self.server.start()
        listener = self.listen(quiet=False)
        listener.wait_onset(SHORT_PITCH, what="an expiry's sound with the server back")
        self.assertEqual(len(z.message_boxes()), 1)
        close_nested_boxes(z)

    def test_with_no_sound_server_an_alarm_and_the_preview_say_so_and_a_silent_slot_does_not(self):
        # An address where no server ever was (the private one is never started).
        z = self.launch({1: sounding_slot("short.mp3", period=1),
                         2: {"cb_Sec0": 2, "ch_Sound0": 0, "s_cb_Sound0": "long.mp3"}},
                        self.server.client_env())
        idle = z.pixel(*panel_spot(2))
        # Slot 2's sound is off: its expiry reports nothing.
        self.start_slots(z, 2)
        poll(lambda: z.pixel(*panel_spot(2)) != idle, "slot 2 to run")
        poll(lambda: z.pixel(*panel_spot(2)) == idle, "slot 2 to expire")
        time.sleep(0.5)
        self.assertEqual(z.message_boxes(), [])
        # Slot 1's expiry says why it cannot be heard.
        self.start_slots(z, 1)
        box = z.wait_message_box()
        expiry_text = box.text
        self.assertTrue(expiry_text.endswith("."), expiry_text)
        box.press_ok()
        # So does the preview of a sound in the dialog.
        dialog = open_settings(z, 1)
        dialog.click(*PLAY_BUTTON)  # enabled: slot 1's sound is on
        box = z.wait_message_box()
        self.assertEqual(box.text, expiry_text)
        box.press_ok()
        z.check_running()


if __name__ == "__main__":
    unittest.main()
