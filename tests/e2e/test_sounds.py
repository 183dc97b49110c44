"""Sounds of the real program, heard on the sound server's null sink: a slot's sound at each
expiry, a sound that cannot be played, several slots at once, a sound file that is gone, and a
sound module cut short."""

import os
import tempfile
import unittest

from harness import (
    RUNNING_COLOR,
    SAMPLE_RATE,
    SILENT_RMS,
    Screenshot,
    SinkRecorder,
    Zelkit,
    make_tone,
    panel_origin,
    panel_spot,
    poll,
    settings_bytes,
    settings_file_text,
    tone_amplitude,
    window_geometry,
    xdotool,
)

SOUND_3_PITCH = 1318.5  # Sound-3.mp3: three short beeps of this pitch
SOUND_1_PITCH = 1568.0  # Sound-1.mp3: a chime


def seconds(n):
    return int(n * SAMPLE_RATE)


def sounding_slot(sound, period=2, repeat=False, **more):
    return dict({"cb_Sec0": period, "ch_Sound0": 1, "s_cb_Sound0": sound,
                 "ch_Repeat0": 1 if repeat else 0}, **more)


def time_box(n):
    px, py = panel_origin(n)
    return px + 8, py + 17, 74, 20


def media_libraries(z):
    """The sound module and GStreamer libraries that the running program has loaded."""
    with open(f"/proc/{z.process.pid}/maps") as maps:
        names = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
    return sorted(n for n in names if n == "zelkit-gst.so" or n.startswith("libgst"))


