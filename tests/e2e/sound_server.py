"""A PulseAudio daemon of a test's own, which the test may kill and start again: a null sink as
its default output, reachable only through a socket in a folder of its own. Its address goes
into the program's environment (PULSE_SERVER), so killing it touches nobody else's sound, not
even that of the desktop session of scripts/with-desktop around the test.

Started again, it listens on the same socket with the same null sink, as a desktop's sound
server does after a crash and respawn or a `systemctl --user restart`.
"""

import os
import shutil
import signal
import subprocess
import tempfile

from harness import DEADLINE, SinkRecorder, poll

SINK = "zelkit_private"


class SoundServer:
    """Use it as a context manager; `start()` and `kill()` as often as the test likes."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="zelkit-pulse-")
        self.address = "unix:" + os.path.join(self.dir, "pulse.sock")
        self.process = None
        self.starts = 0
        with open(os.path.join(self.dir, "server.pa"), "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 "
                    f"socket={self.dir}/pulse.sock\n"
                    f"load-module module-null-sink sink_name={SINK} "
                    f"sink_properties=device.description=ZelkitPrivate\n"
                    f"set-default-sink {SINK}\n")
        # Its own runtime and home folders: the daemon keeps its pid file and cookie there,
        # apart from those of the session's own daemon; and no message bus, where the name
        # that a daemon claims is taken by the session's.
        for sub in ("run", "home"):
            os.mkdir(os.path.join(self.dir, sub), 0o700)
        self.daemon_env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(self.dir, "run"),
                               HOME=os.path.join(self.dir, "home"), PULSE_SERVER=self.address,
                               DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.dir}/no-bus")

    def client_env(self, base=None):
        """An environment whose sound goes to this server, for the program under test."""
        return dict(base or os.environ, PULSE_SERVER=self.address)

    def start(self):
        if self.running():
            raise RuntimeError("the sound server runs already")
        self.starts += 1
        log = os.path.join(self.dir, f"server-{self.starts}.log")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "-F", os.path.join(self.dir, "server.pa"), "--daemonize=no",
             "--use-pid-file=no", "--exit-idle-time=-1", "--disallow-exit",
             f"--log-target=file:{log}"],
            env=self.daemon_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll(self.answers, "the private sound server to answer")
        return self

    def answers(self):
        if not self.running():
            raise RuntimeError(f"the private sound server ended: {self.log_tail()}")
        return subprocess.run(["pactl", "--server", self.address, "info"], capture_output=True,
                              timeout=DEADLINE).returncode == 0

    def running(self):
        return self.process is not None and self.process.poll() is None

    def kill(self):
        """Ends the daemon as a crash would (SIGKILL): its clients learn it from the socket."""
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=DEADLINE)

    def recorder(self, **options):
        """A recording of this server's null sink (it ends when the server does); `options` go
        to SinkRecorder."""
        return SinkRecorder(server=self.address, sink=SINK, **options)

    def log_tail(self):
        path = os.path.join(self.dir, f"server-{self.starts}.log")
        if not os.path.exists(path):
            return ""
        with open(path, errors="replace") as f:
            return f.read()[-2000:]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False
