#!/usr/bin/env python3
"""The game heard through a real sound server, as on a player's desktop.

    bench/sound_server.py BUILD_DIR OUT_FILE [SETUP ...]

A SETUP is SERVER/DRIVER: the private sound session (tests/e2e/sound_server.py)
and the SDL audio driver the game is started with, none for the game's and
SDL's own choice; by default pipewire/, pipewire/pipewire, pipewire/pulseaudio
and pulseaudio/pulseaudio. Each is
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
from sound_server import ServerError, SoundServer, capture_tool, missing_tools  # noqa: E402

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


def measure(build, server_kind, driver, busy, work):
    latency = os.path.join(build, "bench", "sg_shot_latency")
    # The game's own folder, but for its shot: a steady tone.
    folder = copy_game(os.path.join(build, "game"), os.path.join(work, "game"))
    write_tone(os.path.join(folder, "fire.wav"))
    game = os.path.join(folder, "shooting-gallery")
    srv = SoundServer(work, server_kind, capture_tool(build))
    s = Session(work, "bench")
    children = []
    figures = {}
    try:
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
        # To try the game's stream at another cycle: PIPEWIRE_LATENCY=128/48000.
        if os.environ.get("PIPEWIRE_LATENCY"):
            env["PIPEWIRE_LATENCY"] = os.environ["PIPEWIRE_LATENCY"]
        g = subprocess.Popen([game], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(work, "game.stderr"), "wb"))
        children.append(g)
        stream = srv.wait_stream(15)
        if stream is None:
            raise RuntimeError("the game's stream never showed in the server (see %s)" % work)
        time.sleep(1)  # the menu is up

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
    return figures


def main():
    # Stopped, it still stops every server and game it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    build, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    setups = sys.argv[3:] or ["pipewire/", "pipewire/pipewire", "pipewire/pulseaudio", "pulseaudio/pulseaudio"]
    lines = []
    for setup in setups:
        server_kind, driver = setup.split("/")
        # A server this machine lacks is a row that says so (a PipeWire
        # desktop has no pulseaudio, on purpose), not the end of the table.
        missing = missing_tools(server_kind)
        if missing:
            print("  %s server: not installed: %s" % (server_kind, " ".join(missing)), file=sys.stderr, flush=True)
            lines.append("%s_%s_unavailable not installed: %s" % (server_kind, driver, " ".join(missing)))
            continue
        for load in ("idle", "busy"):
            work = tempfile.mkdtemp(prefix="sg-bench-sound-")
            print("  %s server, SDL driver %s, %s" % (server_kind, driver, load), file=sys.stderr, flush=True)
            try:
                f = measure(build, server_kind, driver, load == "busy", work)
            except ServerError as e:
                print("    the server could not start: %s" % e, file=sys.stderr, flush=True)
                lines.append("%s_%s_unavailable could not start: %s" % (server_kind, driver, str(e).splitlines()[0]))
                subprocess.run(["rm", "-rf", work])
                break
            print("    median %.1f ms, 90th percentile %.1f ms (%d heard, %d missed), cycle %d frames; "
                  "%d underruns, %d silent runs (cycle %d)"
                  % (f["median_ms"], f["p90_ms"], f["clicks"], f["missed"], f["cycle_frames"], f.get("xruns", -1),
                     f.get("silent_runs", -1), f.get("round_cycle_frames", 0)), file=sys.stderr, flush=True)
            for k, v in f.items():
                lines.append("%s_%s_%s_%s %s" % (server_kind, driver, load, k, v))
            if not os.environ.get("SG_KEEP"):
                subprocess.run(["rm", "-rf", work])
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
