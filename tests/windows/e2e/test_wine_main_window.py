"""The main window of Zelkit.exe under Wine: the first start, the panels' mouse commands,
compact mode and moving, and the settings file it leaves behind."""

import re
import unittest

from wine_harness import (
    MAIN_TITLE,
    RUNNING_COLOR,
    WS_CAPTION,
    WS_EX_TOPMOST,
    Probe,
    WineSession,
    WineZelkit,
    poll,
    pointer_to,
    run,
    settings_bytes,
    settings_file_text,
    work_area,
    xdotool,
)

HELP_TEXTS = ["※アプリの幅や高さは変更可能",
              "※隙間(クリーム色部分)をWクリックでコンパクト表示",
              "※隙間をドラッグにて移動可能"]
NO_TIME_MESSAGE = "時間が未設定です。\n\rShift+右クリックして設定してください。"
CREAM = (255, 251, 240)
# A cream gap in client coordinates: right of the third column of panels, below the buttons.
GAP = (310, 100)


def region(shot, rect):
    left, top, right, bottom = rect
    return shot.region(left, top, right - left, bottom - top)


def glyph_columns(shot, rect, limit=450):
    """The columns of a rectangle as tuples of dark/light pixels: what the text looks like."""
    left, top, right, bottom = rect
    return [tuple(sum(shot.pixel(x, y)) < limit for y in range(top, bottom))
            for x in range(left, right)]


class WineTestCase(unittest.TestCase):
    def setUp(self):
        session = WineSession()
        self.addCleanup(session.close)
        self.probe = Probe()
        self.addCleanup(self.probe.close)

    def launch(self, settings=None, wait=True, mp3=True):
        z = WineZelkit(self.probe, settings=settings, mp3=mp3)
        self.addCleanup(z.__exit__, None, None, None)
        z.start(wait=wait)
        return z


