"""What the main window and the dialog do with the window manager's frame, run under each
window manager of scripts/with-desktop (ZELKIT_WM): placement, compact mode, the window
manager's close, minimising, the saved outer corner and the dialog's place. Under i3, which
publishes no frame extents, the frame is what its frame window holds around the client
(harness.window_geometry).

Run by CTest once per window manager (e2e.desktop.<name>), each in a desktop session of its
own; a window manager's own policy (which buttons it draws) is not tested here."""

import os
import time
import unittest

from harness import (
    CLIENT_HEIGHT,
    CLIENT_WIDTH,
    DOUBLE_CLICK_GAP,
    Geometry,
    TopPanel,
    Zelkit,
    is_minimized,
    is_normal,
    poll,
    settings_bytes,
    settings_file_text,
    window_state,
    wm_activate,
    wm_close,
    work_area,
)
from test_dialog import DIALOG_CLIENT, open_settings

WM = os.environ.get("ZELKIT_WM", "openbox")
# i3 has no minimised state: ー does nothing there, and nothing could restore the window.
no_minimised_state = unittest.skipIf(WM == "i3", "i3 has no minimised state (ー does nothing)")

# A cream gap: right of the third column of panels, below the two buttons.
GAP = (310, 100)
# Double-clicks as hands make them (seconds from the first press to the second, and how long
# each press is held), taken in turn; and how many times compact mode goes on and off.
TOGGLE_CLICKS = ((0.08, 0.04), (0.15, 0.06))
TOGGLE_ROUNDS = 6
# A drag of the board: far enough past the drag distance of Qt (10 pixels, counted along both
# axes) to move it.
DRAG = (37, 21)


def wait_frame(z, framed):
    """Waits until the window manager has put the frame on (or taken it off) and settled."""
    def check():
        g = z.wait_settled()
        return g if (g.frame_top > 0) == framed else None
    return poll(check, "the frame to come back" if framed else "the frame to go")


def settled_as(z, wanted):
    """Waits until the window stands still as `wanted` (a Geometry); returns how it stood last,
    which a test compares with `wanted`."""
    last = [None]

    def check():
        last[0] = z.wait_settled()
        return last[0].key() == wanted.key()

    try:
        poll(check, f"the window to stand as {wanted}")
    except TimeoutError:
        pass
    return last[0]


def client_area(g):
    return g.x, g.y, g.width, g.height


def saved_corner(z):
    """(left, top) as the settings file holds them."""
    text = z.settings_bytes().decode("utf-8-sig")
    value = lambda key: int(text.split(f"{key}=", 1)[1].split("\r\n", 1)[0])
    return value("Form1Left2"), value("Form1Top2")


