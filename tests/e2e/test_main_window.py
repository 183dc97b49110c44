"""The main window of the real program under Xvfb and openbox: panels, mouse commands,
compact mode, moving, the close button and the settings file it leaves behind."""

import unittest

from harness import (
    CREAM,
    RUNNING_COLOR,
    Zelkit,
    caption_box,
    dark_pixels,
    panel_origin,
    panel_spot,
    poll,
    run,
    settings_bytes,
    settings_file_text,
    time_box,
    window_state,
    work_area,
    xdotool,
)

# A cream gap: right of the third column of panels, below the two buttons, above the help
# texts.
GAP = (310, 100)
# A spot on the help text Label1 (it starts at 2, 204).
HELP_TEXT = (40, 212)


def wait_frame(z, framed):
    """Waits until the window manager has put the frame on (or taken it off) and settled."""
    def check():
        g = z.wait_settled()
        return g if (g.frame_top > 0) == framed else None
    return poll(check, "the frame to come back" if framed else "the frame to go")


def indicator_box(n, left):
    """Where an indicator of slot n stands (left 8, 39 or 59 in the panel; 14 px high)."""
    px, py = panel_origin(n)
    return px + left, py + 38, 18, 13


class PanelsTest(unittest.TestCase):
    SLOTS = {
        1: {"cb_Min0": 5, "edt_TimerName0": "お茶", "ch_TextFlash0": 1},
        2: {"cb_Min0": 5, "edt_TimerName0": "お茶", "ch_Sound0": 1},
        3: {"cb_Hr0": 1, "edt_TimerName0": "会議", "ch_Repeat0": 1},
        4: {"cb_Sec0": 30, "cb_TextFlashColor0": "Lime", "s_cb_Sound0": "Sound-2.mp3"},
    }

    def prepared(self, top=40, left=30):
        return settings_file_text(top, left, 249, 333, self.SLOTS)

    def test_panels_show_the_prepared_slots_and_save_them_back(self):
        with Zelkit(settings=self.prepared()) as z:
            z.park_pointer()
            shot = z.shot()
            flash, sound, repeat = 8, 39, 59
            shown = {(n, left): dark_pixels(z.region(*indicator_box(n, left), shot=shot)) > 0
                     for n in (1, 2, 3, 4) for left in (flash, sound, repeat)}
            self.assertEqual(shown, {
                (1, flash): True, (1, sound): False, (1, repeat): False,
                (2, flash): False, (2, sound): True, (2, repeat): False,
                (3, flash): False, (3, sound): False, (3, repeat): True,
                (4, flash): False, (4, sound): False, (4, repeat): False,
            })
            # Same name and time look the same; another name or time looks different.
            self.assertEqual(z.region(*time_box(1), shot=shot), z.region(*time_box(2), shot=shot))
            self.assertNotEqual(z.region(*time_box(1), shot=shot),
                                z.region(*time_box(3), shot=shot))
            self.assertNotEqual(z.region(*time_box(3), shot=shot),
                                z.region(*time_box(5), shot=shot))
            self.assertEqual(z.region(*caption_box(1), shot=shot),
                             z.region(*caption_box(2), shot=shot))
            self.assertNotEqual(z.region(*caption_box(2), shot=shot),
                                z.region(*caption_box(3), shot=shot))
            self.assertEqual(z.close(), 0)
            self.assertEqual(z.settings_bytes(), settings_bytes(self.prepared()))

    def test_sound_option_is_dropped_when_the_sound_file_is_missing(self):
        with Zelkit(settings=self.prepared(), mp3=False) as z:
            z.park_pointer()
            self.assertEqual(dark_pixels(z.region(*indicator_box(2, 39))), 0)
            z.close()
            expected = dict(self.SLOTS)
            expected[2] = dict(self.SLOTS[2], ch_Sound0=0)
            self.assertEqual(z.settings_bytes(),
                             settings_bytes(settings_file_text(40, 30, 249, 333, expected)))


