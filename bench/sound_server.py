#!/usr/bin/env python3
"""The game heard through a real sound server, as on a player's desktop.

    bench/sound_server.py BUILD_DIR OUT_FILE [SETUP ...]

A SETUP is SERVER/DRIVER[@WHO]: the private sound session (tests/e2e/sound_server.py)
and the SDL audio driver the game is started with, none for the game's and
SDL's own choice; WHO runs the servers and the game as an ordinary user
(sg-bench, made when missing) instead of root: "user" without real-time
priority, "rtkit" with rtkit-daemon (and polkitd, which it asks) on a system
bus of its own, as a desktop has them. By default pipewire/, pipewire/pipewire,
pipewire/pulseaudio, pulseaudio/pulseaudio, pipewire/@user and pipewire/@rtkit.
PIPEWIRE_LATENCY, given, is passed to the game, which then holds that cycle.
Each is
measured idle and with every core busy (stress-ng), on a fresh server and a
fresh game under Xvfb:
  - click to shot heard: bench/shot_latency.cpp clicks 30 times on the menu
    through XTest and times each press to the first loud buffer that the
    recorder of the sink's monitor gets, read from a FIFO. Through PipeWire
    the recorder is sg_pw_capture, which asks for 2048-frame buffers and so
    leaves the graph's cycle to the game; the monitor then delivers one buffer
    a cycle, and the median buffer is the cycle while the clicks were made.
    Through plain PulseAudio, parecord with 43 ms (2048-frame) fragments;
  - what the server says of the stream: PulseAudio's buffer and sink latency
    (pactl), PipeWire's quantum and rate for the graph (pw-top);
  - dropouts over a 30 s grid round with a shot every 300 ms, the game's shot
    being a steady tone 0.6 s long that never comes near silence: the silent
    runs in the recorded monitor between the first and the last shot, and the
    underruns the server logs (PulseAudio) or counts for the game's stream
    (PipeWire's ERR).
OUT_FILE gets one "SERVER_DRIVER_LOAD_NAME value" line per figure.
"""

import math
import os
import pwd
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness import Session, copy_game  # noqa: E402
from sound_server import (ServerError, SoundServer, as_user, capture_tool, missing_tools,  # noqa: E402
                          ordinary_limits)

BENCH_USER = "sg-bench"
RTKIT = "/usr/libexec/rtkit-daemon"
POLKITD = "/usr/lib/polkit-1/polkitd"

CLICKS = 30
MENU_SPOT = (400, 80)  # empty: a shot, nothing else
GRID_TILE, ROUND_UP, START, IN_GRID = (225, 295), (417, 564), (85, 561), (270, 250)


def median_p90(values):
    v = sorted(values)
    if not v:
        return 0.0, 0.0
    n = len(v)
    med = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
    k = -(-n * 9 // 10)  # the 90th percentile: the ceil(0.9 n)-th value
    return med, v[k - 1]


TONE_S = 0.6  # twice the shots' spacing: one tone always plays


def write_tone(path):
    """A steady tone that never nears silence, as the game's own sounds are
    stored (22050 Hz, 16-bit stereo): shots that overlap add up, never cancel."""
    n = int(22050 * TONE_S)
    frames = b"".join(struct.pack("<hh", v, v) for v in
                      (int(3000 + 1500 * math.sin(2 * math.pi * 441 * i / 22050)) for i in range(n)))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 2, 22050, 22050 * 4, 4, 16) + b"data" + struct.pack("<I", len(frames)))
        f.write(frames)


def silent_runs(raw, rate=48000):
    """Runs of 1 ms or more at the monitor with no sound, between the first
    and the last loud frame: each a dropout of the steady tone."""
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 4 * 4])
    loud = [max(abs(samples[i]), abs(samples[i + 1])) > 500 for i in range(0, len(samples), 2)]
    if True not in loud:
        return 0, 0.0
    first, last = loud.index(True), len(loud) - 1 - loud[::-1].index(True)
    runs, longest, run = 0, 0, 0
    for f in loud[first:last + 1]:
        if f:
            if run >= rate // 1000:
                runs += 1
            longest = max(longest, run)
            run = 0
        else:
            run += 1
    return runs, longest / rate * 1000


