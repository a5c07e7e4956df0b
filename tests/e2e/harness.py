"""The real game in a real X server: Xvfb, xdotool and screenshots read by pixels.

Everything a scenario needs lives on Session: one X server, at most one game
process at a time, the work folder where screenshots, logs and the recorded
audio go. Coordinates given to Session methods are in the game's 800 x 600
frame; Session maps them onto the screen, letterboxed and scaled as the game
shows them.
"""

import ctypes
import math
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

FRAME_W, FRAME_H = 800, 600
NOBODY = 65534

# Exact colours of the game's drawing.
BLACK = (0, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
MAGENTA = (255, 0, 255)

PICTURES = [
    "Target1.bmp", "Target2.bmp", "Target3.bmp", "Bullets.bmp", "Mire.bmp", "back.bmp",
    "Mire2.bmp", "back2.bmp", "back22.bmp", "back21.bmp", "Menu1.bmp", "Menu2.bmp",
]
SOUNDS = ["fire.wav", "reload.wav"]


class Fail(Exception):
    pass


class Skip(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Fail(message)


def _die_with_parent():
    # A driver killed by ctest's timeout must not leave Xvfb or the game behind.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def need_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        raise Skip("missing tools: %s (scripts/deps.sh installs them)" % " ".join(missing))


# ---------------------------------------------------------------- pictures

class Picture:
    """A BMP as the game's files hold it, rows top-down, pixels (r, g, b)."""

    def __init__(self, path):
        with open(path, "rb") as f:
            d = f.read()
        if d[:2] != b"BM":
            raise ValueError("%s is not a BMP" % path)
        off = struct.unpack_from("<I", d, 10)[0]
        hsize = struct.unpack_from("<I", d, 14)[0]
        w, h, _planes, bpp, comp = struct.unpack_from("<iiHHI", d, 18)
        if comp not in (0, 3) or bpp not in (8, 24, 32):
            raise ValueError("%s: unsupported BMP (%d bpp, compression %d)" % (path, bpp, comp))
        bottom_up = h > 0
        h = abs(h)
        stride = (w * bpp + 31) // 32 * 4
        palette = []
        if bpp == 8:
            ncol = struct.unpack_from("<I", d, 46)[0] or 256
            for i in range(ncol):
                b, g, r = d[14 + hsize + 4 * i: 14 + hsize + 4 * i + 3]
                palette.append((r, g, b))
        self.w, self.h = w, h
        self.rows = []
        for y in range(h):
            src = off + (h - 1 - y if bottom_up else y) * stride
            if bpp == 8:
                self.rows.append([palette[i] for i in d[src:src + w]])
            else:
                n = bpp // 8
                self.rows.append([(d[src + n * x + 2], d[src + n * x + 1], d[src + n * x]) for x in range(w)])

    def samples(self, step=2, keyed=False, box=None):
        """(x, y, colour) every step pixels; without the transparent ones when keyed."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        out = []
        for y in range(y0, y1, step):
            row = self.rows[y]
            for x in range(x0, x1, step):
                c = row[x]
                if keyed and c == MAGENTA:
                    continue
                out.append((x, y, c))
        return out


# ---------------------------------------------------------------- screenshots

class Shot:
    """One screenshot of the root window, read through the frame's letterbox."""

    def __init__(self, data, w, h, when):
        self.data, self.w, self.h, self.when = data, w, h, when
        self.scale = min(w / FRAME_W, h / FRAME_H)
        self.ox = (w - round(FRAME_W * self.scale)) // 2
        self.oy = (h - round(FRAME_H * self.scale)) // 2

    def screen_px(self, x, y):
        i = (y * self.w + x) * 3
        return (self.data[i], self.data[i + 1], self.data[i + 2])

    def px(self, fx, fy):
        """The frame pixel (fx, fy) as scaled onto the screen."""
        x = self.ox + int((fx + 0.5) * self.scale)
        y = self.oy + int((fy + 0.5) * self.scale)
        i = (y * self.w + x) * 3
        return (self.data[i], self.data[i + 1], self.data[i + 2])

    def count(self, box, pred, step=1):
        x0, y0, x1, y1 = box
        n = 0
        for y in range(y0, y1, step):
            for x in range(x0, x1, step):
                if pred(self.px(x, y)):
                    n += 1
        return n

    def fraction(self, box, pred, step=2):
        x0, y0, x1, y1 = box
        total = len(range(x0, x1, step)) * len(range(y0, y1, step))
        return self.count(box, pred, step) / total

    def region(self, box, pred=None):
        """The pixels of a frame box (or a mask of them), to compare two frames."""
        x0, y0, x1, y1 = box
        if pred is None:
            return tuple(self.px(x, y) for y in range(y0, y1) for x in range(x0, x1))
        return tuple(pred(self.px(x, y)) for y in range(y0, y1) for x in range(x0, x1))

    def match(self, samples, fx, fy):
        """Share of a picture's samples found exactly at frame position (fx, fy)."""
        if not samples:
            return 0.0
        hit = 0
        for x, y, c in samples:
            X, Y = fx + x, fy + y
            if 0 <= X < FRAME_W and 0 <= Y < FRAME_H and self.px(X, Y) == c:
                hit += 1
        return hit / len(samples)


def is_black(c):
    return c == BLACK


def is_green(c):
    return c == GREEN


def is_blue(c):
    return c == BLUE


# ---------------------------------------------------------------- the session

class Session:
    def __init__(self, work, name):
        self.work = work
        self.name = name
        self.xvfb = None
        self.display = None
        self.game = None
        self.game_log = None
        self.n = 0
        self.writers = []
        self.audio = None
        self.screen = (FRAME_W, FRAME_H)
        self.last = None
        self.wm = None
        self.locale = {"LANG": "C.UTF-8"}
        self.wayland = None  # the runtime folder of a Wayland compositor, once started
        self.runtime = None  # the game's runtime folder, made as it starts
        # A sound server's environment for the game, in place of the disk driver.
        self.sound_env = None
        self.closers = []

    # ---- X server
    def start_x(self, w=FRAME_W, h=FRAME_H):
        need_tools("Xvfb", "xdotool", "import", "convert", "xwininfo", "xprop")
        r, wfd = os.pipe()
        # -displayfd: the server takes the first free display number, so tests
        # can run side by side without agreeing on numbers.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % (w, h), "-nolisten", "tcp", "-noreset"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "wb"),
            preexec_fn=_die_with_parent)
        os.close(wfd)
        data = b""
        deadline = time.time() + 15
        while not data.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            data += chunk
        os.close(r)
        check(data.strip().isdigit(), "Xvfb did not start (see %s/xvfb.log)" % self.work)
        self.display = ":" + data.strip().decode()
        self.screen = (w, h)

    def start_wayland(self):
        """weston in a window of the X server, drawing on the processor: a
        Wayland session with no graphics processor. It is the window manager
        too, and the game then runs on SDL's Wayland driver."""
        need_tools("weston")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        w, h = self.screen
        self.wm = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so", "--socket=wayland-sg",
             "--width=%d" % w, "--height=%d" % h, "--idle-time=0", "--no-config"],
            env={"PATH": os.environ.get("PATH", ""), "DISPLAY": self.display, "HOME": self.work,
                 "XDG_RUNTIME_DIR": runtime},
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "weston.log"), "wb"),
            preexec_fn=_die_with_parent)
        deadline = time.time() + 15
        while not os.path.exists(os.path.join(runtime, "wayland-sg")):
            check(time.time() < deadline and self.wm.poll() is None,
                  "weston did not start (see %s/weston.log)" % self.work)
            time.sleep(0.05)
        self.wayland = runtime

    def start_wm(self):
        """openbox, a small window manager, as a desktop would have one."""
        self.wm = subprocess.Popen(["openbox"], env={"PATH": os.environ.get("PATH", ""), "DISPLAY": self.display,
                                                     "HOME": self.work},
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "wm.log"), "wb"),
                                   preexec_fn=_die_with_parent)
        deadline = time.time() + 10
        while "window id" not in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_rc=False):
            check(time.time() < deadline and self.wm.poll() is None, "openbox did not start")
            time.sleep(0.05)
        # openbox announces itself before it maps anything; under load a window
        # mapped in between waits for ever. Ready means a window gets mapped:
        # a probe that is not shown soon is taken down and another one tried.
        env = {"PATH": os.environ.get("PATH", ""), "DISPLAY": self.display}
        deadline = time.time() + 30
        while True:
            probe = subprocess.Popen(["xmessage", "-name", "sg-wm-probe", "-timeout", "30", "probe"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                shown = False
                give_up = time.time() + 2
                while not shown and time.time() < give_up:
                    ids = self.x("xdotool", "search", "--onlyvisible", "--classname", "sg-wm-probe", check_rc=False)
                    shown = bool(ids.strip())
                    if not shown:
                        time.sleep(0.05)
            finally:
                probe.kill()
                probe.wait()
            if shown:
                return
            check(time.time() < deadline and self.wm.poll() is None, "openbox maps no window")

    def env(self):
        e = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.work,
            "XDG_DATA_HOME": os.path.join(self.work, "xdg"),
            "DISPLAY": self.display,
        }
        if self.runtime:
            e["XDG_RUNTIME_DIR"] = self.runtime
        if self.sound_env is None:
            e.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio)
        else:
            e.update(self.sound_env)
        e.update(self.locale)
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                e[k] = os.environ[k]
        e["LSAN_OPTIONS"] = self.leak_options()
        if self.wayland:
            e.update(SDL_VIDEODRIVER="wayland", WAYLAND_DISPLAY="wayland-sg", XDG_RUNTIME_DIR=self.wayland)
        return e

    def leak_options(self):
        """The caller's leak options, with our system-library suppressions added to theirs."""
        options, text = [], ""
        for opt in os.environ.get("LSAN_OPTIONS", "").split(":"):
            if opt.startswith("suppressions="):
                with open(opt.split("=", 1)[1]) as f:
                    text += f.read() + "\n"
            elif opt:
                options.append(opt)
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")) as f:
            text += f.read()
        path = os.path.join(self.work, "lsan.supp")
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)
        return ":".join(options + ["suppressions=" + path])

    def x(self, *args, check_rc=True):
        r = subprocess.run(list(args), env={"PATH": os.environ.get("PATH", ""), "DISPLAY": self.display},
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if check_rc and r.returncode != 0:
            raise Fail("%s failed: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode(errors="replace")

    # ---- the game
    def start_game(self, exe, as_nobody=False, audio_path=None, tag="game", env_changes=None, args=()):
        check(self.game is None, "a game is already running")
        self.audio = audio_path or os.path.join(self.work, "%s-audio.raw" % tag)
        if os.path.exists(self.audio) and not os.path.isdir(self.audio):
            os.remove(self.audio)
        self.game_log = os.path.join(self.work, "%s.stderr" % tag)
        # Every login session has a runtime folder of its user's own; without
        # one the Wayland library, which SDL3 tries first, complains on stderr.
        self.runtime = os.path.join(self.work, "%s-runtime" % tag)
        if not os.path.isdir(self.runtime):
            os.mkdir(self.runtime, 0o700)
            if as_nobody:
                os.chown(self.runtime, NOBODY, NOBODY)
        cmd = [exe, *args]
        if as_nobody:
            cmd = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                   "--pdeathsig=KILL", exe, *args]
        env = self.env()
        for k, v in (env_changes or {}).items():  # None takes the variable away
            env.pop(k, None)
            if v is not None:
                env[k] = v
        self.game = subprocess.Popen(cmd, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                     stdout=open(os.path.join(self.work, "%s.stdout" % tag), "wb"),
                                     stderr=open(self.game_log, "wb"), preexec_fn=_die_with_parent)
        self.started = time.time()

    def game_uid(self):
        with open("/proc/%d/status" % self.game.pid) as f:
            for line in f:
                if line.startswith("Uid:"):
                    return int(line.split()[1])
        return None

    def stderr(self):
        try:
            with open(self.game_log, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def alive(self):
        return self.game is not None and self.game.poll() is None

    def wait_exit(self, timeout, what="the game to exit"):
        check(self.game is not None, "no game was started")
        try:
            rc = self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            self.capture("still-running")
            raise Fail("timed out after %.0f s waiting for %s" % (timeout, what))
        self.game = None
        return rc

    def kill_game(self):
        if self.game is not None:
            if self.game.poll() is None:
                self.game.kill()
            self.game.wait()
            self.game = None

    def game_error(self):
        """Sanitizer or error reports in the game's stderr."""
        text = self.stderr()
        for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            if marker in text:
                return text
        return None

    def on_close(self, fn):
        """fn() is called at close, after the game is gone; the last given first."""
        self.closers.append(fn)

    def close(self):
        self.kill_game()
        while self.closers:
            self.closers.pop()()
        if self.wm is not None:
            if self.wm.poll() is None:
                self.wm.kill()
            self.wm.wait()
            self.wm = None
        if self.xvfb is not None:
            if self.xvfb.poll() is None:
                self.xvfb.terminate()
                try:
                    self.xvfb.wait(5)
                except subprocess.TimeoutExpired:
                    self.xvfb.kill()
                    self.xvfb.wait()
            self.xvfb = None
        for p in self.writers:
            try:
                p.wait(20)
            except subprocess.TimeoutExpired:
                p.kill()
        self.writers = []

    # ---- seeing
    def capture(self, name=None):
        w, h = self.screen
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                           env={"PATH": os.environ.get("PATH", ""), "DISPLAY": self.display},
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        check(r.returncode == 0 and len(r.stdout) == w * h * 3,
              "screenshot failed: %s" % r.stderr.decode(errors="replace").strip())
        shot = Shot(r.stdout, w, h, time.time())
        self.last = shot
        if name:
            self.keep(shot, name)
        return shot

    def keep(self, shot, name):
        """Writes the screenshot as a PNG in the work folder, in the background."""
        self.n += 1
        path = os.path.join(self.work, "%03d-%s.png" % (self.n, name))
        p = subprocess.Popen(["convert", "-size", "%dx%d" % (shot.w, shot.h), "-depth", "8", "rgb:-", path],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.stdin.write(shot.data)
        p.stdin.close()
        self.writers.append(p)
        return path

    def wait_for(self, what, cond, timeout=5.0, name=None):
        """Screenshots until cond(shot) is true; the shot that met it is kept."""
        deadline = time.time() + timeout
        while True:
            shot = self.capture()
            if cond(shot):
                self.keep(shot, name or what.replace(" ", "-")[:40])
                return shot
            if self.game is not None and self.game.poll() is not None:
                self.keep(shot, "exited")
                raise Fail("the game exited (status %s) while waiting for %s; stderr:\n%s"
                           % (self.game.returncode, what, self.stderr()[-2000:]))
            if time.time() > deadline:
                path = self.keep(shot, "timeout")
                raise Fail("timed out after %.1f s waiting for %s (last screenshot %s)" % (timeout, what, path))
            time.sleep(0.04)

    # ---- acting
    def to_screen(self, fx, fy):
        w, h = self.screen
        s = min(w / FRAME_W, h / FRAME_H)
        ox = (w - round(FRAME_W * s)) // 2
        oy = (h - round(FRAME_H * s)) // 2
        return ox + int((fx + 0.5) * s), oy + int((fy + 0.5) * s)

    def move(self, fx, fy):
        self.x("xdotool", "mousemove", *map(str, self.to_screen(fx, fy)))

    def click(self, fx, fy):
        self.x("xdotool", "mousemove", *map(str, self.to_screen(fx, fy)), "click", "1")

    def click_here(self):
        self.x("xdotool", "click", "1")

    # ---- the error box
    def dialogs(self):
        """Mapped top-level dialog windows: (id, x, y, w, h)."""
        out = []
        tree = self.x("xwininfo", "-root", "-children", check_rc=False)
        for line in tree.splitlines():
            line = line.strip()
            if not line.startswith("0x"):
                continue
            wid = line.split()[0]
            props = self.x("xprop", "-id", wid, "_NET_WM_WINDOW_TYPE", check_rc=False)
            if "_NET_WM_WINDOW_TYPE_DIALOG" not in props:
                continue
            info = self.x("xwininfo", "-id", wid, check_rc=False)
            vals = {}
            for l in info.splitlines():
                if ":" in l:
                    k, v = l.split(":", 1)
                    vals[k.strip()] = v.strip()
            if vals.get("Map State") != "IsViewable":
                continue
            out.append((wid, int(vals["Absolute upper-left X"]), int(vals["Absolute upper-left Y"]),
                        int(vals["Width"]), int(vals["Height"])))
        return out

    def dialog_picture(self, timeout=8.0):
        """The error box's own pixels once drawn and still: (w, h, rgb bytes)."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            boxes = self.dialogs()
            if boxes:
                _, x, y, w, h = boxes[0]
                shot = self.capture()
                rows = b"".join(shot.data[((y + r) * shot.w + x) * 3:((y + r) * shot.w + x + w) * 3] for r in range(h))
                if rows == last and len(set(rows)) > 1:
                    self.keep(shot, "error-box")
                    return w, h, rows
                last = rows
            elif not self.alive():
                break
            time.sleep(0.1)
        raise Fail("no error box drawn within %.0f s" % timeout)

    def dismiss_dialog(self, timeout=8.0):
        """Waits for the error box and presses its OK button, as a player would."""
        deadline = time.time() + timeout
        while True:
            boxes = self.dialogs()
            if boxes:
                break
            if not self.alive():
                return None
            if time.time() > deadline:
                path = self.keep(self.capture(), "no-dialog")
                raise Fail("no error box appeared within %.0f s (screenshot %s)" % (timeout, path))
            time.sleep(0.05)
        wid, x, y, w, h = boxes[0]
        self.keep(self.capture(), "error-box")
        # The one button sits centred near the bottom of SDL's box.
        self.x("xdotool", "mousemove", str(x + w // 2), str(y + h - 28), "click", "1")
        end = time.time() + 3
        while time.time() < end and self.alive():
            time.sleep(0.05)
        if self.alive():
            self.x("xdotool", "key", "--window", wid, "Return", check_rc=False)
        return boxes[0]

    # ---- hearing
    def audio_bytes(self):
        try:
            with open(self.audio, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def audio_rate(self, seconds=1.0):
        """Bytes a second the sound device writes, measured once it has begun."""
        deadline = time.time() + 10
        while not self.audio_bytes():
            check(time.time() < deadline and self.alive(), "no audio recorded at %s" % self.audio)
            time.sleep(0.05)
        t0, n0 = time.time(), len(self.audio_bytes())
        time.sleep(seconds)
        return (len(self.audio_bytes()) - n0) / (time.time() - t0)


# Rates a sound device runs at. Under SDL 2 the disk driver takes the game's
# own 22050 Hz; SDL 3 runs it at a rate of its own and converts.
DEVICE_RATES = (8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000)


def sample_format(raw):
    """'f' when recorded audio is 32-bit floats, else 'h' (16-bit integers).

    Found from the data: the device's format is SDL's choice. Read as floats,
    16-bit samples give values that are not numbers, huge or vanishingly
    small; real float audio stays within full scale. Silence reads as either.
    """
    words = raw[:len(raw) // 4 * 4]
    values = [v for v in struct.unpack("<%df" % (len(words) // 4), words) if v != 0.0]
    if not values:
        return "h"
    sane = all(math.isfinite(v) and abs(v) <= 2.0 for v in values)
    tiny = sum(1 for v in values if abs(v) < 1e-6)
    return "f" if sane and tiny * 20 < len(values) else "h"


def sample_size(fmt):
    return 4 if fmt == "f" else 2


def peak(raw, start=0, end=None):
    """Largest absolute sample, on a 16-bit scale whatever the recorded format."""
    start = max(0, start - start % 4)
    chunk = raw[start:end]
    fmt = sample_format(chunk)
    size = sample_size(fmt)
    chunk = chunk[:len(chunk) // size * size]
    if not chunk:
        return 0
    samples = struct.unpack("<%d%s" % (len(chunk) // size, fmt), chunk)
    top = max(max(samples), -min(samples))
    return int(top * 32768) if fmt == "f" else top


def device_rate_near(bytes_per_second, fmt, channels=2):
    """The standard rate within 15 % of what was measured, or None."""
    frames = bytes_per_second / (channels * sample_size(fmt))
    near = [r for r in DEVICE_RATES if 0.85 * r < frames < 1.15 * r]
    return near[0] if near else None


def run_case(name, body, make_session, keep, prefix):
    """Runs body(session) in a fresh work folder; returns 0 passed, 1 failed, 77 skipped.

    A failing case keeps its folder (screenshots, logs, recorded audio) and says where."""
    work = tempfile.mkdtemp(prefix="%s%s-" % (prefix, name))
    began = time.time()
    status = 1
    s = None
    try:
        s = make_session(work)
        body(s)
        status = 0
    except Skip as e:
        print("SKIPPED %s: %s" % (name, e))
        status = 77
    except Fail as e:
        print("FAILED %s after %.1f s: %s\nscreenshots and logs kept in %s" % (name, time.time() - began, e, work))
    except BaseException:
        print("ERROR in %s; screenshots and logs kept in %s" % (name, work))
        raise
    finally:
        if s is not None:
            s.close()
    if status == 0:
        print("passed %s in %.1f s" % (name, time.time() - began))
    if status != 1 and not keep:
        shutil.rmtree(work, ignore_errors=True)
    elif status == 0:
        print("work folder kept in %s" % work)
    return status


def copy_game(src, dst):
    """The program folder, copied: the game is never run from the build tree."""
    shutil.copytree(src, dst, symlinks=True,
                    ignore=shutil.ignore_patterns("Save.dat", "Save.dat.*"))
    return dst


def read_save(path):
    with open(path, "rb") as f:
        return f.read()


def record(data, n):
    at = (n - 1) * 128
    if len(data) < at + 2:
        return None
    return struct.unpack_from("<h", data, at)[0]
