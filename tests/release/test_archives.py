"""The release archives as a user gets them: packed by scripts/pack from the built program
folder, unpacked into a folder whose path has spaces and the characters a menu entry must
quote, and started from there (inside scripts/with-desktop; the Windows one inside
scripts/with-wine as well).

ZELKIT_PROGRAM_DIR names the built program folder of the build that runs the test.
"""

import configparser
import ctypes
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from harness import (BOM, DEADLINE, MAIN_TITLE, SETTINGS_NAME, SinkRecorder,  # noqa: E402
                     Zelkit, panel_spot, poll, search_windows, settings_file_text, wm_close)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SOUNDS = [f"Zelkit/mp3/Sound-{n}.mp3" for n in range(1, 10)]
# A folder a user might unpack into; a menu entry has to quote or escape every one of these.
AWKWARD_FOLDER = "My Programs/it's \"mine\" $HOME `x` \\"


def pack(platform, archive):
    subprocess.run([os.path.join(ROOT, "scripts", "pack"), platform,
                    os.environ["ZELKIT_PROGRAM_DIR"], archive], check=True, timeout=120)


def wait_for_main_window():
    return poll(lambda: search_windows("^" + re.escape(MAIN_TITLE) + "$"),
                "the main window to appear")[0]


def window_pid(window):
    return int(subprocess.run(["xdotool", "getwindowpid", str(window)], capture_output=True,
                              text=True, check=True, timeout=DEADLINE).stdout)


def readme_apt_packages():
    """The packages of the apt line in the README's part on running the Linux archive."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme.split("## Download and run", 1)[1].split("\n## ", 1)[0]
    line = re.search(r"^sudo apt install (.+)$", section, re.MULTILINE).group(1)
    return [word for word in line.split() if not word.startswith("-")]


def desktop_string(value):
    """A menu entry's string value as it reads: its backslash escapes undone."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    return re.sub(r"\\(.)", lambda m: escapes[m.group(1)], value)


def installed_with(packages):
    """These packages and everything they depend on, as installed here (dpkg's database
    answers in a fraction of what apt-cache's recursion takes)."""
    status = subprocess.run(
        ["dpkg-query", "-W", "-f", "${db:Status-Abbrev}\t${Package}\t${Provides}\t${Pre-Depends}, "
         "${Depends}\n"], capture_output=True, text=True, check=True).stdout
    depends, providers = {}, {}
    for line in status.splitlines():
        state, package, provides, requires = line.split("\t")
        if not state.startswith("ii"):
            continue
        depends[package] = re.findall(r"([a-z0-9][a-z0-9.+-]+)(?::\w+)?(?: \([^)]*\))?",
                                      requires)
        for virtual in re.findall(r"([a-z0-9][a-z0-9.+-]+)", re.sub(r"\([^)]*\)", "", provides)):
            providers.setdefault(virtual, []).append(package)
    brought, todo = set(), list(packages)
    while todo:
        name = todo.pop()
        for package in [name] * (name in depends) + providers.get(name, []):
            if package not in brought:
                brought.add(package)
                todo += depends[package]
    return brought


def owning_packages(paths):
    """The packages that hold these files (one dpkg call: each one costs a quarter second)."""

    def names(path):
        # Merged /usr: dpkg knows a library by its /lib or its /usr/lib name, as linked or
        # with the symbolic links resolved.
        for name in (path, os.path.realpath(path)):
            yield name
            yield re.sub("^/usr/lib/", "/lib/", name) if name.startswith("/usr/") \
                else re.sub("^/lib/", "/usr/lib/", name)

    done = subprocess.run(["dpkg", "-S", *sorted({n for p in paths for n in names(p)})],
                          capture_output=True, text=True)
    owners = {}
    for line in done.stdout.splitlines():
        package, _, path = line.partition(": ")
        owners[path] = package.split(":")[0]
    found = {path: next((owners[n] for n in names(path) if n in owners), None) for path in paths}
    missing = [path for path, package in found.items() if package is None]
    if missing:
        raise AssertionError(f"no package holds {missing}")
    return set(found.values())


def assert_settings_written(test, folder):
    """Closing saved the settings file beside the executable, the unpacked folder being
    writable."""
    with open(os.path.join(folder, SETTINGS_NAME), "rb") as f:
        data = f.read()
    test.assertTrue(data.startswith(BOM + b"[System]\r\n"), data[:40])
    test.assertIn(b"\r\n[Data9]\r\n", data)


