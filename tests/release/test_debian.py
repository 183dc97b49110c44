"""The Linux release archive on a Debian release as a user has it: a root of that release
(scripts/debian-root, minbase) that holds only the packages the README names, the archive
unpacked and the program started there (scripts/in-root), on the X server and the sound server
of the desktop session around the test (scripts/with-desktop), as a desktop's programs reach
its servers. The board must map, a slot started by a click count down and its sound be heard
on the session's null sink, and closing it must write the settings file.

ZELKIT_DEBIAN_RELEASE: 13 (the default) or 12. ZELKIT_ROOT_CACHE: where the roots are kept
between runs (/var/cache/zelkit). ZELKIT_ARCHIVE: an archive to try (from scripts/release);
without it the one that scripts/pack makes of ZELKIT_PROGRAM_DIR.

    DebianRoot     makes the root or brings it up to date (minutes the first time)
    DebianRelease  the archive in it (needs scripts/with-desktop)
"""

import os
import subprocess
import sys
import tarfile
import tempfile
import unittest

from test_archives import ROOT, pack, readme_apt_packages

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import (BOM, DEADLINE, RUNNING_COLOR, SinkRecorder, Zelkit,  # noqa: E402
                     panel_spot, poll, settings_file_text, time_box, wm_close)

RELEASE = os.environ.get("ZELKIT_DEBIAN_RELEASE", "13")
SUITE = {"12": "bookworm", "13": "trixie"}[RELEASE]
ROOT_DIR = os.path.join(os.environ.get("ZELKIT_ROOT_CACHE", "/var/cache/zelkit"),
                        f"debian{RELEASE}")
IN_ROOT = [os.path.join(ROOT, "scripts", "in-root"), "--read-only", "--bind", "/tmp",
           os.path.join(ROOT_DIR, "root"), "--"]


def in_root(*command):
    return subprocess.run([*IN_ROOT, *command], capture_output=True, text=True,
                          timeout=DEADLINE)


class DebianRoot(unittest.TestCase):
    def test_holds_the_readme_packages(self):
        subprocess.run([os.path.join(ROOT, "scripts", "debian-root"), ROOT_DIR, SUITE,
                        *readme_apt_packages()], check=True)
        version = in_root("cat", "/etc/debian_version")
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertTrue(version.stdout.startswith(RELEASE + "."), version.stdout)


class DebianRelease(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="zelkit-debian-")
        archive = os.environ.get("ZELKIT_ARCHIVE")
        if not archive:
            archive = os.path.join(self.temp.name, "Zelkit-linux-x86_64.tar.gz")
            pack("linux", archive)
        with tarfile.open(archive) as tar:
            tar.extractall(self.temp.name)
        self.folder = os.path.join(self.temp.name, "Zelkit")
        self.home = os.path.join(self.temp.name, "home")
        os.mkdir(self.home)

    def tearDown(self):
        self.temp.cleanup()

    def test_starts_counts_plays_and_saves_its_settings(self):
        # Every library there: a missing one is named here, not just a window that never comes.
        for part in ("Zelkit", "lib/zelkit-gst.so"):
            ldd = in_root("ldd", os.path.join(self.folder, part))
            self.assertEqual(ldd.returncode, 0, ldd.stderr)
            self.assertEqual([line.strip() for line in ldd.stdout.splitlines()
                              if "not found" in line], [], part)

        # Only what a desktop hands its programs; the servers' sockets are under /tmp.
        env = ["env", "-i", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", f"HOME={self.home}",
               f"DISPLAY={os.environ['DISPLAY']}", f"PULSE_SERVER={os.environ['PULSE_SERVER']}",
               f"XDG_RUNTIME_DIR={os.environ['XDG_RUNTIME_DIR']}"]
        # Slot 1 runs three seconds, sounds and starts again, so that it is still counting
        # however late the screenshots come. The file is written as a hand might: no BOM, LF
        # line ends; the program writes its own form back, BOM and CR LF.
        slots = {1: {"cb_Sec0": 3, "ch_Repeat0": 1, "ch_Sound0": 1,
                     "s_cb_Sound0": "Sound-2.mp3"}}
        settings = settings_file_text(40, 30, 249, 333, slots).encode("utf-8")
        with Zelkit(settings=settings, source=self.folder, command_prefix=[*IN_ROOT, *env]) as z, \
                SinkRecorder() as recorder:
            z.click(*panel_spot(1))
            z.park_pointer()
            z.wait_pixel(*panel_spot(1), RUNNING_COLOR, "slot 1 to run")
            # It counts: the time shows two more values.
            shown = [z.region(*time_box(1))]
            for _ in range(2):
                shown.append(poll(lambda: (lambda r: r if r not in shown else None)(
                    z.region(*time_box(1))), "slot 1's time to count down"))
            poll(lambda: recorder.first_sound(0) is not None, "slot 1's sound")
            z.check_running()
            wm_close(z.window)
            self.assertEqual(z.wait_exit(), 0, z.output())
            written = z.settings_bytes()
            self.assertTrue(written.startswith(BOM + b"[System]\r\n"), written[:40])
            for line in (b"[Data1]", b"cb_Sec0=3", b"ch_Repeat0=1", b"ch_Sound0=1",
                         b"s_cb_Sound0=Sound-2.mp3", b"[Data9]"):
                self.assertIn(b"\r\n" + line + b"\r\n", written)
            self.assertIn("global hot keys through X11 key grabs", z.output())


if __name__ == "__main__":
    unittest.main()
