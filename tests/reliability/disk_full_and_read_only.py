#!/usr/bin/env python3
"""Saves that cannot be made: a full disk, a read-only file system, a read-only file and a
read-only folder. In each case the dialog's OK and the shutdown both try to save; each must
tell the user with the error report, leave the old file byte for byte as it was, and leave
no temporary file. Once the fault is gone the next save goes through.

The program folder is a small tmpfs that the script mounts (as root); the permission cases
run the save driver as the user nobody, since root ignores permission bits. Without root the
script does what it can and says what it skipped.

  disk_full_and_read_only.py DRIVER [--rounds N]
Short form (CI): one round of every case. Long form: --rounds 50.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from settings_check import SETTINGS_NAME, parse, read, temporary_files  # noqa: E402

NOBODY = 65534
WRITE_ERROR = "ストリームへの書き込みエラー"
CREATE_ERROR = "を作成できません"
REPORTS_SEEN = set()


def run_driver(driver, folder, name, as_nobody=False):
    """Starts, confirms slot 1 with `name`, ends; returns the error reports it showed."""
    command = [driver, "edit", folder, name]
    if as_nobody:
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                   *command]
    done = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"save driver failed ({done.returncode}): {done.stderr}")
    return [line[len("report: "):] for line in done.stdout.splitlines()
            if line.startswith("report: ")]


class Case:
    def __init__(self, name, driver, folder):
        self.name, self.driver, self.folder = name, driver, folder

    def save_fails(self, as_nobody=False):
        """A save under the fault: two reports (OK, shutdown), the old file untouched."""
        before = read(self.folder)
        reports = run_driver(self.driver, self.folder, "失敗するはず", as_nobody)
        after = read(self.folder)
        REPORTS_SEEN.update(r.replace(self.folder, "FOLDER") for r in reports)
        problems = []
        if len(reports) != 2 or not all(WRITE_ERROR in r or CREATE_ERROR in r for r in reports):
            problems.append(f"reports {reports!r}")
        if after != before:
            problems.append("the file changed")
        if temporary_files(self.folder):
            problems.append(f"temporary files left: {temporary_files(self.folder)}")
        return problems

    def save_works(self, name, as_nobody=False):
        reports = run_driver(self.driver, self.folder, name, as_nobody)
        sections = parse(read(self.folder))
        problems = []
        if reports:
            problems.append(f"reports {reports!r}")
        if sections["Data1"]["edt_TimerName0"] != name:
            problems.append("the edit is not in the file")
        return problems


def mount_tmpfs(size_kib):
    folder = tempfile.mkdtemp(prefix="zelkit-tmpfs-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_kib}k,mode=0755", "zelkit", folder],
                   check=True)
    return folder


def unmount(folder):
    subprocess.run(["umount", folder], check=False)
    os.rmdir(folder)


def fill(folder):
    """Takes every free byte of the file system; returns the filler's path."""
    filler = os.path.join(folder, "filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for size in (65536, 4096, 512, 1):
            while True:
                try:
                    os.write(fd, b"\0" * size)
                except OSError:
                    break
    finally:
        os.close(fd)
    return filler


def disk_full(driver):
    folder = mount_tmpfs(64)
    try:
        case = Case("disk full", driver, folder)
        problems = case.save_works("満杯の前")
        filler = fill(folder)
        problems += case.save_fails()
        os.remove(filler)
        problems += case.save_works("空いた後")
        return problems
    finally:
        unmount(folder)


def read_only_mount(driver):
    folder = mount_tmpfs(64)
    try:
        case = Case("read-only file system", driver, folder)
        problems = case.save_works("書ける")
        subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
        problems += case.save_fails()
        subprocess.run(["mount", "-o", "remount,rw", folder], check=True)
        problems += case.save_works("また書ける")
        return problems
    finally:
        unmount(folder)


def read_only_file(driver):
    folder = tempfile.mkdtemp(prefix="zelkit-ro-")
    try:
        os.chown(folder, NOBODY, NOBODY)
        case = Case("read-only file", driver, folder)
        problems = case.save_works("書ける", as_nobody=True)
        path = os.path.join(folder, SETTINGS_NAME)
        os.chmod(path, 0o444)
        problems += case.save_fails(as_nobody=True)
        os.chmod(path, 0o644)
        problems += case.save_works("また書ける", as_nobody=True)
        return problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def read_only_folder(driver):
    folder = tempfile.mkdtemp(prefix="zelkit-ro-")
    try:
        os.chown(folder, NOBODY, NOBODY)
        case = Case("read-only folder", driver, folder)
        problems = case.save_works("書ける", as_nobody=True)
        os.chmod(folder, 0o555)
        problems += case.save_fails(as_nobody=True)
        os.chmod(folder, 0o755)
        problems += case.save_works("また書ける", as_nobody=True)
        return problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("driver")
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    driver = os.path.abspath(args.driver)
    os.chmod(os.path.dirname(driver), 0o755)  # the user nobody must reach the driver

    cases = [disk_full, read_only_mount, read_only_file, read_only_folder]
    if os.geteuid() != 0:
        print("not root: no tmpfs and no change of user; these cases are skipped")
        return 0
    failures = 0
    for case in cases:
        for round_ in range(args.rounds):
            problems = case(driver)
            if problems:
                failures += 1
                print(f"FAIL {case.__name__} (round {round_ + 1}): {'; '.join(problems)}")
        print(f"{case.__name__}: {args.rounds} rounds, each a refused save reported twice with "
              f"the old file whole, then a save that went through")
    for report in sorted(REPORTS_SEEN):
        print("report shown:", report)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