class LinuxArchive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.packed = tempfile.TemporaryDirectory(prefix="zelkit-release-")
        cls.archive = os.path.join(cls.packed.name, "Zelkit-linux-x86_64.tar.gz")
        pack("linux", cls.archive)

    @classmethod
    def tearDownClass(cls):
        cls.packed.cleanup()

    def setUp(self):
        self.temp = tempfile.TemporaryDirectory(prefix="zelkit-release-")

    def tearDown(self):
        self.temp.cleanup()

    def test_unpacks_installs_its_menu_entry_and_starts_from_it(self):
        with tarfile.open(self.archive) as tar:
            self.assertEqual(sorted(tar.getnames()), sorted([
                "Zelkit", "Zelkit/Zelkit", "Zelkit/lib", "Zelkit/lib/zelkit-gst.so",
                "Zelkit/mp3", *SOUNDS, "Zelkit/zelkit.desktop",
                "Zelkit/zelkit.svg", "Zelkit/install.sh", "Zelkit/uninstall.sh"]))
        place = os.path.join(self.temp.name, AWKWARD_FOLDER)
        os.makedirs(place)
        subprocess.run(["tar", "-xzf", self.archive, "-C", place], check=True)
        folder = os.path.realpath(os.path.join(place, "Zelkit"))
        home = os.path.join(self.temp.name, "home")
        os.mkdir(home)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_DATA")}
        env["HOME"] = home

        subprocess.run([os.path.join(folder, "install.sh")], env=env, check=True,
                       capture_output=True, timeout=DEADLINE)
        entry_path = os.path.join(home, ".local/share/applications/zelkit.desktop")
        validation = subprocess.run(["desktop-file-validate", entry_path], capture_output=True,
                                    text=True)
        self.assertEqual((validation.returncode, validation.stdout), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path, encoding="utf-8")
        self.assertEqual(desktop_string(entry["Desktop Entry"]["Icon"]),
                         os.path.join(folder, "zelkit.svg"))
        self.assertEqual(desktop_string(entry["Desktop Entry"]["TryExec"]),
                         os.path.join(folder, "Zelkit"))

        # Started as a desktop starts it: through the entry's Exec line, from elsewhere.
        # Zelkit inherits gio's output: a file, not a pipe that would stay open while it runs.
        with open(os.path.join(self.temp.name, "launch.log"), "wb") as log:
            subprocess.run(["gio", "launch", entry_path], env=env, cwd=home, check=True,
                           stdout=log, stderr=subprocess.STDOUT, timeout=DEADLINE)
        window = wait_for_main_window()
        pid = window_pid(window)
        try:
            self.assertEqual(os.readlink(f"/proc/{pid}/exe"), os.path.join(folder, "Zelkit"))
            wm_close(window)
            poll(lambda: not os.path.exists(f"/proc/{pid}"), "Zelkit to exit")
        finally:
            if os.path.exists(f"/proc/{pid}"):
                os.kill(pid, 9)
        assert_settings_written(self, folder)

        subprocess.run([os.path.join(folder, "uninstall.sh")], env=env, check=True,
                       capture_output=True, timeout=DEADLINE)
        self.assertFalse(os.path.exists(entry_path))

    def test_every_library_it_links_comes_with_the_readme_packages(self):
        # The executable, and the sound module that it loads at its first sound.
        with tarfile.open(self.archive) as tar:
            tar.extractall(self.temp.name, members=[tar.getmember("Zelkit/Zelkit"),
                                                    tar.getmember("Zelkit/lib/zelkit-gst.so")])
        for part in ("Zelkit", "lib/zelkit-gst.so"):
            with self.subTest(part):
                ldd = subprocess.run(["ldd", os.path.join(self.temp.name, "Zelkit", part)],
                                     capture_output=True, text=True, check=True).stdout
                self.assertNotIn("not found", ldd)
                needed = owning_packages(re.findall(r"=> (/\S+)", ldd))
                self.assertEqual(sorted(needed - installed_with(readme_apt_packages())), [])
        # The module loads on its own and exports the one entry the program looks up.
        module = ctypes.CDLL(os.path.join(self.temp.name, "Zelkit", "lib", "zelkit-gst.so"))
        self.assertTrue(hasattr(module, "ZelkitCreateMediaDevice"))


    def test_unpacked_over_a_copy_that_plays_it_replaces_each_file_and_the_copy_plays_on(self):
        # The README's update: the newer archive unpacked the same way over the folder, here
        # while a copy runs from it with its sound module loaded. tar puts new files in place of
        # the old ones instead of writing into them, so the copy plays on with what it loaded
        # (a module rewritten in place would take it down), and the settings file stays.
        slots = {1: {"cb_Sec0": 2, "ch_Repeat0": 1, "ch_Sound0": 1, "s_cb_Sound0": "Sound-3.mp3"}}
        with Zelkit(settings=settings_file_text(40, 30, 249, 333, slots)) as z, \
                SinkRecorder() as recorder:
            z.click(*panel_spot(1))
            poll(lambda: recorder.first_sound(0) is not None, "the first sound")
            files = ("Zelkit", "lib/zelkit-gst.so", "mp3/Sound-3.mp3")
            before = {name: os.stat(os.path.join(z.dir, name)).st_ino for name in files}
            settings = z.settings_bytes()
            unpacked = recorder.count()
            subprocess.run(["tar", "-xzf", self.archive, "-C", z.dir, "--strip-components=1"],
                           check=True, timeout=DEADLINE)
            for name in files:
                self.assertNotEqual(os.stat(os.path.join(z.dir, name)).st_ino, before[name],
                                    name)
            self.assertEqual(z.settings_bytes(), settings)
            poll(lambda: recorder.first_sound(unpacked) is not None, "a sound after the update")
            z.check_running()
            self.assertEqual(z.message_boxes(), [])


class WindowsArchive(unittest.TestCase):
    def test_unpacks_and_starts_under_wine(self):
        with tempfile.TemporaryDirectory(prefix="zelkit-release-") as temp:
            archive = os.path.join(temp, "Zelkit-windows-x86_64.zip")
            pack("windows", archive)
            with zipfile.ZipFile(archive) as packed:
                self.assertEqual(sorted(packed.namelist()),
                                 sorted(["Zelkit/Zelkit.exe", *SOUNDS]))
            place = os.path.join(temp, "My Programs")
            subprocess.run(["unzip", "-q", archive, "-d", place], check=True)
            folder = os.path.join(place, "Zelkit")

            with open(os.path.join(temp, "wine.log"), "wb") as log:
                program = subprocess.Popen(["wine", os.path.join(folder, "Zelkit.exe")],
                                           cwd=temp, stdout=log, stderr=subprocess.STDOUT)
                try:
                    wm_close(wait_for_main_window())
                    self.assertEqual(program.wait(timeout=DEADLINE), 0)
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()
            assert_settings_written(self, folder)


if __name__ == "__main__":
    unittest.main()
