#!/usr/bin/env python3
"""The Windows game under Wine in Xvfb, played with xdotool as on Linux.

    wine_e2e.py CASE --package-dir FOLDER --native-dir BUILD/game --setup SETUP.EXE
                     --wine-prefix PREFIX --wine-run scripts/wine-run.sh
    wine_e2e.py --list

Each case works in a copy of the build's Wine prefix, so cases can run side
by side, each on its own X display, and stops that copy's Wine server when
done. Exit status: 0 pass, 1 fail, 77 skipped (a tool is missing).
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import BLACK, Session, check, copy_game, need_tools, peak, read_save, record, run_case  # noqa: E402
from e2e import (  # noqa: E402
    MENU, MENU_PARK, PARK, RECORDS, START, Looks, crosshair_at, grid_round_without_shots, leave_to_menu_and_quit,
    on_grid, on_menu, quit_from_menu, result_lines)
import e2e  # noqa: E402
import replay_cases  # noqa: E402

EXE = "shooting-gallery.exe"


class WineSession(Session):
    """A Session whose game is a Windows program run by Wine in a prefix of the case's own."""

    def __init__(self, work, name, a):
        super().__init__(work, name)
        self.a = a
        self.prefix = os.path.join(work, "wine")
        need_tools("wine", "wineserver")
        # From the copy taken before the unit suite started writing into the
        # prefix (its registry and temporary folders), where there is one.
        source = a.wine_prefix + "-template"
        if not os.path.isdir(source):
            source = a.wine_prefix
        shutil.copytree(source, self.prefix, symlinks=True,
                        ignore=lambda folder, names: names if os.path.basename(folder) == "Temp" else [])

    def wine(self, *args, timeout=120, env=None):
        e = dict(os.environ, DISPLAY=self.display or "")
        e.update(env or {})
        return subprocess.run([self.a.wine_run, self.prefix, *args], env=e, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)

    def start_game(self, exe, as_nobody=False, audio_path=None, tag="game", env_changes=None, args=()):
        if not exe.endswith(".exe"):  # the native game, to compare with
            return super().start_game(exe, as_nobody, audio_path, tag, env_changes, args)
        check(self.game is None, "a game is already running")
        self.audio = audio_path or os.path.join(self.work, "%s-audio.raw" % tag)
        self.game_log = os.path.join(self.work, "%s.stderr" % tag)
        env = dict(self.env(), SDL_RENDER_DRIVER="software", **(env_changes or {}))
        self.game = subprocess.Popen([self.a.wine_run, self.prefix, exe, *args], cwd=os.path.dirname(exe), env=env,
                                     stdin=subprocess.DEVNULL,
                                     stdout=open(os.path.join(self.work, "%s.stdout" % tag), "wb"),
                                     stderr=open(self.game_log, "wb"))
        self.started = time.time()

    def close(self):
        super().close()
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        shutil.rmtree(self.prefix, ignore_errors=True)


def start(s, exe):
    """The game until its menu shows the crosshair at MENU_PARK; returns its looks and that frame."""
    s.start_game(exe, tag="native" if not exe.endswith(".exe") else "wine")
    looks = Looks(os.path.dirname(exe))
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=60)
    s.move(MENU_PARK[0] + 1, MENU_PARK[1])
    s.move(*MENU_PARK)
    menu = on_menu(looks)
    shot = s.wait_for("the crosshair on the menu", lambda sh: menu(sh) and crosshair_at(sh, looks, *MENU_PARK) > 0.9,
                      timeout=10, name="menu")
    return looks, shot


def menu_and_grid_setup(s, exe, tag):
    looks, menu = start(s, exe)
    first = time.time() - s.started
    s.click(225, 295)
    s.wait_for("the grid screen", on_grid(looks), timeout=10)
    # The click's shot, mixed by the game and written by SDL's disk driver.
    deadline = time.time() + 3
    while peak(s.audio_bytes()) <= 2000 and time.time() < deadline:
        time.sleep(0.05)
    check(peak(s.audio_bytes()) > 2000, "%s: no shot heard (peak %d)" % (tag, peak(s.audio_bytes())))
    s.move(*PARK)
    grid = s.wait_for("the pointer parked on the grid setup",
                      lambda sh: on_grid(looks)(sh) and crosshair_at(sh, looks, *PARK) > 0.9, name=tag + "-grid")
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=10)
    s.click(340, 570)
    t = time.time()
    rc = s.wait_exit(30, "the game to end after the quit box")
    check(rc == 0, "%s: exit status %d, stderr:\n%s" % (tag, rc, s.stderr()[-2000:]))
    return menu, grid, first, time.time() - t