class FirstStartTest(WineTestCase):
    def test_first_start_is_centred_and_drawn_with_japanese_glyphs(self):
        z = self.launch()
        main = z.main()
        self.assertEqual(main.text, MAIN_TITLE)
        self.assertEqual((main.width, main.height), (333, 249))
        # The system's frame around the designed client, its outer size centred in the work
        # area (fractions toward negative infinity).
        _, _, work_w, work_h = work_area()
        outer_w, outer_h = main.rect[2] - main.rect[0], main.rect[3] - main.rect[1]
        self.assertEqual(main.rect[:2], [(work_w - outer_w) // 2, (work_h - outer_h) // 2])
        self.assertTrue(main.style & WS_CAPTION)
        # The window carries the program's icon (not Wine's stand-in for a program without
        # one), which Wine hands on to the window manager: the cream plate with the running
        # panel's turquoise.
        icon = run("xprop", "-id", str(z.x_window), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
        argb = {int(v) for v in re.findall(r"\d+", icon.split("=", 1)[1])}
        self.assertLessEqual({0xFFFFFBF0, 0xFF5FD3D3}, argb)
        state = z.read()
        self.assertEqual([p.text for p in z.panels(state)], [f"タイマー{n}" for n in range(1, 10)])
        self.assertEqual([z.time_label(n, state).text for n in range(1, 10)], ["00:00:00"] * 9)
        self.assertEqual([z.indicators(n, state) for n in range(1, 10)], [[]] * 9)
        help_labels = [w for w in z.labels(state) if w.text.startswith("※")]
        self.assertEqual([w.text for w in help_labels], HELP_TEXTS)
        # Each label is as wide as its text at least (test_wine_japanese_text: and no wider).
        for label, designed in zip(help_labels, (184, 308, 182)):
            self.assertGreaterEqual(label.rect[2] - label.rect[0], designed, label.text)

        z.park_pointer()
        shot = z.shot()
        # Real glyphs, not the empty boxes of a missing face: the same characters look the
        # same, different ones differ. "※隙間" opens two help texts; "アプ" and "隙間" stand
        # at the same place in two of them.
        label3, label1, label2 = help_labels
        prefix = lambda label: (label.rect[0], label.rect[1], label.rect[0] + 42, label.rect[3])
        second_third = lambda label: (label.rect[0] + 14, label.rect[1], label.rect[0] + 42,
                                      label.rect[3])
        self.assertEqual(glyph_columns(shot, prefix(label1)), glyph_columns(shot, prefix(label2)))
        self.assertNotEqual(glyph_columns(shot, second_third(label3)),
                            glyph_columns(shot, second_third(label2)))
        # Many distinct columns: strokes of glyphs, not a row of identical boxes.
        columns = glyph_columns(shot, label1.rect)
        self.assertGreater(sum(any(c) for c in columns), 150)
        self.assertGreater(len(set(columns)), 60)
        # The panel captions: "タイマー1" and "タイマー2" share their first four characters.
        caption = lambda n, width: (z.panel(n, state).rect[0] + 8, z.panel(n, state).rect[1],
                                    z.panel(n, state).rect[0] + 8 + width,
                                    z.panel(n, state).rect[1] + 13)
        self.assertEqual(glyph_columns(shot, caption(1, 40)), glyph_columns(shot, caption(2, 40)))
        self.assertGreater(len(set(glyph_columns(shot, caption(1, 40)))), 15)
        self.assertEqual(shot.pixel(main.client[0] + GAP[0], main.client[1] + GAP[1]), CREAM)

        top, left = main.rect[1], main.rect[0]
        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(top, left, 249, 333)))


class MouseCommandsTest(WineTestCase):
    def test_left_release_starts_right_release_stops_and_shift_right_opens_the_dialog(self):
        z = self.launch(settings_file_text(40, 30, 249, 333, {5: {"cb_Min0": 10}}))
        spot = z.panel_spot(5)
        idle = z.pixel_at(*spot)
        self.assertTrue(all(c >= 200 for c in idle), idle)
        z.click_at(*spot)
        z.park_pointer()
        poll(lambda: z.pixel_at(*spot) == RUNNING_COLOR, "slot 5 to run")
        self.assertEqual(z.pixel_at(*z.panel_spot(4)), idle)
        poll(lambda: z.time_label(5).text.startswith("00:09:5"), "slot 5 to count")
        # On the time text, as on the panel.
        z.click_window(z.time_label(5), button=3)
        z.park_pointer()
        poll(lambda: z.pixel_at(*spot) == idle, "slot 5 to stop")
        self.assertEqual(z.time_label(5).text, "00:10:00")
        self.assertEqual(z.message_boxes(), [])

        # A slot without a time asks for one and does not start.
        z.click_at(*z.panel_spot(1))
        box, text = z.wait_message_box()
        self.assertEqual(text, NO_TIME_MESSAGE)
        z.press_ok_on(box)
        z.park_pointer()
        self.assertEqual(z.pixel_at(*z.panel_spot(1)), idle)

        # Shift with the right button opens the slot's settings, over a main window that has
        # left the topmost layer.
        z.click_at(*z.panel_spot(3), button=3, shift=True)
        dialog = poll(z.dialog, "the settings dialog")
        self.assertTrue(dialog.exstyle & WS_EX_TOPMOST)
        self.assertEqual([w.text for w in z.read().children(dialog, "Edit")], ["タイマー3"])
        z.click_window(z.button("キャンセル", parent=dialog))
        poll(lambda: z.dialog() is None, "the dialog to close")
        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(40, 30, 249, 333,
                                                           {5: {"cb_Min0": 10}})))


    def test_a_release_acts_on_the_panel_that_was_pressed(self):
        z = self.launch(settings_file_text(40, 30, 249, 333,
                                           {1: {"cb_Min0": 10}, 2: {"cb_Min0": 10}}))
        idle = z.pixel_at(*z.panel_spot(2))
        colours = lambda: (z.pixel_at(*z.panel_spot(1)), z.pixel_at(*z.panel_spot(2)))
        # Pressed on slot 1's panel, let go over slot 2's: slot 1 starts.
        press_and_release_over(z.panel_spot(1), z.panel_spot(2), button=1)
        z.park_pointer()
        started = poll(lambda: (lambda c: c if RUNNING_COLOR in c else None)(colours()),
                       "a slot to run")
        self.assertEqual(started, (RUNNING_COLOR, idle))
        # The right button pressed on slot 1's time text, let go over slot 2's panel: slot 1
        # stops.
        press_and_release_over(z.time_label(1).centre(), z.panel_spot(2), button=3)
        z.park_pointer()
        poll(lambda: colours() == (idle, idle), "slot 1 to stop")
        self.assertEqual(z.message_boxes(), [])
        self.assertEqual(z.close(), 0)


def press_and_release_over(pressed, released, button):
    pointer_to(*pressed)
    xdotool("mousedown", button)
    try:
        pointer_to(*released)
    finally:
        xdotool("mouseup", button)


