"""End-to-end cases of the game heard through a real sound server, PipeWire or
PulseAudio, as on a player's desktop: the stream as a volume mixer lists it,
the server restarted mid-round, no server at all, and the game's own
PipeWire stream filled in the graph's own cycle.

cases(e) takes the e2e module, whose steps these cases share."""

import ctypes
import ctypes.util
import os
import statistics
import subprocess
import threading
import time

from harness import Skip, check, copy_game, peak
from sound_server import SoundServer, capture_tool, missing_tools

MENU_SPOT = (400, 80)  # a shot, and nothing else
# The game's stream rests after this long without a sound; the first shot
# after is late by the graph's return to the stream's cycle (the README says
# how much), not by a whole cycle of the recorder's 2048 frames more.
REST_S = 10.5
REST_BUDGET_MS = 130


def _wakeups(pid):
    """The voluntary context switches of every thread of a process so far."""
    n = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                n += sum(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
        except OSError:
            pass  # a thread that ended
    return n


class Monitor:
    """The sink's monitor, recorded into a file; a new recorder after each server start."""

    def __init__(self, srv, path):
        self.srv, self.path, self.rec = srv, path, None

    def start(self):
        self.stop()
        self.rec = self.srv.record(open(self.path, "wb"))

    def stop(self):
        if self.rec is not None:
            self.rec.terminate()
            self.rec.wait(5)
            self.rec = None

    def size(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def heard_since(self, n0):
        with open(self.path, "rb") as f:
            f.seek(n0 - n0 % 4)
            return peak(f.read())


def cases(e):
    def _use_server(s, kind, a=None):
        missing = missing_tools(kind)
        if missing:
            raise Skip("missing tools: %s (scripts/deps.sh installs them)" % " ".join(missing))
        srv = SoundServer(s.work, kind, capture_tool(a and a.build_dir))
        s.on_close(srv.close)
        return srv

    def _shot_heard(s, mon, spot, within=1.0):
        """Clicks at spot (None: where the pointer is); whether the monitor gets a shot within the time."""
        n0 = mon.size()
        if spot is None:
            s.click_here()
        else:
            s.click(*spot)
        deadline = time.time() + within
        while time.time() < deadline:
            if mon.heard_since(n0) > 2000:
                return True
            time.sleep(0.02)
        return False

    def _sound_env(srv, driver):
        # None: no driver named, the game's and SDL's own choice.
        return dict(srv.env(), SDL_AUDIODRIVER=driver) if driver else srv.env()

    def _restart(s, a, kind, driver, then):
        """driver: the SDL driver the round is played on (None: the game's
        own choice); then: the one the game is started on after it."""
        srv = _use_server(s, kind, a)
        srv.start()
        s.start_x()
        s.start_wm()
        folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
        s.sound_env = _sound_env(srv, driver)
        looks, _ = e.start(s, folder)

        stream = srv.wait_stream(10)
        check(stream is not None, "the game's stream is not in the server")
        props = stream["props"]
        check(props.get("application.name") == "Shooting Gallery",
              "the stream's application is %r" % props.get("application.name"))
        check(props.get("media.role", "").lower() == "game", "the stream's role is %r" % props.get("media.role"))
        if kind == "pipewire" and driver is None:
            # The game's own stream, named for it wherever a mixer looks.
            for key in ("node.name", "media.name"):
                check(props.get(key) == "Shooting Gallery", "the game's own stream: %s is %r" % (key, props.get(key)))

        mon = Monitor(srv, os.path.join(s.work, "monitor.raw"))
        s.on_close(mon.stop)
        mon.start()
        # A shot on an empty spot of the menu, until one is heard: PulseAudio's
        # null sink may take two seconds to start.
        deadline = time.time() + 5
        while not _shot_heard(s, mon, MENU_SPOT, 0.5):
            check(time.time() < deadline, "no shot heard at the server's monitor in 5 s")
        s.click(225, 295)
        s.wait_for("the grid screen", e.on_grid(looks), timeout=5)
        s.click(*e.ROUND_UP)  # a 30 s round: room for the restart and what follows
        time.sleep(0.3)
        s.click(*e.START)
        started = time.time()
        s.wait_for("the countdown", lambda sh: e.green_digit(sh) > 300, timeout=5)
        # Off the grid: each click is a shot heard, and changes nothing in the round.
        s.move(*e.PARK)
        time.sleep(max(0.0, started + 6.5 - time.time()))
        check(_shot_heard(s, mon, None), "no shot heard in the round before the restart")

        # PulseAudio's null sink starts a new stream only when the block it
        # renders while idle ends, up to 2.4 s later; a desktop's sound card does not.
        heard_within = 2.0 if kind == "pipewire" else 4.5
        # Stopped as a desktop restarts its sound, then killed as by a crash.
        back_after = {}
        for how, end in (("restart", srv.stop), ("crash", srv.kill)):
            # A server that goes has been up a while: the game takes a device
            # as flowing only after a few mixes, and waits longer for a new one.
            time.sleep(0.5)
            mon.stop()
            end()
            time.sleep(0.5)
            srv.start()
            back = time.time()
            mon.start()
            reopened = again = None
            while again is None and time.time() < back + heard_within + 1:
                check(s.alive(), "the game ended when its sound server went away:\n%s" % s.stderr()[-2000:])
                if reopened is None and srv.streams():
                    reopened = time.time() - back
                if _shot_heard(s, mon, None, 0.25):
                    again = time.time() - back
                    # Heard, its stream was back by then, if not seen before.
                    reopened = again if reopened is None else reopened
            check(reopened is not None and reopened <= 2.0, "%s: the game's stream not back within 2 s of the server's "
                  "return (%s)" % (how, "after %.1f s" % reopened if reopened else "not at all"))
            check(again is not None and again <= heard_within, "%s: the shot not heard again within %.1f s of the "
                  "server's return (%s)" % (how, heard_within, "after %.1f s" % again if again else "not at all"))
            back_after[how] = (reopened, again)
        check(not s.dialogs(), "a message box showed after the restart")

        shot = s.wait_for("the grid results", e.results_shown(6), timeout=40, name="grid-results")
        took = shot.when - started
        # The countdown and the 30 s round, its clock not held up by the restart.
        check(33 <= took <= 38.5, "the round ended %.1f s after Start" % took)
        save = e.read_save(os.path.join(folder, "Save.dat"))
        check(e.record(save, 1) == e.grid_final(0, 0, 0, 30), "grid best score %s after a round of shots off the grid"
              % e.record(save, 1))
        check(_shot_heard(s, mon, None), "no shot heard on the results screen")
        e.leave_to_menu_and_quit(s, looks)

        # Started again on the other driver: whichever plays, the stream is the game's.
        s.sound_env = _sound_env(srv, then)
        looks, _ = e.start(s, folder, tag="then-%s" % (then or "own-choice"))
        stream = srv.wait_stream(10)
        check(stream is not None and stream["props"].get("application.name") == "Shooting Gallery",
              "driver %s: the stream %s" % (then, stream and stream["props"]))
        # On a PipeWire desktop, PipeWire itself: its PulseAudio server heard a shot 35 ms after the click, not 16.
        check(kind != "pipewire" or stream["props"].get("client.api") != "pipewire-pulse",
              "driver %s: the game plays through PipeWire's PulseAudio server" % then)
        e.quit_from_menu(s, looks)
        print("%s with %s, stream back and shot heard after a restart: %.2f and %.2f s, a crash: %.2f and %.2f s"
              % ((kind, "SDL's %s driver" % driver if driver else "the game's own choice")
                 + back_after["restart"] + back_after["crash"]))

    def sound_server_pipewire(s, a):
        """Through PipeWire on the game's own stream (no driver named): the stream named and its role; the
        server restarted and killed mid-round, sound back within 2 s; then SDL's PipeWire driver named."""
        _restart(s, a, "pipewire", None, "pipewire")

    def sound_server_pulseaudio(s, a):
        """The same through plain PulseAudio, then SDL's own choice of driver."""
        _restart(s, a, "pulseaudio", "pulseaudio", None)

    def sound_server_pipewire_cycle(s, a):
        """No driver named on a PipeWire desktop, a shot reaches the sink's monitor within about two of the
        graph's cycles of the click: the game's stream is filled in the graph's own cycle (SDL's PipeWire
        driver fills after the graph asks, and is heard a cycle later)."""
        srv = _use_server(s, "pipewire", a)
        if not srv.capture:
            raise Skip("no sg_pw_capture in the build (libpipewire-0.3-dev)")
        xtst = ctypes.util.find_library("Xtst")
        if not xtst:
            raise Skip("no libXtst")
        srv.start()
        s.start_x()
        s.start_wm()
        folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
        s.sound_env = srv.env()
        looks, _ = e.start(s, folder)
        check(srv.wait_stream(10) is not None, "the game's stream is not in the server")
        s.move(*MENU_SPOT)

        # The press is sent from this process (an xdotool process adds tens of
        # milliseconds); each buffer of the monitor is timed as it arrives.
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        test = ctypes.CDLL(xtst)
        test.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        dpy = x11.XOpenDisplay(s.display.encode())
        check(dpy, "no connection to the X server")
        s.on_close(lambda: x11.XCloseDisplay(dpy))
        rd, wr = os.pipe()
        stats = os.path.join(s.work, "cycle.txt")
        with os.fdopen(wr, "wb") as w:
            rec = srv.record(w, stats)
        arrivals = []  # (time, loud)

        def read():
            while True:
                data = os.read(rd, 1 << 16)
                at = time.monotonic()
                if not data:
                    return
                arrivals.append((at, peak(data) > 2000))
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        time.sleep(1)
        def shoot(pause):
            # The last shot over, and the press at a new phase of the cycle.
            while arrivals and any(loud for at, loud in arrivals[-20:]):
                time.sleep(0.05)
            time.sleep(pause)
            n0 = len(arrivals)
            pressed = time.monotonic()
            test.XTestFakeButtonEvent(dpy, 1, 1, 0)
            test.XTestFakeButtonEvent(dpy, 1, 0, 0)
            x11.XSync(dpy, 0)
            deadline = pressed + 1
            while time.monotonic() < deadline:
                loud = [at for at, l in arrivals[n0:] if l and at > pressed]
                if loud:
                    return (loud[0] - pressed) * 1000
                time.sleep(0.002)
            return None
        heard = [ms for ms in (shoot(0.2 + (i * 0.0037) % 0.011) for i in range(15)) if ms is not None]
        # Silent a few seconds, the game's stream lets the graph go; the next
        # shot wakes it, and the graph goes back to the stream's cycle.
        rested = [shoot(REST_S + i * 0.0037) for i in range(2)]
        # Minimised, it rests at once, and is up again when the window is back:
        # the first shot after costs nothing.
        env = {"PATH": os.environ.get("PATH", ""), "DISPLAY": s.display}
        windows = subprocess.run(["xdotool", "search", "--pid", str(s.game.pid)], env=env, capture_output=True,
                                 text=True).stdout.split()
        for w in windows:
            subprocess.run(["xdotool", "windowminimize", w], env=env)
        time.sleep(0.5)
        # PipeWire wakes twice a cycle: 375 times a second held at 256 frames,
        # about 47 at the recorder's 2048.
        before, began = _wakeups(srv.servers[0].pid), time.monotonic()
        time.sleep(2)
        minimised = (_wakeups(srv.servers[0].pid) - before) / (time.monotonic() - began)
        for w in windows:
            subprocess.run(["xdotool", "windowactivate", "--sync", w], env=env)
        s.move(*MENU_SPOT)
        restored = shoot(0.5)
        rec.terminate()
        rec.wait(5)
        reader.join(5)
        cycle = srv.read_stats(stats).get("cycle_frames", 0)
        check(cycle > 0, "the recorder saw no cycle")
        cycle_ms = cycle / 48.0
        check(len(heard) >= 12, "only %d of 15 shots heard at the monitor" % len(heard))
        median, fastest = statistics.median(heard), min(heard)
        print("click to the monitor: median %.1f ms, fastest %.1f ms over %d shots, the graph's cycle %d frames "
              "(%.1f ms): %.2f and %.2f cycles" % (median, fastest, len(heard), cycle, cycle_ms,
                                                  median / cycle_ms, fastest / cycle_ms))
        # A press lands at any phase of the cycle, so the shots spread over one
        # cycle; the fastest waited least for the next and, filled in the
        # graph's cycle, is heard one cycle later plus the game's own part (a
        # millisecond or two). SDL's driver takes a cycle more. The fastest
        # is the figure a busy machine moves least: a shot delayed by another
        # program raises the median, not the fastest of fifteen.
        check(fastest <= 1.5 * cycle_ms + 2, "the fastest shot reached the monitor %.1f ms after the click, %.2f of "
              "the graph's %d-frame cycles: not filled in the graph's own cycle"
              % (fastest, fastest / cycle_ms, cycle))
        print("first shot after a rest: %s ms; after the window was minimised and back: %s ms"
              % (", ".join("%.1f" % ms if ms else "none" for ms in rested), "%.1f" % restored if restored else "none"))
        check(all(ms is not None for ms in rested), "a shot after a rest was not heard within a second")
        check(max(rested) <= REST_BUDGET_MS, "a shot after a rest reached the monitor %.1f ms after the click"
              % max(rested))
        print("PipeWire minimised: %.0f wake-ups a second" % minimised)
        check(minimised < 150, "minimised and silent, the game held PipeWire at %.0f wake-ups a second" % minimised)
        # One shot, which a busy machine moves (8-11 ms quiet, 28 ms beside
        # three other test roots): bounded by one of the recorder's 2048-frame
        # cycles, which a stream still resting after the restore would add to
        # its return (a shot after a rest: 58-86 ms).
        check(restored is not None and restored <= 2048 / 48.0, "the first shot after the window came back "
              "reached the monitor %s ms after the click" % restored)
        e.quit_from_menu(s, looks)

    def sound_server_absent(s, a):
        """No server: the next driver SDL finds plays; with none, the box for a device that cannot be opened."""
        srv = _use_server(s, "pulseaudio")
        s.start_x()
        folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
        # PipeWire missing, PulseAudio there: the game plays through it.
        srv.start()
        s.sound_env = dict(srv.env(), SDL_AUDIODRIVER="pipewire,pulseaudio")
        looks, _ = e.start(s, folder)
        stream = srv.wait_stream(10)
        check(stream is not None, "no stream in PulseAudio when PipeWire is missing")
        mon = Monitor(srv, os.path.join(s.work, "monitor.raw"))
        s.on_close(mon.stop)
        mon.start()
        time.sleep(0.3)
        deadline = time.time() + 5
        while not _shot_heard(s, mon, MENU_SPOT, 0.5):
            check(time.time() < deadline, "no shot heard through PulseAudio in 5 s")
        mon.stop()
        e.quit_from_menu(s, looks)
        srv.stop()

        # No server at all, a driver named or SDL's own choice: the box, then the end.
        for tag, driver in (("pipewire", "pipewire"), ("pulseaudio", "pulseaudio"), ("sdl-choice", None)):
            s.sound_env = dict(srv.env())
            if driver:
                s.sound_env["SDL_AUDIODRIVER"] = driver
            began = time.time()
            s.start_game(os.path.join(folder, "shooting-gallery"), tag=tag)
            menu = e.on_menu(looks)
            while not s.dialogs():
                check(s.alive(), "%s, no server: the game ended without a box (exit %s):\n%s"
                      % (tag, s.game.returncode, s.stderr()[-2000:]))
                check(time.time() < began + 15, "%s, no server: neither a box nor the menu in 15 s" % tag)
                if driver is None and menu(s.capture()):
                    break  # another driver of this machine opened a device
                time.sleep(0.1)
            if not s.dialogs():
                e.quit_from_menu(s, looks)
                print("%s, no server: SDL found another device" % tag)
                continue
            check(s.dismiss_dialog() is not None, "%s: the box went away by itself" % tag)
            rc = s.wait_exit(10, "the game to end without a sound server (%s)" % tag)
            check(rc != 0, "%s, no server: exit status 0" % tag)
            print("%s, no server: the box after %.1f s" % (tag, time.time() - began))

    return {f.__name__: f for f in (sound_server_pipewire, sound_server_pulseaudio, sound_server_absent,
                                    sound_server_pipewire_cycle)}
