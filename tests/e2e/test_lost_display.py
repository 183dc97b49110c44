"""The X server ends under the running program, as at a logout where the server goes before
its clients: the program still saves the window's last place and size and its slots before
it ends. The program runs on an X server of this test's own (no window manager), so that the
session's server lives on."""

import contextlib
import os
import subprocess
import sys
import tempfile
import unittest

from harness import (
    DEADLINE,
    Zelkit,
    panel_spot,
    poll,
    settings_bytes,
    settings_file_text,
    window_geometry,
    xdotool,
)


@contextlib.contextmanager
def own_x_server():
    """An Xvfb of its own, made the DISPLAY of this process (and so of the tools the harness
    runs) for the block; yields its process."""
    with tempfile.TemporaryFile() as number:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0",
                                   "1024x768x24", "-nolisten", "tcp"],
                                  pass_fds=[number.fileno()], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)

        def display():
            number.seek(0)
            text = number.read().decode().strip()
            return text if text.isdigit() else None

        try:
            shown = poll(display, "the X server to start")
            session = os.environ["DISPLAY"]
            os.environ["DISPLAY"] = ":" + shown
            try:
                yield server
            finally:
                os.environ["DISPLAY"] = session
        finally:
            if server.poll() is None:
                server.kill()
            server.wait(timeout=DEADLINE)


class LostDisplayTest(unittest.TestCase):
    def test_the_settings_are_saved_when_the_x_server_ends(self):
        with own_x_server() as server, \
                Zelkit(settings=settings_file_text(30, 40, 249, 333)) as z:
            # Moved and resized since the last save (no window manager: the client's own
            # window is the outer one).
            xdotool("windowmove", "--sync", z.window, 100, 120)
            xdotool("windowsize", "--sync", z.window, 400, 300)
            poll(lambda: window_geometry(z.window).key()[:4] == (100, 120, 400, 300),
                 "the new place and size")
            # A panel without a time asks for one: once the box is there, the program has
            # taken every event before the click, the new geometry's among them.
            z.click(*panel_spot(1))
            z.wait_message_box()
            server.kill()
            code = z.wait_exit()
            saved = os.path.exists(z.settings_path) and z.settings_bytes()
            print(f"figure: after the X server ended: code {code}, the file "
                  + ("holds the last place and size"
                     if saved == settings_bytes(settings_file_text(120, 100, 300, 400))
                     else "still holds the place and size of the last save"), file=sys.stderr)
            self.assertEqual(code, 1, z.output())  # Qt's own end for a broken X connection
            self.assertEqual(saved, settings_bytes(settings_file_text(120, 100, 300, 400)))
            self.assertEqual(sorted(os.listdir(z.dir)),
                             sorted(["Zelkit", "Zelkit_ユーザー設定.ini", "lib", "mp3",
                                     "output.log"]))


if __name__ == "__main__":
    unittest.main()
