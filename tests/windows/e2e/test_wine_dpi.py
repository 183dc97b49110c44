"""Zelkit.exe at 100 %, 150 % and 200 % display scaling (96, 144 and 192 dpi) under Wine: the
board and the settings dialog are the designed layout scaled, their texts drawn at the scaled
height, compact mode keeps the panels in place, and the settings file holds the same designed
values at every scaling. One program start per scaling."""

import contextlib
import re
import unittest

from wine_harness import (
    DIALOG_TITLE,
    WS_CAPTION,
    Probe,
    WineSession,
    WineZelkit,
    _x_window,
    poll,
    settings_bytes,
    settings_file_text,
    xdotool,
)

DPIS = (96, 144, 192)
SETTINGS = settings_file_text(40, 30, 249, 333, {2: {"ch_Repeat0": 1, "cb_Min0": 5}})
CLIENT = (333, 249)
GAP = (310, 100)  # a cream gap of the designed client area


def scaled(value, dpi):
    return value * dpi / 96


def near(got, want, slack=1):
    return abs(got - want) <= slack


def ink_height(shot, rect, limit=300):
    """Rows of a screen rectangle that hold a dark pixel: how tall its text is drawn."""
    left, top, right, bottom = rect
    rows = [y for y in range(top, bottom)
            if any(sum(shot.pixel(x, y)) < limit for x in range(left, right))]
    return rows[-1] - rows[0] + 1 if rows else 0


def layout(state, top_level):
    """The window's controls, each as (class, the texts of its parent and itself) with its
    rectangle relative to the window's client area; controls of the same name numbered."""
    found, seen = {}, {}
    def walk(parent, path):
        for w in sorted(state.children(parent), key=lambda w: (w.rect[1], w.rect[0])):
            key = (w.class_, path, w.text)
            seen[key] = seen.get(key, 0) + 1
            x, y = top_level.client[0], top_level.client[1]
            found[key + (seen[key],)] = (w, [w.rect[0] - x, w.rect[1] - y,
                                             w.rect[2] - x, w.rect[3] - y])
            walk(w, w.text)
    walk(top_level, "")
    return found


