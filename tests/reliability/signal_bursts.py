#!/usr/bin/env python3
"""A session's end, many times over: the board is moved, then the program gets one SIGTERM (the
reference), a burst of two termination signals (as systemd stops a session's scope, or a kill
meets a Ctrl+C), or the hang-up of the terminal whose shell runs it in its foreground. Counts
the rounds whose settings file holds the moved place, and how the program ended. Then the
burst SIGTERM+SIGHUP with a save that fails (the program folder moved away): counts the rounds
whose report of the failure waited, and that a further SIGTERM past the burst then ended. Fails
when a round lost the place or its report. Run inside scripts/with-desktop;
ZELKIT_PROGRAM_DIR picks the program folder (build/Zelkit by default).

  signal_bursts.py [--rounds N]
Short form (CI): --rounds 2. Long form: --rounds 20.
"""

import argparse
import collections
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import Zelkit, poll  # noqa: E402
from session_end import (  # noqa: E402
    BURST_SECONDS,
    BURSTS,
    FIRST_PLACE,
    ZelkitInTerminal,
    move_folder_away,
    move_window,
    saved_place,
    send_burst,
)


# What ends the program: the signals sent, or None for the terminal's hang-up.
CASES = [("SIGTERM alone", Zelkit, (signal.SIGTERM,))]
CASES += [(what, Zelkit, burst) for what, burst in BURSTS]
CASES += [("terminal hang-up", ZelkitInTerminal, None)]


def describe(code):
    if code is None:
        return "unknown (collected by its shell)"
    if code < 0:
        return signal.Signals(-code).name
    return f"exit {code}"


def report_waits(rounds):
    """Rounds of SIGTERM+SIGHUP with a failing save whose report waited, and of those the ones
    that a further SIGTERM past the burst ended by itself."""
    waited = ended = 0
    for _ in range(rounds):
        with Zelkit(settings=FIRST_PLACE) as z:
            move_folder_away(z)
            first_sent = time.monotonic()
            send_burst(z.process.pid, (signal.SIGTERM, signal.SIGHUP))
            try:
                poll(z.message_boxes, "the report", timeout=10)
            except TimeoutError:
                continue
            waited += 1
            time.sleep(max(0.0, first_sent + BURST_SECONDS + 0.2 - time.monotonic()))
            z.process.send_signal(signal.SIGTERM)
            ended += z.wait_exit() == -signal.SIGTERM
    return waited, ended


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    lost = 0
    for what, program, burst in CASES:
        saved = 0
        endings = collections.Counter()
        for _ in range(args.rounds):
            with program(settings=FIRST_PLACE) as z:
                moved = move_window(z)
                if burst is None:
                    z.hang_up()
                else:
                    send_burst(z.process.pid, burst)
                endings[describe(z.wait_exit())] += 1
                saved += z.settings_bytes() == saved_place(moved)
        lost += args.rounds - saved
        ended = ", ".join(f"{how} {n}" for how, n in sorted(endings.items()))
        print(f"figure: {what}: saved {saved} of {args.rounds}; ended by {ended}", flush=True)
    waited, ended = report_waits(args.rounds)
    print(f"figure: SIGTERM+SIGHUP, the save fails: the report waited {waited} of "
          f"{args.rounds}; a further SIGTERM ended {ended} of them", flush=True)
    lost += args.rounds - ended
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
