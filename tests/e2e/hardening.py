"""End-to-end cases of what a player's hands, disk or desktop may throw at
the game: odd sounds, a storm of clicks, files left by killed games, a
linked Save.dat, signals while the error box shows or a best waits, a
folder name that is not UTF-8, Alt+Enter pressed fast or with the pointer
left still.

cases(e) takes the e2e module, whose steps these cases share."""

import math
import os
import signal
import struct
import time


def _tone(rate, channels, seconds, sample):
    """Interleaved frames of a 440 Hz tone at half volume, each sample packed by sample(v)."""
    out = b""
    for i in range(int(rate * seconds)):
        out += sample(0.5 * math.sin(2 * math.pi * 440 * i / rate)) * channels
    return out


def _riff(fmt_body, data):
    body = b"WAVEfmt " + struct.pack("<I", len(fmt_body)) + fmt_body + b"data" + struct.pack("<I", len(data)) + data
    if len(data) & 1:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def _fmt(tag, channels, rate, bits):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)


def _fmt_extensible(sub_tag, channels, rate, bits):
    guid = struct.pack("<H", sub_tag) + bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return _fmt(0xFFFE, channels, rate, bits) + struct.pack("<HHI", 22, bits, 3) + guid


def _pcm16(v):
    return struct.pack("<h", int(v * 32767))