class ScreenReaderTest(WineTestCase):
    """What a screen reader reads through Active Accessibility, asked from another process as a
    screen reader asks (the probe's AccessibleObjectFromWindow)."""

    ROLE_SYSTEM_GROUPING = 20

    def test_panels_are_named_groups_that_tell_time_and_state_and_buttons_say_what_they_do(self):
        z = self.launch(settings_file_text(40, 30, 249, 333, {5: {"cb_Min0": 10}}))
        read = self.probe.accessible
        self.assertEqual(read(z.panel(5)), {"name": "タイマー5", "description": "00:10:00、停止中",
                                            "role": self.ROLE_SYSTEM_GROUPING})
        self.assertEqual(read(z.panel(1))["name"], "タイマー1")
        self.assertEqual(read(z.button("×"))["name"], "閉じる")
        self.assertEqual(read(z.button("ー"))["name"], "最小化")

        # A running slot tells its time as it counts down, and that it runs.
        z.click_at(*z.panel_spot(5))
        z.park_pointer()
        running = lambda: (lambda d: d if d.endswith("、実行中") else None)(
            read(z.panel(5))["description"])
        first = poll(running, "slot 5 to run")
        self.assertRegex(first, r"^00:(10:00|09:[0-5]\d)、実行中$")
        later = poll(lambda: (lambda d: d if d and d != first else None)(running()),
                     "the time to change")
        self.assertLess(later, first)
        z.click_window(z.time_label(5), button=3)
        poll(lambda: read(z.panel(5))["description"] == "00:10:00、停止中", "slot 5 to stop")

        # The dialog's name box and lists are named by their labels.
        z.click_at(*z.panel_spot(3), button=3, shift=True)
        dialog = poll(z.dialog, "the settings dialog")
        state = z.read()
        edits = state.children(dialog, "Edit")
        self.assertEqual([read(e)["name"] for e in edits], ["名称"])
        lists = sorted(state.children(dialog, "ComboBox"), key=lambda w: (w.rect[1], w.rect[0]))
        named = [read(w)["name"] for w in lists[:3]] + [read(w)["name"] for w in lists[-2:]]
        self.assertEqual(named, ["時", "分", "秒", "実行キー", "補助キー"])
        z.click_window(z.button("キャンセル", parent=dialog))
        poll(lambda: z.dialog() is None, "the dialog to close")
        self.assertEqual(z.close(), 0)


class TopmostUnderWineTest(WineTestCase):
    # Wine 8 puts a window that asks for the topmost layer below the popups it owns (its
    # tooltip, the settings dialog) and keeps it topmost only when the window below it is
    # topmost too, so the board's request is lost there; Windows moves the owner and its popups
    # into the layer together. Kept to notice when Wine changes.
    @unittest.expectedFailure
    def test_the_main_window_is_topmost(self):
        z = self.launch(settings_file_text(40, 30, 249, 333))
        self.assertTrue(z.main().exstyle & WS_EX_TOPMOST)


class WindowTest(WineTestCase):
    def test_compact_mode_round_trip_keeps_the_client_area_in_place(self):
        z = self.launch(settings_file_text(120, 150, 249, 333))
        before = z.main()
        gap = (before.client[0] + GAP[0], before.client[1] + GAP[1])
        z.double_click_at(*gap)
        compact = poll(lambda: (lambda w: w if not w.style & WS_CAPTION else None)(z.main()),
                       "the frame to go")
        compact = z.wait_settled()
        self.assertEqual(compact.client, before.client)
        self.assertEqual(compact.rect, compact.client)
        self.assertEqual(compact.hwnd, before.hwnd)
        z.double_click_at(*gap)
        poll(lambda: z.main().style & WS_CAPTION, "the frame to come back")
        back = z.wait_settled()
        self.assertEqual((back.rect, back.client), (before.rect, before.client))
        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(), settings_bytes(settings_file_text(120, 150, 249, 333)))

    def test_the_close_button_stays_in_front_of_the_panel_it_slides_over(self):
        text = settings_file_text(57, 23, 201, 298)
        z = self.launch(text)
        main = z.main()
        self.assertEqual((main.rect[0], main.rect[1], main.width, main.height), (23, 57, 298, 201))
        # In the narrower window the × button, kept 1 px from the right edge, covers the
        # right end of slot 3's panel.
        close, panel = z.button("×"), z.panel(3)
        self.assertEqual(close.rect[2], main.client[2] - 1)
        self.assertLess(close.rect[0], panel.rect[2])
        # Its click reaches it, not the panel: the program ends and saves.
        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(), settings_bytes(text))

    def test_dragging_the_background_moves_the_window(self):
        z = self.launch(settings_file_text(120, 150, 249, 333))
        before = z.main()
        z.drag_from(before.client[0] + GAP[0], before.client[1] + GAP[1], 47, 31)
        poll(lambda: z.main().rect != before.rect, "the window to move")
        after = z.wait_settled()
        self.assertEqual((after.rect[0] - before.rect[0], after.rect[1] - before.rect[1]),
                         (47, 31))
        self.assertEqual(z.close(), 0)
        self.assertEqual(z.settings_bytes(),
                         settings_bytes(settings_file_text(151, 197, 249, 333)))


if __name__ == "__main__":
    unittest.main()