def bench_user():
    """The ordinary user the user rows run as, made once: (pwd entry, None),
    or (None, why not)."""
    if os.geteuid() != 0:
        return None, "needs root, to run as another user"
    if shutil.which("setpriv") is None:
        return None, "not installed: setpriv"
    try:
        return pwd.getpwnam(BENCH_USER), None
    except KeyError:
        pass
    r = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", BENCH_USER], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        return None, "could not make the user %s: %s" % (BENCH_USER, r.stdout.decode(errors="replace").strip())
    return pwd.getpwnam(BENCH_USER), None


def missing_rtkit():
    tools = [t for t in ("dbus-daemon", "dbus-send", "unshare", "mount") if shutil.which(t) is None]
    return tools + [os.path.basename(t) for t in (RTKIT, POLKITD) if not os.access(t, os.X_OK)]


class RealtimeKit:
    """rtkit-daemon on a system bus of its own, as a desktop has it, with the
    polkitd it asks. No login manager tells polkit that the bench's user sits
    at an active desktop, so polkitd, in a mount namespace of its own, reads
    one rule that grants that user what an active session has."""

    def __init__(self, work, user):
        self.work, self.user, self.procs = work, user, []
        folder = os.path.join(work, "system-bus")
        os.makedirs(folder)
        os.chmod(folder, 0o755)  # rtkit and polkitd may drop to users of their own
        self.address = "unix:path=" + os.path.join(folder, "socket")
        self.conf = os.path.join(folder, "bus.conf")
        with open(self.conf, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>system</type><listen>%s</listen><auth>EXTERNAL</auth>\n"
                    '<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>'
                    '<allow receive_sender="*"/></policy>\n'
                    "<includedir>/usr/share/dbus-1/system.d</includedir></busconfig>\n" % self.address)
        self.rules = os.path.join(folder, "rules.d")
        os.makedirs(self.rules)
        os.chmod(self.rules, 0o755)
        with open(os.path.join(self.rules, "50-sg-bench.rules"), "w") as f:
            f.write('polkit.addRule(function(action, subject) {\n'
                    '    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0 && subject.user == "%s")\n'
                    '        return polkit.Result.YES;\n});\n' % user.pw_name)

    def _env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DBUS_SYSTEM_BUS_ADDRESS": self.address}

    def _spawn(self, name, cmd, stdout=None):
        p = subprocess.Popen(cmd, env=self._env(), stdin=subprocess.DEVNULL,
                             stdout=stdout or open(os.path.join(self.work, name + ".log"), "wb"),
                             stderr=open(os.path.join(self.work, name + ".log"), "ab"), preexec_fn=os.setpgrp)
        self.procs.append(p)
        return p

    def _wait_name(self, name, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            r = subprocess.run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                               env=self._env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if b"boolean true" in r.stdout:
                return
            if any(p.poll() is not None for p in self.procs):
                break
            time.sleep(0.1)
        raise ServerError("%s did not come up on the system bus (logs in %s)" % (name, self.work))

    def start(self):
        bus = self._spawn("system-bus", ["dbus-daemon", "--config-file=" + self.conf, "--nofork", "--nopidfile",
                                         "--print-address"], stdout=subprocess.PIPE)
        if not bus.stdout.readline().strip():
            raise ServerError("the system bus did not start (see %s/system-bus.log)" % self.work)
        self._spawn("polkitd", ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                'mount --bind "$1" /etc/polkit-1/rules.d && exec "$2" --no-debug', "sh",
                                self.rules, POLKITD])
        self._wait_name("org.freedesktop.PolicyKit1")
        # It logs to syslog only: it forbids itself to grow any file.
        self._spawn("rtkit", [RTKIT])
        self._wait_name("org.freedesktop.RealtimeKit1")

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