def differing(a, b):
    return sum(1 for i in range(0, len(a.data), 3) if a.data[i:i + 3] != b.data[i:i + 3])


# ---------------------------------------------------------------- cases

def same_frames(s, a):
    """The menu and the grid setup under Wine are pixel for pixel the native game's."""
    s.start_x()
    native = copy_game(a.native_dir, os.path.join(s.work, "native"))
    n_menu, n_grid, n_first, n_exit = menu_and_grid_setup(s, os.path.join(native, "shooting-gallery"), "native")
    folder = copy_game(a.package_dir, os.path.join(s.work, "windows"))
    w_menu, w_grid, first, exit_time = menu_and_grid_setup(s, os.path.join(folder, EXE), "wine")
    for what, n, w in (("menu", n_menu, w_menu), ("grid setup", n_grid, w_grid)):
        d = differing(n, w)
        check(d == 0, "the %s under Wine differs from the native one in %d pixels (screenshots in %s)"
              % (what, d, s.work))
    print("menu and grid setup identical; menu shown %.2f s after start under Wine (%.2f s native), "
          "the game gone %.2f s after the quit box (%.2f s native)" % (first, n_first, exit_time, n_exit))


def accented_folder_round(s, a):
    """A grid round in "Tir forain é": Save.dat read, the new best written beside the exe."""
    s.start_x()
    folder = copy_game(a.package_dir, os.path.join(s.work, "Jeux", "Tir forain é"))
    save = os.path.join(folder, "Save.dat")
    # A grid best of -5, which the round's 0 beats, and a scope best of 777 to keep.
    old = bytes([0xFB, 0xFF]) + RECORDS[2:]
    with open(save, "wb") as f:
        f.write(old)
    looks, _ = start(s, os.path.join(folder, EXE))
    grid_round_without_shots(s, looks)
    data = read_save(save)
    check(record(data, 1) == 0, "grid best %s after a round of 0 over -5" % record(data, 1))
    check(record(data, 2) == 777 and data[2:] == old[2:], "Save.dat's other bytes changed")
    leftovers = [n for n in os.listdir(folder) if n.lower().startswith("save.dat") and n != "Save.dat"]
    check(not leftovers, "left beside Save.dat: %s" % leftovers)
    s.click(*START)
    s.move(*PARK)
    s.wait_for("the grid setup after Continue", lambda sh: not any(result_lines(sh)) and on_grid(looks)(sh))
    leave_to_menu_and_quit(s, looks)
    print("Save.dat in %s: grid best %d, scope best %d" % (folder, record(data, 1), record(data, 2)))


def refusing_folder(s, a):
    """A game folder whose Save.dat is read-only: the scores go to %APPDATA%, starting from the old ones."""
    s.start_x()
    folder = copy_game(a.package_dir, os.path.join(s.work, "game"))
    save = os.path.join(folder, "Save.dat")
    old = bytes([0xFB, 0xFF]) + RECORDS[2:]
    with open(save, "wb") as f:
        f.write(old)
    os.chmod(save, 0o444)  # Wine shows it as a read-only file
    looks, _ = start(s, os.path.join(folder, EXE))
    grid_round_without_shots(s, looks)
    check(read_save(save) == old, "the read-only Save.dat changed")
    own = glob.glob(os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming", "shooting-gallery",
                                 "Save.dat"))
    check(len(own) == 1, "no Save.dat in %%APPDATA%%\\shooting-gallery: %s" % own)
    data = read_save(own[0])
    check(record(data, 1) == 0 and record(data, 2) == 777 and data[2:] == old[2:],
          "%%APPDATA%%'s Save.dat: grid %s, scope %s" % (record(data, 1), record(data, 2)))
    s.click(*START)
    s.move(*PARK)
    s.wait_for("the grid setup after Continue", lambda sh: not any(result_lines(sh)) and on_grid(looks)(sh))
    leave_to_menu_and_quit(s, looks)
    print("scores kept in %s" % own[0])