class SoundTest(unittest.TestCase):
    def launch(self, slots, files=None):
        """The program with these slots; `files` maps names to put into its mp3 folder to
        their bytes, or to a pitch for a three-second tone."""
        z = Zelkit(settings=settings_file_text(40, 30, 249, 333, slots))
        for name, content in (files or {}).items():
            path = os.path.join(z.dir, "mp3", name)
            if isinstance(content, bytes):
                with open(path, "wb") as f:
                    f.write(content)
            else:
                make_tone(path, content, 3)
        self.addCleanup(z.__exit__, None, None, None)
        z.start()
        z.park_pointer()
        return z

    def record(self):
        """A recording of the null sink that has already heard half a second of silence."""
        recorder = SinkRecorder()
        self.addCleanup(recorder.stop)
        recorder.wait_for(seconds(0.5))
        self.assertLess(recorder.loudest(0), SILENT_RMS)
        return recorder

    def start_slots(self, z, *slots):
        for n in slots:
            z.click(*panel_spot(n))
        z.park_pointer()

    def wait_sound(self, recorder, start):
        """Waits for a sound after sample `start`; returns where it begins."""
        return poll(lambda: recorder.first_sound(start), "a sound on the sink")

    def test_a_repeating_slot_sounds_at_each_expiry_and_not_before(self):
        z = self.launch({1: sounding_slot("Sound-3.mp3", repeat=True)})
        # The sound backend and its media libraries come with the first sound, not the start.
        self.assertEqual(media_libraries(z), [])
        recorder = self.record()
        clicked = recorder.count()
        self.start_slots(z, 1)
        z.wait_pixel(*panel_spot(1), RUNNING_COLOR, "slot 1 to run")
        first = self.wait_sound(recorder, clicked)
        self.assertIn("zelkit-gst.so", media_libraries(z))
        # Two ticks of one second each come before the expiry; timer events are never early.
        self.assertGreater(first - clicked, seconds(1.5))
        # It is the slot's own sound: the pitch of Sound-3.mp3, not that of the slot's default.
        s = recorder.wait_for(first + seconds(0.1))
        self.assertGreater(tone_amplitude(s, first, first + seconds(0.1), SOUND_3_PITCH),
                           4 * tone_amplitude(s, first, first + seconds(0.1), SOUND_1_PITCH))
        # The sound lasts 0.7 s; the next one comes with the next expiry, a period later.
        second = self.wait_sound(recorder, first + seconds(1.0))
        self.assertGreater(second - first, seconds(1.5))
        self.assertEqual(z.message_boxes(), [])

    def test_a_sound_that_cannot_be_played_is_reported_and_the_slot_repeats_on(self):
        # A hot key (F1) stops the slot while error reports stand in front of the window.
        slots = {1: sounding_slot("bad.mp3", repeat=True, cb_Key0=2)}
        z = self.launch(slots, files={"bad.mp3": b"only some text, no sound\n"})
        recorder = self.record()
        clicked = recorder.count()
        self.start_slots(z, 1)
        z.wait_pixel(*panel_spot(1), RUNNING_COLOR, "slot 1 to run")
        box = z.wait_message_box()
        self.assertTrue(box.text.endswith("."), box.text)
        self.assertGreater(red_pixels(z, box), 50, "the report shows the error icon")
        # The report is modal, yet the slot counts on in its running colour; while its report
        # is open, its next failures add no report of their own.
        at_expiry = z.region(*time_box(1))
        for _ in range(2):
            poll(lambda: z.region(*time_box(1)) != at_expiry, "slot 1 to count on")
            poll(lambda: z.region(*time_box(1)) == at_expiry, "slot 1's next expiry")
        poll(lambda: z.region(*time_box(1)) != at_expiry, "slot 1 to count on")
        self.assertEqual(len(z.message_boxes()), 1)
        self.assertEqual(z.pixel(*panel_spot(1)), RUNNING_COLOR)
        # Once it is closed, the next failure is reported again.
        box.press_ok()
        z.wait_message_box()
        self.assertEqual(z.pixel(*panel_spot(1)), RUNNING_COLOR)
        xdotool("key", "F1")
        poll(lambda: z.pixel(*panel_spot(1)) != RUNNING_COLOR, "slot 1 to stop")
        close_nested_boxes(z)
        self.assertLess(recorder.loudest(clicked), SILENT_RMS)

    def test_several_slots_sound_at_the_same_time(self):
        pitches = {1: 440.0, 2: 830.0, 3: 1480.0}
        z = self.launch({n: sounding_slot(f"tone-{n}.mp3") for n in pitches},
                        files={f"tone-{n}.mp3": pitch for n, pitch in pitches.items()})
        recorder = self.record()
        clicked = recorder.count()
        self.start_slots(z, *pitches)
        # The three-second tones overlap by more than two seconds however the clicks were
        # spaced; somewhere in that time all three must be on the sink together.
        window = seconds(0.25)

        def all_together():
            s = recorder.samples()
            for at in range(clicked + seconds(1.5), len(s) - window, window // 2):
                if all(tone_amplitude(s, at, at + window, p) > 0.03 for p in pitches.values()):
                    return at
            return None

        together = poll(all_together, "all three tones on the sink at once", interval=0.5)
        self.assertGreater(together, clicked + seconds(1.5))
        self.assertEqual(z.message_boxes(), [])

    def test_a_sound_file_changed_between_expiries_is_what_the_next_expiry_plays(self):
        # A repeating slot keeps its sound ready between expiries; the file may change on disk
        # meanwhile: the next expiry plays the new content, and a file that is gone is reported.
        low, high = 500.0, 1100.0
        tones = {}
        with tempfile.TemporaryDirectory() as folder:
            for pitch in (low, high):
                make_tone(os.path.join(folder, "tone.mp3"), pitch, 0.8)
                with open(os.path.join(folder, "tone.mp3"), "rb") as f:
                    tones[pitch] = f.read()
        z = self.launch({1: sounding_slot("alert.mp3", period=3, repeat=True)},
                        files={"alert.mp3": tones[low], "next.mp3": tones[high]})
        path = os.path.join(z.dir, "mp3", "alert.mp3")
        recorder = self.record()
        clicked = recorder.count()
        self.start_slots(z, 1)

        def pitch_at(start):
            s = recorder.wait_for(start + seconds(0.2))
            return {p: tone_amplitude(s, start, start + seconds(0.2), p) for p in (low, high)}

        first = self.wait_sound(recorder, clicked)
        heard = pitch_at(first)
        self.assertGreater(heard[low], 4 * heard[high])
        os.replace(os.path.join(z.dir, "mp3", "next.mp3"), path)
        second = self.wait_sound(recorder, first + seconds(1.5))
        heard = pitch_at(second)
        self.assertGreater(heard[high], 4 * heard[low])
        self.assertEqual(z.message_boxes(), [])
        os.remove(path)
        box = z.wait_message_box()
        self.assertTrue(box.text.endswith("."), box.text)
        # The report came with the expiry after the second, and nothing sounded with it.
        self.assertLess(recorder.loudest(second + seconds(1.5)), SILENT_RMS)
        close_nested_boxes(z)

    def test_a_missing_sound_file_switches_the_sound_off_without_a_word(self):
        slots = {1: sounding_slot("gone.mp3")}
        z = self.launch(slots)
        recorder = self.record()
        idle = z.pixel(*panel_spot(1))
        configured = z.region(*time_box(1))
        clicked = recorder.count()
        self.start_slots(z, 1)
        # Without repeat it stops at its expiry, showing 00:00:00 in the idle colour.
        poll(lambda: z.pixel(*panel_spot(1)) == idle and z.region(*time_box(1)) != configured,
             "slot 1 to expire")
        recorder.wait_for(recorder.count() + seconds(1.0))
        self.assertLess(recorder.loudest(clicked), SILENT_RMS)
        self.assertEqual(z.message_boxes(), [])
        # What the start-up switched off is saved at the exit.
        self.assertEqual(z.close(), 0)
        slots[1]["ch_Sound0"] = 0
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(40, 30, 249, 333, slots)))

    def test_a_sound_module_cut_short_is_reported_and_the_program_goes_on(self):
        # What an interrupted copy or update leaves: the module's first 4,096 bytes.
        z = self.launch({1: sounding_slot("Sound-3.mp3", repeat=True)})
        os.truncate(os.path.join(z.dir, "lib", "zelkit-gst.so"), 4096)
        recorder = self.record()
        clicked = recorder.count()
        self.start_slots(z, 1)
        box = z.wait_message_box()
        self.assertIn("lib/zelkit-gst.so: ", box.text)
        self.assertIn("途中で切れています", box.text)
        # Nothing of it was loaded; the slot counts on in its running colour.
        z.check_running()
        self.assertEqual(media_libraries(z), [])
        self.assertEqual(z.pixel(*panel_spot(1)), RUNNING_COLOR)
        self.assertLess(recorder.loudest(clicked), SILENT_RMS)
        close_nested_boxes(z)


def close_nested_boxes(z):
    """Presses OK on every open box, the newest first: each report opened inside the event loop
    of the one before, and only the newest takes input. A client numbers its windows upwards,
    so the newest box has the highest window id."""
    while boxes := z.message_boxes():
        max(boxes, key=lambda box: box.window).press_ok()


def red_pixels(z, box):
    """Pixels of a clear red in a message box: the error icon, which a plain message lacks."""
    g = window_geometry(box.window)
    region = Screenshot().region(g.x, g.y, g.width, g.height)
    return sum(1 for i in range(0, len(region), 3)
               if region[i] > 180 and region[i + 1] < 90 and region[i + 2] < 90)


if __name__ == "__main__":
    unittest.main()