def real_time_threads(pid):
    """How many of the process's threads run real-time (SCHED_FIFO or SCHED_RR)."""
    r = subprocess.run(["ps", "-L", "-o", "cls=", "-p", str(pid)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return sum(1 for c in r.stdout.split() if c in (b"FF", b"RR"))


def measure(build, server_kind, driver, busy, work, user=None, rtkit=False):
    latency = os.path.join(build, "bench", "sg_shot_latency")
    # The game's own folder, but for its shot: a steady tone.
    folder = copy_game(os.path.join(build, "game"), os.path.join(work, "game"))
    write_tone(os.path.join(folder, "fire.wav"))
    game = os.path.join(folder, "shooting-gallery")
    kit = None
    if user is not None:
        # What the user's programs read and write: the game's folder and the
        # home it plays in; the bench itself goes on as root.
        os.chmod(work, 0o755)
        kit = RealtimeKit(work, user) if rtkit else None
        home = os.path.join(work, "user-home")
        os.makedirs(home)
        for top in (folder, home):
            for root, dirs, files in os.walk(top):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.lchown(name, user.pw_uid, user.pw_gid)
    # Without rtkit, a system bus that is not there: none of the machine's own.
    system_bus = kit.address if kit else "unix:path=" + os.path.join(work, "no-system-bus") if user else None
    srv = SoundServer(work, server_kind, capture_tool(build), user=user, system_bus=system_bus)
    s = Session(work, "bench")
    children = []
    figures = {}
    try:
        if kit:
            kit.start()
        srv.start()
        s.start_x()
        s.start_wm()
        if busy:
            children.append(subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--quiet"],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(1)
        env = s.env()
        env.pop("SDL_DISKAUDIOFILE")
        env.update(srv.env(), SDL_AUDIODRIVER=driver)
        if user is not None:
            env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "xdg"))
        # To hold the game's stream at another cycle: PIPEWIRE_LATENCY=128/48000.
        if os.environ.get("PIPEWIRE_LATENCY"):
            env["PIPEWIRE_LATENCY"] = os.environ["PIPEWIRE_LATENCY"]
        g = subprocess.Popen(as_user(user) + [game], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(work, "game.stderr"), "wb"),
                             preexec_fn=ordinary_limits if user else None)
        children.append(g)
        stream = srv.wait_stream(15)
        if stream is None:
            raise RuntimeError("the game's stream never showed in the server (see %s)" % work)
        time.sleep(1)  # the menu is up
        figures["game_rt_threads"] = real_time_threads(g.pid)
        figures["server_rt_threads"] = real_time_threads(srv.servers[0].pid) if srv.servers else 0

        # ---- click to the first loud block at the monitor
        fifo = os.path.join(work, "monitor.fifo")
        out = os.path.join(work, "clicks.txt")
        os.mkfifo(fifo)
        lat = subprocess.Popen([latency, fifo, str(MENU_SPOT[0]), str(MENU_SPOT[1]), str(CLICKS), out],
                               env={"PATH": os.environ["PATH"], "DISPLAY": s.display},
                               stderr=open(os.path.join(work, "latency.stderr"), "wb"))
        stats = os.path.join(work, "clicks-cycle.txt")
        with open(fifo, "wb") as w:
            rec = srv.record(w, stats)
        deadline = time.time() + 60
        while not os.path.exists(out) and lat.poll() is None and time.time() < deadline:
            time.sleep(0.1)
        rec.terminate()
        rec.wait()
        lat.wait(10)
        heard, missed = [], 0
        if os.path.exists(out):
            for line in open(out):
                if line.startswith("click"):
                    heard.append(float(line.split()[1]))
                else:
                    missed += 1
        else:
            missed = CLICKS
        figures["median_ms"], figures["p90_ms"] = median_p90(heard)
        figures["clicks"], figures["missed"] = len(heard), missed
        cycle = srv.read_stats(stats)
        figures["cycle_frames"] = cycle.get("cycle_frames", 0)

        # ---- what the server says of the stream
        stream = srv.wait_stream(2) or stream
        figures["buffer_latency_ms"] = stream["buffer_us"] / 1000
        figures["sink_latency_ms"] = stream["sink_us"] / 1000
        watch = srv.watch_graph()
        time.sleep(2)
        nodes = srv.read_graph(watch)
        figures["quantum_ms"] = 0.0
        for n in nodes.values():
            if n["name"] == "auto_null" and n["rate"]:
                figures["quantum_ms"] = n["quantum"] / n["rate"] * 1000

        # ---- a 30 s grid round with a shot every 300 ms
        for spot in (GRID_TILE, ROUND_UP):
            s.click(*spot)
            time.sleep(0.5)
        s.click(*START)
        time.sleep(5.5)  # the countdown
        s.move(*IN_GRID)
        logged = srv.xruns()
        watch = srv.watch_graph()
        raw = os.path.join(work, "round.raw")
        stats = os.path.join(work, "round-cycle.txt")
        with open(raw, "wb") as w:
            rec = srv.record(w, stats)
        time.sleep(0.5)
        end = time.time() + 30
        while time.time() < end:
            s.click_here()
            time.sleep(0.3)
        time.sleep(TONE_S + 0.2)
        rec.terminate()
        rec.wait()
        nodes = srv.read_graph(watch)
        figures["round_cycle_frames"] = srv.read_stats(stats).get("cycle_frames", 0)
        with open(raw, "rb") as f:
            figures["silent_runs"], figures["longest_silence_ms"] = silent_runs(f.read())
        figures["xruns_logged"] = srv.xruns() - logged
        # PipeWire counts them for the game's own node, which pipewire-pulse
        # names after the stream, SDL's PipeWire driver after the device, and
        # the game's own output after the game.
        figures["xruns_counted"] = sum(n["errors"] for n in nodes.values()
                                       if n["name"] in ("Audio Stream", "Shooting Gallery"))
        figures["xruns"] = figures["xruns_logged"] + figures["xruns_counted"]
        figures["game_alive"] = int(g.poll() is None)
    finally:
        for p in reversed(children):
            if p.poll() is None:
                p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        s.close()
        srv.close()
        if kit:
            kit.close()
    return figures