class ScalingTest(unittest.TestCase):
    def test_board_and_dialog_scale_with_the_display_and_the_file_keeps_designed_values(self):
        # The designed layout as it shows at 96 dpi, then each scaling against it.
        baseline = None
        for dpi in DPIS:
            seen = self.check_at(dpi, baseline)
            baseline = baseline or seen

    def check_at(self, dpi, baseline):
        # Each scaling in a Wine session of its own, ended before the next one starts.
        with contextlib.ExitStack() as stack:
            session = WineSession(dpi)
            stack.callback(session.close)
            probe = stack.enter_context(Probe())
            z = stack.enter_context(WineZelkit(probe, settings=SETTINGS))
            return self.check_program(z, dpi, baseline)

    def check_program(self, z, dpi, baseline):
        if dpi == 96:
            # Windows scales the program itself only where its manifest declares that it is
            # aware of each monitor's DPI (Wine lays out every program alike).
            self.assertEqual(z.probe.manifest(z.exe), {"dpiAware": "true/pm",
                                                        "dpiAwareness": "PerMonitorV2, PerMonitor",
                                                        "supportedOS": "4"})
        main = z.main()
        state = z.read()
        # The file's designed corner and client size, scaled.
        self.assertTrue(near(main.rect[0], scaled(30, dpi)) and near(main.rect[1], scaled(40, dpi)),
                        main.rect)
        self.assertTrue(near(main.width, scaled(CLIENT[0], dpi)), main.width)
        self.assertTrue(near(main.height, scaled(CLIENT[1], dpi)), main.height)
        controls = layout(state, main)
        z.park_pointer()
        shot = z.shot()
        ink = {"time": ink_height(shot, z.time_label(1, state).rect),
               "help": ink_height(shot, z.labels(state)[-1].rect)}
        dialog_controls = self.dialog_layout(z)

        if baseline is not None:
            self.assert_scaled(baseline["main"], controls, dpi)
            self.assert_scaled(baseline["dialog"], dialog_controls, dpi)
            # Texts drawn at the scaled height (as tall as the font's rounding allows).
            for what, height in ink.items():
                self.assertTrue(near(height, scaled(baseline["ink"][what], dpi), 1.5),
                                (what, height, baseline["ink"][what]))

        # At 96 dpi: test_wine_main_window's compact case.
        if dpi != 96:
            self.check_compact_mode(z, dpi)
        self.assertEqual(z.close(), 0)
        # The same designed values at every scaling.
        self.assertEqual(z.settings_bytes(), settings_bytes(SETTINGS))
        return {"main": controls, "dialog": dialog_controls, "ink": ink}

    def dialog_layout(self, z):
        """Opens slot 3's settings, reads its layout and closes it with its close box."""
        z.click_at(*z.panel_spot(3), button=3, shift=True)
        poll(lambda: (d := z.dialog()) and d.width > 0, "the dialog")
        # Read once it stands still: the window manager may still move it.
        state, dialog = poll(lambda: self.settled_dialog(z), "the dialog to settle")
        found = layout(state, dialog)
        found[("client",)] = (dialog, [0, 0, dialog.width, dialog.height])
        # Taller than the screen at 150 % here: the window manager's close (Alt+F4) instead of
        # キャンセル, which lies below the screen's edge.
        x_dialog = poll(lambda: _x_window("^" + re.escape(DIALOG_TITLE) + "$"), "the dialog on X")
        xdotool("windowactivate", "--sync", x_dialog)
        xdotool("key", "alt+F4")
        poll(lambda: z.dialog() is None, "the dialog to close")
        return found

    @staticmethod
    def settled_dialog(z):
        first = z.dialog()
        state = z.read()
        dialog = next(w for w in state.all if w.hwnd == first.hwnd)
        return (state, dialog) if (dialog.rect, dialog.client) == (first.rect, first.client) else None

    def assert_scaled(self, designed, now, dpi):
        self.assertEqual(sorted(now), sorted(designed))
        for key, (window, rect) in now.items():
            _, want = designed[key]
            want = [scaled(v, dpi) for v in want]
            kind = window.class_
            # A label is as wide as its text at least, and a text scales by whole pixels per
            # character: the font's height is rounded (22.5 to 23), and a bold face made from
            # a regular one is a pixel wider per character at every size.
            width_slack = max(2, 0.05 * (want[2] - want[0])) if kind == "Static" else 1
            self.assertTrue(near(rect[0], want[0]) and near(rect[1], want[1]), (key, rect, want))
            self.assertTrue(near(rect[2] - rect[0], want[2] - want[0], width_slack),
                            (key, rect, want))
            # A drop-down list is as tall as its selection field, which the system makes from
            # its font's line and edges of its own.
            if kind != "ComboBox":
                self.assertTrue(near(rect[3] - rect[1], want[3] - want[1]), (key, rect, want))

    def check_compact_mode(self, z, dpi):
        before = z.main()
        panels = [p.rect for p in z.panels()]
        gap = (before.client[0] + round(scaled(GAP[0], dpi)),
               before.client[1] + round(scaled(GAP[1], dpi)))
        z.double_click_at(*gap)
        poll(lambda: not z.main().style & WS_CAPTION, "the frame to go")
        compact = z.wait_settled()
        # The frame's scaled thickness is rounded to whole designed pixels: a pixel at most.
        for was, now in zip(panels, [p.rect for p in z.panels()]):
            self.assertTrue(all(near(a, b) for a, b in zip(was, now)), (dpi, was, now))
        self.assertEqual(compact.rect, compact.client)
        z.double_click_at(*gap)
        poll(lambda: z.main().style & WS_CAPTION, "the frame to come back")
        back = z.wait_settled()
        self.assertEqual((back.rect, back.client), (before.rect, before.client))


if __name__ == "__main__":
    unittest.main()