def cases(e):
    s16 = _pcm16
    f32 = lambda v: struct.pack("<f", v)  # noqa: E731

    def _strict(a):
        """Timing bounds for an optimised build; a sanitized debug build is given three times as long."""
        return 1.0 if a.config.lower() not in ("debug", "") else 3.0

    def odd_sounds(s, a):
        """Sounds with no sample play on silently; float and extensible WAVs are heard."""
        s.start_x()
        base = e.copy_game(a.game_dir, os.path.join(s.work, "base"))
        kinds = (
            ("empty-data", _riff(_fmt(1, 2, 22050, 16), b""), False),
            ("part-of-a-frame", _riff(_fmt(1, 2, 22050, 16), b"\1\2\3"), False),
            # One frame at 192 kHz: converted to the device's rate, less than one frame.
            ("one-frame-at-192k", _riff(_fmt(1, 1, 192000, 16), b"\0\0"), False),
            ("longer-than-10s", _riff(_fmt(1, 1, 4000, 8), bytes([128]) * 44000), False),
            ("float-48k", _riff(_fmt(3, 2, 48000, 32), _tone(48000, 2, 0.3, f32)), True),
            ("extensible-44k", _riff(_fmt_extensible(1, 2, 44100, 16), _tone(44100, 2, 0.3, s16)), True),
        )
        looks = e.Looks(base)
        for tag, data, heard in kinds:
            folder = os.path.join(s.work, tag)
            e.shutil.copytree(base, folder, symlinks=True)
            for n in e.SOUNDS:
                with open(os.path.join(folder, n), "wb") as f:
                    f.write(data)
            s.start_game(os.path.join(folder, "shooting-gallery"), tag=tag)
            s.move(*e.MENU_PARK)
            s.wait_for("the main menu (%s)" % tag, e.on_menu(looks), timeout=15, name=tag + "-menu")
            n0 = len(s.audio_bytes())
            s.click(225, 295)
            s.move(*e.PARK)
            s.wait_for("the grid screen (%s)" % tag, e.on_grid(looks), timeout=5, name=tag + "-grid")
            for _ in range(3):
                s.click_here()
            # Half a second, and the device has written since the clicks.
            end = time.time() + 0.5
            while (time.time() < end or len(s.audio_bytes()) <= n0) and time.time() < end + 3:
                time.sleep(0.05)
            e.check(s.alive() and not s.dialogs(), "%s: the game stopped at a click:\n%s" % (tag, s.stderr()[-1500:]))
            loud = e.peak(s.audio_bytes())
            if heard:
                e.check(loud > 2000, "%s: no shot heard (peak %d)" % (tag, loud))
            else:
                e.check(loud == 0, "%s: sound heard (peak %d)" % (tag, loud))
            e.leave_to_menu_and_quit(s, looks)

    def click_storm(s, a):
        """2,000 clicks as fast as xdotool sends them: the game follows the pointer within a second of the last."""
        s.start_x()
        folder = e.copy_game(a.game_dir, os.path.join(s.work, "game"))
        looks, _ = e.start(s, folder)
        s.click(225, 295)
        s.move(*e.PARK)
        s.wait_for("the grid screen", e.on_grid(looks), timeout=5)
        s.x("xdotool", "click", "--repeat", "2000", "--delay", "1", "1")
        last = time.time()
        there = (620, 300)
        s.move(*there)
        shot = s.wait_for("the crosshair to follow the pointer after the clicks",
                          lambda sh: e.crosshair_at(sh, looks, *there) > 0.9, timeout=30, name="after-storm")
        took = shot.when - last
        print("redrawn %.2f s after the last of 2000 clicks" % took)
        e.check(took <= _strict(a), "the game answered %.2f s after the last click" % took)
        e.leave_to_menu_and_quit(s, looks)

    def stale_save_files(s, a):
        """Files left by games killed while saving go at the next save; the player's own stay."""
        ours = ["Save.dat.new-Ab12Cd", "Save.dat.new-Zz9Yy8"]
        theirs = ["Save.dat.backup", "Save.dat.new-mine"]

        def prepare(folder, save):
            e._write(save, e.RECORDS)
            for n in ours + theirs:
                e._write(os.path.join(folder, n), e.RECORDS[:130])

        def verify(folder, save):
            left = sorted(n for n in os.listdir(folder) if n.startswith("Save.dat"))
            e.check(left == sorted(["Save.dat"] + theirs), "Save.dat files after a save: %s" % left)
            e.check(e.record(e.read_save(save), 2) == 777, "the scope record changed")
        e._save_case(s, a, prepare, verify)

    def save_link_read_only(s, a):
        """A system-wide install whose Save.dat links to a file the player can write: neither is touched."""
        victim = os.path.join(s.work, "victim.bin")
        # Read as scores, a grid best of -5, which the round's 0 beats: a game
        # that follows the link writes there.
        content = b"\xfb\xff" + bytes((3 * i) & 0xFF for i in range(2, 4096))

        def prepare(folder, save):
            e._write(victim, content, 0o666)
            os.symlink(victim, save)
            os.chmod(folder, 0o555)

        def verify(folder, save):
            e.check(os.path.islink(save) and os.readlink(save) == victim, "the Save.dat link was replaced")
            e.check(e.read_save(victim) == content, "the file behind the link was written")
        try:
            e._save_case(s, a, prepare, verify, as_nobody=os.geteuid() == 0)
        finally:
            game = os.path.join(s.work, "game")
            if os.path.isdir(game):
                os.chmod(game, 0o755)

    def error_box_signals(s, a):
        """A signal that ends a program ends the game and its error box, with the status the box's OK gives; after
        SIGKILL no box is left."""
        s.start_x()
        folder = e.copy_game(a.game_dir, os.path.join(s.work, "game"))
        os.remove(os.path.join(folder, "back.bmp"))
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
            tag = sig.name.lower()
            s.start_game(os.path.join(folder, "shooting-gallery"), tag=tag)
            deadline = time.time() + 10
            while not s.dialogs():
                e.check(s.alive() and time.time() < deadline, "%s: no error box" % tag)
                time.sleep(0.05)
            if e.signal_ignored(s, sig):
                print("%s is ignored where these tests run: not sent" % sig.name)
                s.kill_game()
                continue
            s.keep(s.capture(), tag + "-box")
            os.kill(s.game.pid, sig)
            sent = time.time()
            rc = s.wait_exit(3, "the game to end at %s while its error box shows" % sig.name)
            # As the box's OK ends it; only SIGKILL cannot be caught.
            want = -signal.SIGKILL if sig == signal.SIGKILL else 1
            e.check(rc == want, "%s: exit status %d, not %d" % (tag, rc, want))
            while s.dialogs():
                e.check(time.time() - sent < 2, "%s: the error box outlived the game" % tag)
                time.sleep(0.05)
            print("%s: game and box gone %.2f s after the signal" % (sig.name, time.time() - sent))

    def save_at_hang_up(s, a):
        """SIGHUP (the terminal closed) while a best waits for another game's lock: it is saved once the lock goes."""
        e.best_waits_then(s, a, "SIGHUP", lambda s: os.kill(s.game.pid, signal.SIGHUP), 0, signal.SIGHUP)

    def save_at_quit(s, a):
        """SIGQUIT (Ctrl+\\) while a best waits for another game's lock: it is saved once the lock goes, then the
        game ends by SIGQUIT's own action (its core dump); with nothing waiting, it ends so at once."""
        e.best_waits_then(s, a, "SIGQUIT", lambda s: os.kill(s.game.pid, signal.SIGQUIT), -signal.SIGQUIT,
                          signal.SIGQUIT)
        e.start(s, os.path.join(s.work, "game"))
        os.kill(s.game.pid, signal.SIGQUIT)
        rc = s.wait_exit(1, "the game to end at SIGQUIT with nothing to save")
        e.check(rc == -signal.SIGQUIT, "SIGQUIT on the menu: exit status %d" % rc)

    def save_at_display_loss(s, a):
        """The X server killed (a logout) while a best waits for another game's lock: it is saved once the lock
        goes, and the game ends as without a display, with status 1."""
        def kill_x(s):
            s.xvfb.kill()
            s.xvfb.wait()
        said = e.best_waits_then(s, a, "the X server killed", kill_x, 1)
        e.check("X connection" in said or "XIO" in said, "nothing said of the lost display:\n%s" % said[-1500:])

    def error_box_bytes(s, a):
        """A folder name with bytes that are not UTF-8, or with control characters, is shown in the box and on
        stderr as escapes (\\xFF, \\x1B, \\n): the box for a folder with those bytes is, pixel for pixel, the box
        for one named with the escapes themselves, and stderr holds no control character but its line ends."""
        s.start_x()
        # Surrogates stand for the raw bytes 0xFF 0xFE. The second would clear
        # the terminal, retitle it, and start a line of its own.
        pairs = (("bytes", "g\udcff\udcfe", "g\\xFF\\xFE"),
                 ("controls", "g\x1b[2J\x1b]0;t\x07\nh", "g\\x1B[2J\\x1B]0;t\\x07\\nh"))
        for kind, raw, escaped in pairs:
            pictures = {}
            for tag, name in ((kind, raw), (kind + "-escaped", escaped)):
                folder = e.copy_game(a.game_dir, os.path.join(s.work, name))
                os.remove(os.path.join(folder, "back.bmp"))
                s.start_game(os.path.join(folder, "shooting-gallery"), tag=tag)
                pictures[tag] = s.dialog_picture(timeout=10)
                check_box = s.dismiss_dialog()
                e.check(check_box is not None, "%s: the box went away by itself" % tag)
                s.wait_exit(10, "the game to end after its error box (%s)" % tag)
                said = s.stderr()
                e.check(escaped + "/back.bmp" in said, "%s: stderr does not name the folder as %s:\n%r"
                        % (tag, escaped, said[-1500:]))
                e.check(not any(c in said for c in "\x1b\x07"), "%s: a control character on stderr:\n%r"
                        % (tag, said[-1500:]))
            w, h, want = pictures[kind + "-escaped"]
            got_w, got_h, got = pictures[kind]
            e.check((got_w, got_h) == (w, h) and got == want,
                    "the box for a folder named with %s (%dx%d) is not the box that names them as %s (%dx%d)"
                    % (kind, got_w, got_h, escaped, w, h))

    def _bare_then_wm(s, a, w, h):
        """A w x h X server and the game's folder: yields "bare", then "wm" once openbox runs."""
        s.start_x(w, h)
        folder = e.copy_game(a.game_dir, os.path.join(s.work, "game"))
        yield folder, "bare"
        if e.shutil.which("openbox") is None:
            print("openbox not installed: the window-manager half is not run")
            return
        s.start_wm()
        yield folder, "wm"

    def alt_enter_burst(s, a):
        """Bursts of Alt+Enter, with and without a window manager: the window ends as the last press asked, and whole."""
        for folder, tag in _bare_then_wm(s, a, 1280, 720):
            wm = tag == "wm"
            looks, _ = e.start(s, folder)
            time.sleep(0.3)
            whole = s.capture("whole-%s" % ("wm" if wm else "bare"))
            for presses in (2, 10, 60):
                s.x("xdotool", "key", "--repeat", str(presses), "--delay", "12", "alt+Return")
                last = time.time()
                # Watched for two seconds: the last frame that was not whole tells when it settled.
                settled, shot = last, None
                while time.time() - last < 2.0:
                    shot = s.capture()
                    if shot.data != whole.data:
                        settled = shot.when
                e.check(shot.data == whole.data, "%d presses: the frame is not whole 2 s after the last"
                        % presses)
                took = settled - last
                print("%s, %d presses: whole %.2f s after the last" % ("window manager" if wm else "bare X", presses,
                                                                      took))
                e.check(took <= 1.5 * _strict(a), "%d presses: whole only %.2f s after the last" % (presses, took))
            # An odd count leaves a window of the frame's own size.
            s.x("xdotool", "key", "--repeat", "11", "--delay", "12", "alt+Return")
            deadline = time.time() + 5
            while True:
                geo = s.x("xdotool", "search", "--name", "Shooting Gallery", "getwindowgeometry", check_rc=False)
                if "800x600" in geo:
                    break
                e.check(time.time() < deadline, "11 presses: the window is not 800 x 600:\n%s" % geo)
                time.sleep(0.1)
            s.x("xdotool", "key", "alt+F4")
            rc = s.wait_exit(5, "the game to end after Alt+F4")
            e.check(rc == 0, "Alt+F4: exit status %d" % rc)

    def _game_window(s):
        """The game window's client area on the screen: (x, y, w, h)."""
        info = s.x("xwininfo", "-name", "Shooting Gallery", check_rc=False)
        vals = dict(l.strip().split(":", 1) for l in info.splitlines() if ":" in l)
        try:
            return tuple(int(vals[k].strip()) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                        "Height"))
        except (KeyError, ValueError):
            return None

    def _pointer(s):
        out = s.x("xdotool", "getmouselocation", "--shell")
        vals = dict(l.split("=", 1) for l in out.split() if "=" in l)
        return int(vals["X"]), int(vals["Y"])

    def alt_enter_pointer(s, a):
        """After Alt+Enter, with the pointer left still, the crosshair is under it and a click lands there."""
        w, h = 1280, 720
        for folder, tag in _bare_then_wm(s, a, w, h):
            looks, _ = e.start(s, folder)
            # Off the centre, and on the menu's empty band below the tiles in
            # full screen and in the window, centred or put in the corner by
            # the window manager: a position read in the wrong window falls
            # on a tile or off the frame.
            px, py = 620, 530
            s.x("xdotool", "mousemove", str(px), str(py))
            s.wait_for("the crosshair at the pointer",
                       lambda sh: e.crosshair_at(sh, looks, round((px - 160) / 1.2), round(py / 1.2)) > 0.9,
                       name=tag + "-pointer")
            for size in ((800, 600), (w, h)):
                s.x("xdotool", "key", "alt+Return")
                # Settled: the same place and size twice in a row.
                deadline, last = time.time() + 5, None
                while True:
                    win = _game_window(s)
                    if win and win[2:] == size and win == last:
                        break
                    e.check(time.time() < deadline, "%s: the window did not become %dx%d: %s" % (tag, size[0],
                                                                                              size[1], win))
                    last = win
                    time.sleep(0.15)
                # SDL 3 keeps the pointer where it was in the window when it
                # goes full screen: the pointer is read, not assumed still.
                px, py = _pointer(s)
                if size == (w, h):
                    view = lambda sh: sh  # noqa: E731
                    under = (round((px - 160) / 1.2), round(py / 1.2))
                else:
                    def view(sh, x=win[0], y=win[1]):
                        sh.scale, sh.ox, sh.oy = 1.0, x, y
                        return sh
                    under = (px - win[0], py - win[1])
                where = "%s, %dx%d, pointer at frame %s" % (tag, size[0], size[1], under)
                # Within a frame pixel: a pointer between two is drawn at either.
                s.wait_for("the crosshair under the pointer (%s)" % where,
                           lambda sh: max(e.crosshair_at(view(sh), looks, under[0] + dx, under[1] + dy)
                                          for dx in (-1, 0, 1) for dy in (-1, 0, 1)) > 0.9, timeout=3,
                           name="%s-%dx%d" % (tag, size[0], size[1]))
                # A click without a move lands there: on the empty band nothing
                # happens; on the grid tile, where SDL 3 may have put the pointer, grid mode.
                x, y = under
                on_tile = 170 <= y < 420 and 100 <= x < 350
                if not (on_tile or 425 <= y < 535):
                    print("%s: moved by SDL elsewhere, not clicked" % where)
                    continue
                s.click_here()
                time.sleep(0.5)
                shot = view(s.capture("%s-clicked-%dx%d" % (tag, size[0], size[1])))
                want, seen = ("grid mode", e.on_grid(looks)) if on_tile else ("the menu", e.on_menu(looks))
                e.check(seen(shot), "%s: a click there did not leave the game on %s" % (where, want))
                if on_tile:
                    break
            s.x("xdotool", "key", "alt+F4")
            rc = s.wait_exit(5, "the game to end after Alt+F4")
            e.check(rc == 0, "Alt+F4: exit status %d" % rc)

    return {f.__name__: f for f in (odd_sounds, click_storm, stale_save_files, save_link_read_only,
                                    error_box_signals, save_at_hang_up, save_at_quit, save_at_display_loss,
                                    error_box_bytes, alt_enter_burst, alt_enter_pointer)}