def big_screen(s, a):
    """On a 1920 x 1080 screen the frame is scaled and letterboxed as on Linux; Alt+Enter makes it an
    800 x 600 window and back; Alt+F4 ends the game."""
    w, h = 1920, 1080
    s.start_x(w, h)
    folder = copy_game(a.package_dir, os.path.join(s.work, "game"))
    # start() has found the menu where the scaled frame puts it.
    looks, shot = start(s, os.path.join(folder, EXE))
    for x0, x1 in ((0, 240), (1680, 1920)):
        black = sum(1 for y in range(0, h, 5) for x in range(x0, x1, 5) if shot.screen_px(x, y) == BLACK)
        total = len(range(0, h, 5)) * len(range(x0, x1, 5))
        check(black == total, "bar x %d..%d not black (%d of %d)" % (x0, x1, black, total))
    # Outside the centred 800 x 600 rectangle, only a full screen draws anything.
    def drawn_outside_window(sh):
        return sum(1 for y in range(0, h, 8) for x in range(0, w, 8)
                   if not (560 <= x < 1360 and 240 <= y < 840) and sh.screen_px(x, y) != BLACK)
    check(drawn_outside_window(shot) > 1000, "the menu does not fill the screen")
    # Without a window manager the keys go to the window under the pointer, and
    # the window passes by the screen's corner on its way back to a window: a key
    # let go then never reaches it, and the next press is taken for that key held.
    # As a window manager would, the test gives the game's window the keys.
    s.x("xdotool", "mousemove", "960", "540")
    s.x("xdotool", "search", "--onlyvisible", "--name", "Shooting Gallery", "windowfocus")
    for want, what in ((False, "a window after Alt+Enter"), (True, "full screen after Alt+Enter again")):
        s.x("xdotool", "key", "alt+Return")
        s.wait_for(what, lambda sh: (drawn_outside_window(sh) > 1000) == want, timeout=10)
    s.x("xdotool", "key", "alt+F4")
    rc = s.wait_exit(20, "the game to end after Alt+F4")
    check(rc == 0, "Alt+F4: exit status %d, stderr:\n%s" % (rc, s.stderr()[-2000:]))
    print("menu letterboxed at 1920 x 1080, a window and back with Alt+Enter; Alt+F4 ended the game")


def error_box(s, a):
    """A missing picture: the French box names it, OK ends the game with a failure status."""
    s.start_x()
    folder = copy_game(a.package_dir, os.path.join(s.work, "game"))
    os.remove(os.path.join(folder, "Target1.bmp"))
    s.start_game(os.path.join(folder, EXE))
    # Wine draws the box itself: a light panel on the black screen, white or
    # grey (212, 208, 200) by the prefix's theme.
    s.wait_for("the error box", lambda sh: sh.count((250, 260, 550, 340), lambda c: min(c) >= 180) > 5000,
               timeout=60, name="error-box")
    s.x("xdotool", "key", "Return")
    rc = s.wait_exit(20, "the game to end after its error box")
    err = s.stderr()
    check(rc != 0, "exit status 0 after the error box")
    check("Image introuvable ou illisible" in err and "\\Target1.bmp" in err,
          "stderr does not name Target1.bmp:\n%s" % err[-1500:])
    print("error box shown and dismissed, status %d" % rc)


def installer(s, a):
    """setup.exe /S installs for the user; the game runs from there; the uninstaller keeps Save.dat."""
    s.start_x()
    r = s.wine(a.setup, "/S")
    check(r.returncode == 0, "setup.exe /S: status %d\n%s" % (r.returncode, r.stderr.decode(errors="replace")))
    users = os.path.join(s.prefix, "drive_c", "users")
    found = glob.glob(os.path.join(users, "*", "AppData", "Local", "Programs", "Shooting Gallery"))
    check(len(found) == 1, "no install under %%LOCALAPPDATA%%\\Programs: %s" % found)
    home = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(found[0]))))
    inst = found[0]
    shipped = sorted(os.listdir(a.package_dir))
    check(sorted(os.listdir(inst)) == sorted(shipped + ["uninstall.exe"]),
          "installed files %s, shipped %s" % (sorted(os.listdir(inst)), shipped))
    link = os.path.join(home, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                        "Shooting Gallery.lnk")
    check(os.path.isfile(link), "no Start menu shortcut at %s" % link)
    key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ShootingGallery"
    q = s.wine("reg", "query", key).stdout.decode(errors="replace")
    check("DisplayName" in q and "Shooting Gallery" in q and "uninstall.exe" in q,
          "no Apps & features entry:\n%s" % q)

    looks, _ = start(s, os.path.join(inst, EXE))
    quit_from_menu(s, looks)

    with open(os.path.join(inst, "Save.dat"), "wb") as f:
        f.write(RECORDS)
    win_inst = "C:\\users\\%s\\AppData\\Local\\Programs\\Shooting Gallery" % os.path.basename(home)
    # _?= runs the uninstaller in place, so Wine waits for it.
    r = s.wine(os.path.join(inst, "uninstall.exe"), "/S", "_?=" + win_inst)
    check(r.returncode == 0, "uninstall.exe /S: status %d" % r.returncode)
    check(os.listdir(inst) == ["Save.dat"] and read_save(os.path.join(inst, "Save.dat")) == RECORDS,
          "after uninstalling the folder holds %s" % os.listdir(inst))
    check(not os.path.exists(link), "the Start menu shortcut is still there")
    q = s.wine("reg", "query", key)
    check(q.returncode != 0, "the Apps & features entry is still there")
    print("installed %d files and the uninstaller, played, uninstalled; Save.dat kept" % len(shipped))


