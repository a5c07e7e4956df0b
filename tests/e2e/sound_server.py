"""A sound server of a test's own, as a player's desktop runs one.

"pipewire": PipeWire with WirePlumber and pipewire-pulse, on a message bus of
its own; WirePlumber finds no sound card and makes a "Dummy Output" sink,
auto_null. "pulseaudio": plain PulseAudio with one null sink of that name.
Either way everything lives under a runtime folder in the work folder, so
sessions run side by side. The sink's monitor is recorded through PipeWire by
the build's sg_pw_capture, which asks for long buffers and so leaves the
graph's cycle to the game (parecord --latency-msec=5 pulled it to 256 frames
while it recorded); through plain PulseAudio, or without that program, by
parecord. Everything started here is stopped by stop() (the servers) and
close() (the bus too).
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import time

KINDS = ("pipewire", "pulseaudio")
SINK = "auto_null"
RATE = 48000  # the monitor is recorded at this rate, 16-bit stereo

TOOLS = {
    "pipewire": ("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl", "parecord"),
    "pulseaudio": ("dbus-daemon", "pulseaudio", "pactl", "parecord"),
}


class ServerError(Exception):
    pass


def capture_tool(build_dir):
    """The build's PipeWire recorder of the monitor, or None."""
    path = os.path.join(build_dir or "", "bench", "sg_pw_capture")
    return path if build_dir and os.access(path, os.X_OK) else None


def missing_tools(kind):
    return [t for t in TOOLS[kind] if shutil.which(t) is None]


def _own_group():
    # Each server leads a process group of its own: stopping it takes its
    # helpers too. A test killed by its timeout takes its servers with it.
    os.setpgid(0, 0)
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def as_user(user):
    """What runs a command as user (a pwd entry), or [] for None: with no
    real-time or nice limit of its own, as an ordinary desktop user has."""
    if user is None:
        return []
    return ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--init-groups", "--"]


def ordinary_limits():
    import resource
    for limit in (resource.RLIMIT_RTPRIO, resource.RLIMIT_NICE):
        resource.setrlimit(limit, (0, 0))