class MouseCommandsTest(unittest.TestCase):
    def test_left_release_starts_and_right_release_stops(self):
        slots = {5: {"cb_Min0": 10}}
        with Zelkit(settings=settings_file_text(40, 30, 249, 333, slots)) as z:
            spot = panel_spot(5)
            idle = z.pixel(*spot)
            self.assertTrue(all(c >= 200 for c in idle), idle)
            z.click(*spot)
            z.park_pointer()
            z.wait_pixel(*spot, RUNNING_COLOR, "slot 5 to run")
            # Its neighbours stay idle.
            self.assertEqual(z.pixel(*panel_spot(4)), idle)
            px, py = panel_origin(5)
            z.click(px + 20, py + 25, button=3)  # on the time text
            z.park_pointer()
            z.wait_pixel(*spot, idle, "slot 5 to stop")
            self.assertEqual(z.message_boxes(), [])

    def test_a_slot_without_time_asks_for_one_in_a_message_box(self):
        with Zelkit() as z:
            z.click(*panel_spot(1))
            box = z.wait_message_box()
            self.assertEqual(box.text, "時間が未設定です。\n\rShift+右クリックして設定してください。")
            box.press_ok()
            z.park_pointer()
            self.assertNotEqual(z.pixel(*panel_spot(1)), RUNNING_COLOR)
            self.assertEqual(z.close(), 0)