def replay_cross_play(s, a):
    """A scope round played by the native game, watched by the Windows game: every frame as the native one's."""
    s.start_x()
    native = copy_game(a.native_dir, os.path.join(s.work, "native"))
    looks, _ = e2e.start(s, native)
    played = replay_cases.scope_round(e2e, s, looks)
    leave_to_menu_and_quit(s, looks)
    replays = os.path.join(s.work, "xdg", "shooting-gallery", "replays")
    names = sorted(os.listdir(replays))
    check(names == ["best-mode2.sgreplay", "round-000001-mode2.sgreplay"], "replays kept: %s" % names)
    headless = os.path.join(s.work, "headless.hashes")
    check_tool = os.path.join(os.path.dirname(a.native_dir), "tests", "sg_replay_check")
    r = subprocess.run([check_tool, "--game", native, os.path.join(replays, names[1])],
                       env={"SG_FRAME_HASHES": headless}, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    check(r.returncode == 0, "sg_replay_check: status %d %s" % (r.returncode, r.stderr.decode()))
    with open(headless) as f:
        frames = f.read().split()

    folder = copy_game(a.package_dir, os.path.join(s.work, "windows"))
    # In a folder named as a French player's may be: the argument is no ANSI text.
    os.mkdir(os.path.join(folder, "Léa é"))
    shutil.copy(os.path.join(replays, names[1]), os.path.join(folder, "Léa é", "round.sgreplay"))
    watched = os.path.join(s.work, "watched.hashes")
    s.start_game(os.path.join(folder, EXE), tag="watch", args=["--replay", "Léa é\\round.sgreplay"],
                 env_changes={"SG_FRAME_HASHES": "Z:" + watched.replace("/", "\\")})
    shot = s.wait_for("the watched round's results", e2e.results_shown(5), timeout=90, name="watched-results")
    s.click(400, 300)
    rc = s.wait_exit(30, "the watched round to end after a click")
    check(rc == 0, "--replay under Wine: exit status %d, stderr:\n%s" % (rc, s.stderr()[-2000:]))
    with open(watched) as f:
        seen = f.read().split()
    check(seen[:len(frames)] == frames and all(h == frames[-1] for h in seen[len(frames):]),
          "the Windows game's frames differ from the native round's, first at %d of %d" % (
              next((i for i, (x, y) in enumerate(zip(seen, frames)) if x != y), min(len(seen), len(frames))),
              len(frames)))
    d = differing(shot, played)
    check(d == 0, "the watched results under Wine differ from the native ones in %d pixels" % d)
    print("a native scope round of %d frames watched under Wine frame for frame" % len(frames))


CASES = {
    "replay_cross_play": replay_cross_play,
    "same_frames": same_frames,
    "accented_folder_round": accented_folder_round,
    "refusing_folder": refusing_folder,
    "error_box": error_box,
    "big_screen": big_screen,
    "installer": installer,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("case", nargs="?", choices=sorted(CASES))
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--package-dir", help="the Windows game's folder, as the zip holds it")
    ap.add_argument("--native-dir", help="a native build's program folder")
    ap.add_argument("--setup", help="the installer")
    ap.add_argument("--wine-prefix", help="the build's Wine prefix, copied for each case")
    ap.add_argument("--wine-run", help="scripts/wine-run.sh")
    ap.add_argument("--keep", action="store_true", help="keep the work folder after a pass too")
    a = ap.parse_args()
    if a.list:
        print(";".join(CASES))
        return 0
    if not a.case:
        ap.error("a case is needed")
    for name in ("package_dir", "native_dir", "setup", "wine_prefix", "wine_run"):
        setattr(a, name, os.path.abspath(getattr(a, name)))

    return run_case(a.case, lambda s: CASES[a.case](s, a), lambda work: WineSession(work, a.case, a), a.keep,
                    "sg-wine-")


if __name__ == "__main__":
    sys.exit(main())