class SoundServer:
    def __init__(self, work, kind, capture=None, user=None, system_bus=None):
        """user (a pwd entry): the servers run as that user, else as the
        caller; system_bus: the address its servers take as the system bus."""
        if kind not in KINDS:
            raise ValueError(kind)
        self.kind = kind
        self.user = user
        self.system_bus = system_bus
        self.work = work
        self.capture = capture if kind == "pipewire" else None
        self.runtime = os.path.join(work, "sound-runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.home = os.path.join(work, "sound-home")
        os.makedirs(self.home, exist_ok=True)
        if user is not None:
            for d in (self.runtime, self.home):
                os.chown(d, user.pw_uid, user.pw_gid)
        self.socket = os.path.join(self.runtime, "pulse", "native")
        # Without a server, libpulse would start a PulseAudio of its own.
        self.client_conf = os.path.join(work, "pulse-client.conf")
        with open(self.client_conf, "w") as f:
            f.write("autospawn = no\n")
        self.bus = None
        self.bus_address = None
        self.servers = []
        self.starts = 0
        self.logs = []

    # ---- environment of the programs that use it
    def env(self):
        e = {
            "XDG_RUNTIME_DIR": self.runtime,
            "PULSE_SERVER": "unix:" + self.socket,
            "PULSE_CLIENTCONFIG": self.client_conf,
        }
        if self.bus_address:
            e["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        if self.system_bus:
            e["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus
        return e

    def _env(self):
        e = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "LANG": "C.UTF-8"}
        e.update(self.env())
        return e

    def _spawn(self, name, cmd, env=None):
        log = os.path.join(self.work, "%s-%d.log" % (name, self.starts))
        self.logs.append(log)
        p = subprocess.Popen(as_user(self.user) + cmd, env=env or self._env(), stdin=subprocess.DEVNULL,
                             stdout=open(log, "wb"), stderr=subprocess.STDOUT, preexec_fn=self._preexec)
        self.servers.append(p)
        return p

    def _preexec(self):
        _own_group()
        if self.user is not None:
            ordinary_limits()

    # ---- starting and stopping
    def start(self, timeout=20):
        """Starts the servers and waits until the sink takes a stream."""
        if self.bus is None:
            address = "unix:path=" + os.path.join(self.runtime, "bus")
            self.bus = subprocess.Popen(
                as_user(self.user) +
                ["dbus-daemon", "--session", "--address=" + address, "--nofork", "--nopidfile", "--print-address"],
                env=self._env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=open(os.path.join(self.work, "dbus.log"), "wb"), preexec_fn=self._preexec)
            line = self.bus.stdout.readline().decode().strip()
            if not line:
                raise ServerError("dbus-daemon did not start")
            self.bus_address = line
        self.starts += 1
        if self.kind == "pipewire":
            self._spawn("pipewire", ["pipewire"])
            self._wait(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), timeout, "pipewire's socket")
            self._spawn("wireplumber", ["wireplumber"])
            # At debug level for its streams: it logs their underruns there.
            env = self._env()
            env["PIPEWIRE_DEBUG"] = "mod.protocol-pulse:D"
            self._spawn("pipewire-pulse", ["pipewire-pulse"], env)
        else:
            os.makedirs(os.path.dirname(self.socket), exist_ok=True)
            # Debug level: underruns are logged there.
            self._spawn("pulseaudio", [
                "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                "--log-target=stderr", "--log-level=debug", "--log-time=yes",
                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + self.socket,
                "-L", "module-null-sink sink_name=%s" % SINK])
        self._wait(self._sink_ready, timeout, "the %s sink" % SINK)

    def _sink_ready(self):
        r = self.pactl("list", "short", "sinks", check_rc=False)
        return r is not None and any(l.split("\t")[1:2] == [SINK] for l in r.splitlines())

    def _wait(self, cond, timeout, what):
        deadline = time.time() + timeout
        while not cond():
            dead = [p for p in self.servers if p.poll() is not None]
            if dead or time.time() > deadline:
                raise ServerError("%s did not come up (%s; logs: %s)"
                                  % (what, "a server exited" if dead else "timed out", " ".join(self.logs)))
            time.sleep(0.05)

    def kill(self):
        """Kills the servers at once, as a crash takes them; the bus stays."""
        for p in self.servers:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.stop()

    def stop(self):
        """Stops the servers one by one, the last started first, as a
        desktop's restart of its sound does; the bus stays."""
        for p in reversed(self.servers):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        self.servers = []
        # A socket left behind would take a client's connection to nowhere.
        for name in ("pipewire-0", "pipewire-0.lock", "pipewire-0-manager", "pipewire-0-manager.lock"):
            try:
                os.remove(os.path.join(self.runtime, name))
            except OSError:
                pass

    def close(self):
        self.stop()
        if self.bus is not None:
            if self.bus.poll() is None:
                self.bus.terminate()
            self.bus.wait()
            self.bus = None

    # ---- asking it
    def pactl(self, *args, check_rc=True):
        try:
            r = subprocess.run(["pactl"] + list(args), env=self._env(), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=10)
        except subprocess.TimeoutExpired:
            if check_rc:
                raise ServerError("pactl %s timed out" % " ".join(args))
            return None
        if r.returncode != 0:
            if check_rc:
                raise ServerError("pactl %s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
            return None
        return r.stdout.decode(errors="replace")

    def streams(self):
        """The sink's playing streams: [{"props": {...}, "buffer_us": n, "sink_us": n}]."""
        text = self.pactl("list", "sink-inputs", check_rc=False) or ""
        out = []
        for block in re.split(r"\n(?=Sink Input #)", text):
            if not block.startswith("Sink Input #"):
                continue
            props = dict(re.findall(r'^\s+([\w.]+) = "(.*)"$', block, re.M))
            latency = {k: int(v) for k, v in re.findall(r"^\s+(Buffer|Sink) Latency: (\d+) usec", block, re.M)}
            out.append({"props": props, "buffer_us": latency.get("Buffer", 0), "sink_us": latency.get("Sink", 0)})
        return out

    def wait_stream(self, timeout, pid=None):
        """The first stream (of the process pid, if given), once it plays; None after timeout."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for s in self.streams():
                if pid is None or s["props"].get("application.process.id") == str(pid):
                    return s
            time.sleep(0.1)
        return None

    def record(self, out, stats=None):
        """The sink's monitor recorded into out (a file object), raw 16-bit
        stereo; a Popen. Through PipeWire's recorder, stats (a path) gets the
        graph's cycle while it recorded, once it is terminated."""
        if self.capture:
            cmd = [self.capture] + ([stats] if stats else [])
        else:
            # 2048 frames, as the PipeWire recorder asks.
            cmd = ["parecord", "-d", SINK + ".monitor", "--raw", "--format=s16le", "--rate=%d" % RATE,
                   "--channels=2", "--latency-msec=43"]
        return subprocess.Popen(cmd, env=self._env(), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=open(os.path.join(self.work, "recorder.log"), "ab"))

    @staticmethod
    def read_stats(stats):
        """What the PipeWire recorder wrote of the cycle: {"cycle_frames": n, ...}; {} without it."""
        try:
            with open(stats) as f:
                return {k: int(v) for k, v in (line.split() for line in f if line.strip())}
        except OSError:
            return {}

    def watch_graph(self):
        """Starts pw-top, PipeWire's own view of each node; read_graph() stops
        it and reads what it last showed. pw-top draws only on a terminal: it
        is given one by script(1). None without PipeWire or the tools."""
        if self.kind != "pipewire" or shutil.which("pw-top") is None or shutil.which("script") is None:
            return None
        env = self._env()
        env.update(TERM="xterm-mono")
        return subprocess.Popen(["script", "-qfc", "stty cols 200 rows 50; pw-top", "/dev/null"], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                preexec_fn=_own_group)

    @staticmethod
    def read_graph(watch):
        """{node id: {"name", "quantum", "rate", "errors"}}, errors being the
        node's underruns (xruns) since pw-top started."""
        if watch is None:
            return {}
        os.killpg(watch.pid, signal.SIGKILL)  # script and pw-top both
        text, _ = watch.communicate()
        text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[=>]", "\n", text.decode(errors="replace"))
        nodes = {}
        row = re.compile(r"^[RIS]\s+(\d+)\s+(\d+)\s+(\d+)\s+\S+\s+\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\S+ \d+ \d+\s+)?\+?\s*(.*)$")
        for line in text.splitlines():
            m = row.match(line.strip())
            if m:
                nodes[int(m.group(1))] = {"quantum": int(m.group(2)), "rate": int(m.group(3)),
                                          "errors": int(m.group(4)), "name": m.group(5).strip()}
        return nodes

    def xruns(self):
        """Underruns the servers have logged since they were started first."""
        n = 0
        # PulseAudio: "Underrun of 'NAME'", or "Implicit underrun of"; pipewire-pulse: "underrun read: ...".
        pattern = re.compile(r"\bunderrun\b" if self.kind == "pipewire" else r"[Uu]nderrun of '")
        for log in self.logs:
            try:
                with open(log, errors="replace") as f:
                    n += sum(1 for line in f if pattern.search(line))
            except OSError:
                pass
        return n