class DesktopTest(unittest.TestCase):
    def test_first_start_is_centred_and_the_outer_corner_is_saved(self):
        with Zelkit() as z:
            g = z.geometry()
            self.assertGreater(g.frame_top, 0, f"{WM} drew no caption bar")
            self.assertEqual((g.width, g.height), (CLIENT_WIDTH, CLIENT_HEIGHT))
            _, _, work_w, work_h = work_area()
            centred = ((work_w - g.outer_width) // 2, (work_h - g.outer_height) // 2)
            self.assertEqual((g.outer_left, g.outer_top), centred)
            self.assertIn("_NET_WM_STATE_ABOVE", window_state(z.window))
            self.assertEqual(z.close(), 0)
            self.assertEqual(z.settings_bytes(), settings_bytes(
                settings_file_text(centred[1], centred[0], CLIENT_HEIGHT, CLIENT_WIDTH)))

    def test_every_double_click_toggles_compact_mode_in_place(self):
        # Double-clicks as hands make them, the second press 80 or 150 ms after the first: each
        # one toggles, the client area stays where it was and the frame comes back every time
        # (from the second round on, that shows that the frame's hint was reset). Once, in the
        # compact view, a click leaves the board where it is and a drag moves it with the
        # pointer; the rounds after it go on from there.
        with Zelkit(settings=settings_file_text(150, 200, 249, 333)) as z:
            framed = z.geometry()
            self.assertEqual((framed.outer_left, framed.outer_top), (200, 150))

            def toggle(to_framed, interval, hold, what):
                z.double_click(*GAP, interval=interval, hold=hold)
                try:
                    g = wait_frame(z, to_framed)
                except TimeoutError:
                    self.fail(f"{what} ({interval * 1000:.0f} ms): the frame did not "
                              f"{'come back' if to_framed else 'go'}; {z.geometry()}")
                self.assertIn("_NET_WM_STATE_ABOVE", window_state(z.window), what)
                return g

            for n, (interval, hold) in enumerate(TOGGLE_CLICKS * (TOGGLE_ROUNDS // 2), 1):
                compact = toggle(False, interval, hold, f"round {n}, compact mode on")
                self.assertEqual(client_area(compact), client_area(framed))
                if n == 2:
                    moved = self.click_then_drag(z, compact)
                    dx, dy = moved.x - compact.x, moved.y - compact.y
                    framed = Geometry(framed.x + dx, framed.y + dy, framed.width, framed.height,
                                      (framed.frame_left, framed.frame_right, framed.frame_top,
                                       framed.frame_bottom))
                back = toggle(True, interval, hold, f"round {n}, compact mode off")
                self.assertEqual(back.key(), framed.key())
            self.assertEqual(z.close(), 0)
            self.assertEqual(saved_corner(z), (framed.outer_left, framed.outer_top))

    def click_then_drag(self, z, g):
        """A click on the gap leaves the board `g` where it is; a drag from there moves it with
        the pointer. Returns where it went."""
        z.click(*GAP)
        time.sleep(DOUBLE_CLICK_GAP)  # the drag's press is no second click
        self.assertEqual(z.wait_settled().key(), g.key(), "a click moved the board")
        z.drag(*GAP, *DRAG)
        moved = poll(lambda: (lambda m: m if m.x != g.x else None)(z.wait_settled()),
                     "the board to move")
        self.assertEqual((moved.width, moved.height), (g.width, g.height))
        self.assert_dragged_by(moved, g, DRAG)
        return moved

    def assert_dragged_by(self, moved, before, drag):
        # The spot pressed stays under the pointer. fluxbox's own move lands a few pixels off
        # it, as it does with a move begun at the press.
        if WM != "fluxbox":
            self.assertEqual((moved.x - before.x, moved.y - before.y), drag)

    @unittest.skipIf(WM == "i3", "i3 gives a window that it maps floating a client at least 50 "
                     "high, and a resize asked while it maps one races with that")
    def test_a_board_at_its_smallest_size_comes_back_at_that_size(self):
        # A hand-edited size below the smallest gives the smallest board, 80 x 50 outside (KWin
        # keeps a larger floor of its own, and the board follows it); it comes back as it was.
        with Zelkit(settings=settings_file_text(150, 200, 5, 10)) as z:
            smallest = z.wait_settled()
            if WM != "kwin":
                self.assertEqual((smallest.outer_width, smallest.outer_height), (80, 50))
            self.assertEqual((smallest.outer_left, smallest.outer_top), (200, 150))
            self.assertEqual(z.close(), 0)
            saved = z.settings_bytes()
        self.assertEqual(saved, settings_bytes(
            settings_file_text(150, 200, smallest.height, smallest.width)))
        with Zelkit(settings=saved) as z:
            self.assertEqual(settled_as(z, smallest).key(), smallest.key())
            self.assertEqual(z.close(), 0)
            self.assertEqual(z.settings_bytes(), saved)

    def test_the_window_managers_close_ends_the_program_with_the_save(self):
        text = settings_file_text(57, 23, 201, 298)
        with Zelkit(settings=text) as z:
            g = z.geometry()
            self.assertEqual((g.outer_left, g.outer_top, g.width, g.height), (23, 57, 298, 201))
            wm_close(z.window)
            self.assertEqual(z.wait_exit(), 0)
            self.assertEqual(z.settings_bytes(), settings_bytes(text))

    @no_minimised_state
    def test_minimise_button_and_restore_keep_place_and_stay_on_top(self):
        with Zelkit(settings=settings_file_text(120, 160, 249, 333)) as z:
            before = z.geometry()
            for _ in range(2):  # the second time shows that the state followed the restore
                z.click(*z.minimize_button())
                poll(lambda: is_minimized(z.window), "the window to be minimised")
                wm_activate(z.window)
                poll(lambda: is_normal(z.window), "the window to be restored")
                self.assertEqual(z.wait_settled().key(), before.key())
                self.assertIn("_NET_WM_STATE_ABOVE", window_state(z.window))
            self.assertEqual(z.close(), 0)
            self.assertEqual(saved_corner(z), (160, 120))

    @no_minimised_state
    def test_closed_while_minimised_below_a_top_panel_it_comes_back_in_place(self):
        # The restored position is stored in screen coordinates, also where the work area
        # does not start at the screen's corner.
        with TopPanel(height=32):
            with Zelkit(settings=settings_file_text(180, 140, 249, 333)) as z:
                before = z.geometry()
                self.assertEqual((before.outer_left, before.outer_top), (140, 180))
                z.click(*z.minimize_button())
                poll(lambda: is_minimized(z.window), "the window to be minimised")
                wm_close(z.window)
                self.assertEqual(z.wait_exit(), 0)
                saved = z.settings_bytes()
            self.assertEqual(saved, settings_bytes(settings_file_text(180, 140, 249, 333)))
            with Zelkit(settings=saved) as z:
                self.assertEqual(z.geometry().key(), before.key())

    def test_restarts_after_moves_keep_the_outer_corner(self):
        corner = (140, 110)
        for move in ((31, 17), (-12, 23), (5, -9)):
            with Zelkit(settings=settings_file_text(corner[1], corner[0], 249, 333)) as z:
                g = z.geometry()
                self.assertEqual((g.outer_left, g.outer_top), corner)
                z.drag(*GAP, *move)
                moved = poll(lambda: (lambda m: m if m.x != g.x or m.y != g.y else None)(
                    z.wait_settled()), "the window to move")
                self.assert_dragged_by(moved, g, move)
                self.assertEqual(z.close(), 0)
                self.assertEqual(saved_corner(z), (moved.outer_left, moved.outer_top))
                corner = saved_corner(z)

    def test_the_dialog_opens_centred_over_the_main_window(self):
        with Zelkit(settings=settings_file_text(220, 330, 249, 333)) as z:
            main = z.geometry()
            dialog = open_settings(z, 5)
            g = dialog.wait_settled()
            self.assertEqual((g.width, g.height), DIALOG_CLIENT)
            self.assertGreater(g.frame_top, 0)

            def centred(g):
                return (main.outer_left + int((main.outer_width - g.outer_width) / 2),
                        main.outer_top + int((main.outer_height - g.outer_height) / 2))

            # Where a window manager takes the first move of a shown window to the client's
            # place (i3), the program sees where the window went and puts it right: on a busy
            # machine that can come after the wrong place has stood still for a while.
            last = [g]

            def in_place():
                last[0] = dialog.wait_settled()
                return (last[0].outer_left, last[0].outer_top) == centred(last[0])

            try:
                poll(in_place, "the dialog to stand centred")
            except TimeoutError:
                pass
            g = last[0]
            self.assertEqual((g.outer_left, g.outer_top), centred(g))
            wm_close(dialog.window)
            dialog.wait_closed()
            poll(lambda: "_NET_WM_STATE_ABOVE" in window_state(z.window), "topmost again")
            self.assertEqual(z.close(), 0)


if __name__ == "__main__":
    unittest.main()