def main():
    # Stopped, it still stops every server and game it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    build, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    setups = sys.argv[3:] or ["pipewire/", "pipewire/pipewire", "pipewire/pulseaudio", "pulseaudio/pulseaudio",
                              "pipewire/@user", "pipewire/@rtkit"]
    lines = []
    for setup in setups:
        server_kind, key = setup.split("/")
        driver, _, who = key.partition("@")
        # A server this machine lacks is a row that says so (a PipeWire
        # desktop has no pulseaudio, on purpose), not the end of the table.
        missing = missing_tools(server_kind) + (missing_rtkit() if who == "rtkit" else [])
        user, why = bench_user() if who else (None, None)
        if missing or why:
            why = why or "not installed: %s" % " ".join(missing)
            print("  %s server: %s" % (setup, why), file=sys.stderr, flush=True)
            lines.append("%s_%s_unavailable %s" % (server_kind, key, why))
            continue
        for load in ("idle", "busy"):
            work = tempfile.mkdtemp(prefix="sg-bench-sound-")
            print("  %s server, SDL driver %s%s, %s" % (server_kind, driver, " as " + who if who else "", load),
                  file=sys.stderr, flush=True)
            try:
                f = measure(build, server_kind, driver, load == "busy", work, user, who == "rtkit")
            except ServerError as e:
                print("    the server could not start: %s" % e, file=sys.stderr, flush=True)
                lines.append("%s_%s_unavailable could not start: %s" % (server_kind, key, str(e).splitlines()[0]))
                subprocess.run(["rm", "-rf", work])
                break
            print("    median %.1f ms, 90th percentile %.1f ms (%d heard, %d missed), cycle %d frames; "
                  "%d underruns, %d silent runs (cycle %d); real-time threads: game %d, server %d"
                  % (f["median_ms"], f["p90_ms"], f["clicks"], f["missed"], f["cycle_frames"], f.get("xruns", -1),
                     f.get("silent_runs", -1), f.get("round_cycle_frames", 0), f["game_rt_threads"],
                     f["server_rt_threads"]), file=sys.stderr, flush=True)
            for k, v in f.items():
                lines.append("%s_%s_%s_%s %s" % (server_kind, key, load, k, v))
            if not os.environ.get("SG_KEEP"):
                subprocess.run(["rm", "-rf", work])
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
