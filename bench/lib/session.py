"""Where a benchmark of the program runs: a desktop session of scripts/with-desktop, and the
program built."""

import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def enter_desktop_with_program(script, program):
    """Runs `script` again inside scripts/with-desktop when there is no display (this process
    becomes it), then builds the program when `program` is not there."""
    if not os.environ.get("DISPLAY"):
        with_desktop = os.path.join(ROOT, "scripts", "with-desktop")
        os.execvp(with_desktop, [with_desktop, sys.executable, os.path.abspath(script)]
                  + sys.argv[1:])
    if not os.path.isfile(program):
        subprocess.run([os.path.join(ROOT, "scripts", "build")], check=True)