class WindowTest(unittest.TestCase):
    def test_first_start_centres_the_window_and_the_close_button_saves_it(self):
        with Zelkit() as z:
            g = z.geometry()
            self.assertEqual((g.width, g.height), (333, 249))
            _, _, work_w, work_h = work_area()
            top = (work_h - g.outer_height) // 2
            left = (work_w - g.outer_width) // 2
            self.assertEqual((g.outer_left, g.outer_top), (left, top))
            self.assertIn("_NET_WM_STATE_ABOVE", window_state(z.window))
            self.assertEqual(z.close(), 0)
            self.assertEqual(z.settings_bytes(),
                             settings_bytes(settings_file_text(top, left, 249, 333)))

    def test_the_window_managers_close_ends_the_program_like_the_close_button(self):
        with Zelkit(settings=settings_file_text(57, 23, 249, 333)) as z:
            xdotool("windowactivate", "--sync", z.window)
            xdotool("key", "alt+F4")  # openbox's binding for its Close action
            self.assertEqual(z.wait_exit(), 0)
            self.assertEqual(z.settings_bytes(), settings_bytes(settings_file_text(57, 23, 249, 333)))

    def test_a_stored_position_and_size_are_applied_unchanged(self):
        text = settings_file_text(57, 23, 201, 298)
        with Zelkit(settings=text) as z:
            g = z.geometry()
            self.assertEqual((g.outer_left, g.outer_top, g.width, g.height), (23, 57, 298, 201))
            # The × button keeps 1 pixel to the right edge.
            self.assertEqual(z.pixel(298 - 1, 15), CREAM)
            self.assertNotEqual(z.pixel(298 - 3, 15), CREAM)
            z.close()
            self.assertEqual(z.settings_bytes(), settings_bytes(text))

    def test_caption_bar_asks_for_no_buttons_and_the_window_has_an_icon(self):
        with Zelkit() as z:
            hints = run("xprop", "-id", str(z.window), "_MOTIF_WM_HINTS")
            fields = [int(v, 16) for v in hints.split("=")[1].split(",")]
            # Functions and decorations (flags 1 + 2). The look: border (2), resize handle (4)
            # and title (8), no menu, minimise or maximise button. The functions: resize (2),
            # move (4), minimise (8) and close (32), so that a task bar can still minimise
            # and close the window; no maximise.
            self.assertEqual(fields[:3], [3, 2 | 4 | 8 | 32, 2 | 4 | 8])
            icon = run("xprop", "-id", str(z.window), "-notype", "_NET_WM_ICON")
            self.assertIn("Icon (16 x 16)", icon)

    def test_double_click_on_the_gap_toggles_compact_mode_in_place(self):
        with Zelkit() as z:
            self.assertEqual(z.pixel(*GAP), CREAM)
            before = z.geometry()
            window = z.window
            z.double_click(*GAP)
            compact = wait_frame(z, framed=False)
            self.assertEqual((compact.x, compact.y, compact.width, compact.height),
                             (before.x, before.y, before.width, before.height))
            self.assertEqual((compact.frame_left, compact.frame_right, compact.frame_bottom),
                             (0, 0, 0))
            self.assertIn("_NET_WM_STATE_ABOVE", window_state(window))
            z.wait_window()
            self.assertEqual(z.window, window)  # the same X window, not a new one
            z.double_click(*GAP)
            back = wait_frame(z, framed=True)
            self.assertEqual(back.key(), before.key())
            self.assertIn("_NET_WM_STATE_ABOVE", window_state(window))
            self.assertEqual(z.close(), 0)
            self.assertIn(f"Form1Top2={before.outer_top}\r\n".encode(), z.settings_bytes())

    def test_double_clicks_on_texts_and_panels_leave_the_frame(self):
        slots = {9: {"cb_Sec0": 40}}
        with Zelkit(settings=settings_file_text(40, 30, 249, 333, slots)) as z:
            before = z.geometry()
            z.double_click(*HELP_TEXT)
            z.double_click(*panel_spot(9))
            z.park_pointer()
            z.wait_pixel(*panel_spot(9), RUNNING_COLOR, "slot 9 to run")
            self.assertEqual(z.wait_settled().key(), before.key())

    def test_closing_in_compact_mode_stores_the_borderless_window(self):
        with Zelkit() as z:
            z.double_click(*GAP)
            compact = wait_frame(z, framed=False)
            z.close()
            saved = z.settings_bytes()
        self.assertEqual(saved, settings_bytes(settings_file_text(compact.y, compact.x, 249, 333)))
        with Zelkit(settings=saved) as z:
            g = z.geometry()
            self.assertGreater(g.frame_top, 0)
            self.assertEqual((g.outer_left, g.outer_top), (compact.x, compact.y))

    def test_dragging_the_gap_moves_the_window(self):
        with Zelkit() as z:
            before = z.geometry()
            z.drag(*GAP, 47, 31)
            after = z.wait_settled()
            self.assertEqual((after.x - before.x, after.y - before.y), (47, 31))
            # Other buttons and presses on the texts move nothing.
            z.drag(*GAP, 30, 30, button=3)
            z.drag(*HELP_TEXT, 30, 30)
            self.assertEqual(z.wait_settled().key(), after.key())
            # Compact mode moves the same way.
            z.double_click(*GAP)
            compact = wait_frame(z, framed=False)
            z.drag(*GAP, -20, 15)
            moved = z.wait_settled()
            self.assertEqual((moved.x - compact.x, moved.y - compact.y), (-20, 15))
            z.close()
            self.assertIn(f"Form1Left2={moved.x}\r\n".encode(), z.settings_bytes())

    def test_the_window_is_never_smaller_than_80_by_50(self):
        with Zelkit() as z:
            xdotool("windowsize", z.window, 10, 10)
            poll(lambda: z.geometry().width < 333, "the window to shrink")
            small = z.wait_settled()
            self.assertEqual((small.outer_width, small.outer_height), (80, 50))
            z.close()
            client = f"Form1ClientHeight2={small.height}\r\nForm1ClientWidth2={small.width}\r\n"
            self.assertIn(client.encode(), z.settings_bytes())

    def test_minimise_button_and_restore_keep_place_and_stay_on_top(self):
        with Zelkit() as z:
            before = z.geometry()
            for _ in range(2):  # the second time shows that the state followed the restore
                z.click(*z.minimize_button())
                poll(lambda: "_NET_WM_STATE_HIDDEN" in window_state(z.window), "minimised")
                run("xdotool", "windowactivate", str(z.window))
                poll(lambda: "_NET_WM_STATE_HIDDEN" not in window_state(z.window), "restored")
                self.assertEqual(z.wait_settled().key(), before.key())
                self.assertIn("_NET_WM_STATE_ABOVE", window_state(z.window))
            z.close()
            self.assertIn(f"Form1Left2={before.outer_left}\r\n".encode(), z.settings_bytes())


if __name__ == "__main__":
    unittest.main()
