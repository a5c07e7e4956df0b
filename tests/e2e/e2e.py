#!/usr/bin/env python3
"""End-to-end tests of Shooting Gallery: the real program in Xvfb, played with xdotool.

    e2e.py CASE --game-dir BUILD/game --build-dir BUILD [--keep]
    e2e.py --list

Each case copies the program folder into a fresh temporary folder and runs
the game from there. A failing case keeps that folder (screenshots, the
game's stderr, the recorded audio) and prints its path. Exit status: 0 pass,
1 fail, 77 skipped (a tool is missing).
"""

import argparse
import math
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (  # noqa: E402
    BLACK, FRAME_H, FRAME_W, NOBODY, PICTURES, SOUNDS, Fail, Picture, Session, Skip, check, copy_game,
    device_rate_near, is_black, is_blue, is_green, peak, read_save, record, run_case, sample_format)
import hardening  # noqa: E402
import replay_cases  # noqa: E402
import sound_cases  # noqa: E402

# Where the game draws things, in frame pixels.
GRID_TILE = (100, 170)
SCOPE_TILE = (450, 170)
QUIT_BOX = (270, 540, 410, 600)
START = (85, 561)
MENU = (202, 561)
ROUND_DOWN, ROUND_UP = (272, 564), (417, 564)
LEVEL_DOWN, LEVEL_UP = (453, 564), (600, 564)
SCOPE_LEVEL_DOWN = (311, 566)
ROUND_LENGTH_BOX = (296, 541, 394, 590)
LEVEL_BOX = (480, 541, 580, 590)
SCOPE_LEVEL_BOX = (340, 541, 440, 592)
TIME_BOX = (655, 8, 790, 52)
POINTS_BOX = (655, 73, 790, 117)
DIGIT_BOX = (245, 190, 335, 295)
PARK = (500, 300)        # off the grid, off the tiles: the crosshair hides nothing we look at
MENU_PARK = (400, 480)
SCOPE_AIM = (275, 200)   # from here the scope square holds every place a scope target can take


def cell_corner(c, r):
    return 101 * c - 31, 101 * r - 52


def cell_centre(c, r):
    x, y = cell_corner(c, r)
    return x + 50, y + 50


class Looks:
    """What the game's own pictures say the screens should look like."""

    def __init__(self, folder):
        p = lambda name: Picture(os.path.join(folder, name))  # noqa: E731
        self.grid_tile = p("Menu2.bmp").samples(3)  # the game loads Menu2.bmp as the left tile
        self.scope_tile = p("Menu1.bmp").samples(3)
        self.back = p("back.bmp").samples(4)
        self.back2 = p("back2.bmp").samples(4, box=(560, 0, 800, 520))
        self.back22 = p("back22.bmp").samples(4)
        self.back21 = p("back21.bmp")
        self.mire = p("Mire.bmp").samples(1, keyed=True)
        self.good = p("Target1.bmp").samples(3, keyed=True)
        self.bad = p("Target2.bmp").samples(3, keyed=True)
        t3 = p("Target3.bmp")
        self.scope_target = t3.samples(1, keyed=True)
        # Off the middle row and column too: with the pointer on the target's
        # centre, the reticle's cross covers those.
        self.scope_target_anchors = [(x, y, t3.rows[y][x])
                                     for x, y in ((9, 9), (5, 5), (13, 5), (5, 13), (13, 13), (9, 4), (4, 9))]
        bullets = p("Bullets.bmp")
        self.bullet = [bullets.samples(2, keyed=True, box=(30 * i, 0, 30 * i + 30, 74)) for i in range(10)]


# ---------------------------------------------------------------- screens

def on_menu(looks):
    def cond(shot):
        return (shot.match(looks.grid_tile, *GRID_TILE) > 0.9 and shot.match(looks.scope_tile, *SCOPE_TILE) > 0.9
                and shot.fraction((0, 0, 800, 160), is_black, 4) > 0.99)
    return cond


def check_menu(shot, looks):
    check(shot.match(looks.grid_tile, *GRID_TILE) > 0.95, "grid tile not at (100, 170)")
    check(shot.match(looks.scope_tile, *SCOPE_TILE) > 0.95, "scope tile not at (450, 170)")
    for box in ((0, 0, 800, 165), (0, 425, 370, 535), (430, 425, 800, 535), (0, 165, 95, 425),
                (355, 165, 445, 270), (705, 165, 800, 425)):
        check(shot.fraction(box, is_black, 3) > 0.99, "menu not black around the tiles in %s" % (box,))
    x0, y0, x1, y1 = QUIT_BOX
    outline = ([(x, y0) for x in range(x0, x1)] + [(x0, y) for y in range(y0, y1)]
               + [(x1 - 1, y) for y in range(y0, y1)])
    blue = sum(1 for x, y in outline if is_blue(shot.px(x, y)))
    check(blue > 0.9 * len(outline), "quit box outline not blue (%d of %d)" % (blue, len(outline)))
    text = shot.count((x0 + 3, y0 + 3, x1 - 3, y1 - 1), is_blue)
    check(text > 300, "no blue \"Quitter\" in the quit box (%d blue pixels)" % text)


def crosshair_at(shot, looks, fx, fy):
    return shot.match(looks.mire, fx - 25, fy - 25)


def on_grid(looks):
    return lambda shot: shot.match(looks.back, 0, 0) > 0.85


def on_scope_plain(looks):
    return lambda shot: shot.match(looks.back22, 0, 0) > 0.9 and shot.match(looks.back2, 0, 0) > 0.9


def green_digit(shot):
    return shot.count(DIGIT_BOX, is_green)


def result_lines(shot):
    """Which of the 25-pixel lines from the top hold blue text."""
    return [shot.count((0, 25 * k + 8, 420, 25 * k + 22), is_blue) > 60 for k in range(8)]


def results_shown(lines):
    want = [True] * lines + [False] * (8 - lines)
    return lambda shot: result_lines(shot) == want


def cells(shot, looks):
    """{(c, r): 'good' | 'bad'} for the targets on the grid."""
    out = {}
    for c in range(1, 5):
        for r in range(1, 5):
            x, y = cell_corner(c, r)
            if shot.match(looks.good, x, y) > 0.8:
                out[(c, r)] = "good"
            elif shot.match(looks.bad, x, y) > 0.8:
                out[(c, r)] = "bad"
    return out


def bullets_left(shot, looks):
    n = 0
    for samples in looks.bullet:
        if shot.match(samples, 490, 523) < 0.7:
            break
        n += 1
    return n


def dark_bands(shot, pointer, below=0):
    """The first box of the playfield outside the scope square that is not black, or None."""
    x, y = pointer
    for x0, y0, x1, y1 in ((0, 0, x - 105, 521), (x + 105, 0, 549, 521),
                           (x - 95, 0, x + 95, y - 105), (x - 95, y + 105, x + 95, 521)):
        box = (x0, max(y0, below), x1, y1)  # the results texts lie above `below`
        if box[2] - box[0] > 3 and box[3] - box[1] > 3 and shot.fraction(box, is_black, 3) <= 0.99:
            return box
    return None


def find_scope_target(shot, looks, pointer):
    """Top-left corner of the scope target seen in the square around the pointer."""
    px, py = pointer
    tried = set()
    for y in range(max(0, py - 99), min(FRAME_H, py + 99)):
        for x in range(max(0, px - 99), min(FRAME_W, px + 99)):
            c = shot.px(x, y)
            # Several anchors: the reticle's lines may cover any one of them.
            for ax, ay, colour in looks.scope_target_anchors:
                corner = (x - ax, y - ay)
                if c != colour or corner in tried:
                    continue
                tried.add(corner)
                if shot.match(looks.scope_target, *corner) > 0.55:
                    return corner
                if len(tried) > 1500:
                    return None
    return None


def grid_final(points, hits, shots, round_length):
    accuracy = math.floor(hits / shots * 100) if shots else 0
    return round(points / round_length * accuracy / 10)


def changed(box, before, pred=is_green):
    return lambda shot: shot.region(box, pred) != before


def equals(box, sig, pred=is_green):
    return lambda shot: shot.region(box, pred) == sig


# ---------------------------------------------------------------- steps

def start(s, folder, started=False, **kw):
    if not started:
        s.start_game(os.path.join(folder, "shooting-gallery"), **kw)
    looks = Looks(folder)
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=15)
    # Until the pointer first moves over the window the crosshair waits in
    # the corner; a player's hand is never still for long.
    s.move(MENU_PARK[0] + 1, MENU_PARK[1])
    s.move(*MENU_PARK)
    menu = on_menu(looks)
    shot = s.wait_for("the crosshair on the menu", lambda sh: menu(sh) and crosshair_at(sh, looks, *MENU_PARK) > 0.9,
                      timeout=5, name="menu")
    return looks, shot


def quit_from_menu(s, looks):
    s.click(340, 570)
    rc = s.wait_exit(5, "the game to end after the quit box")
    check(rc == 0, "quit box: exit status %d, stderr:\n%s" % (rc, s.stderr()[-2000:]))
    report = s.game_error()
    check(report is None, "sanitizer report:\n%s" % (report or "")[-3000:])


def grid_round_without_shots(s, looks):
    """Grid tile, Start, the countdown and a whole 15 s round; returns on the results screen."""
    s.click(225, 295)
    s.wait_for("the grid screen", on_grid(looks), timeout=5)
    s.click(*START)
    s.wait_for("the countdown", lambda sh: green_digit(sh) > 300, timeout=5)
    s.move(*PARK)
    return s.wait_for("the grid results", results_shown(6), timeout=30, name="grid-results")


def leave_to_menu_and_quit(s, looks):
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=5)
    quit_from_menu(s, looks)


# ---------------------------------------------------------------- cases

def play_through(s, a):
    """Both modes from start to end as a player goes through them, at 800 x 600."""
    s.start_x(800, 600)
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    looks, shot = start(s, folder)
    check_menu(shot, looks)
    check(crosshair_at(shot, looks, *MENU_PARK) > 0.9, "no crosshair at the pointer on the menu")
    save = os.path.join(folder, "Save.dat")
    check(not os.path.exists(save), "Save.dat written before any round")

    first_click_is_heard(s, looks)
    points0 = grid_setup_buttons(s, looks)
    s.click(*START)
    countdown(s)
    hits, round_time = shoot_grid_targets(s, looks, points0)

    check(os.path.isfile(save), "no Save.dat after a grid round")
    data = read_save(save)
    check(len(data) >= 2, "Save.dat holds %d bytes after a grid round" % len(data))
    best_grid = record(data, 1)
    # Every click was on a good target; one that ran out just before the click is only a shot.
    most = grid_final(20 * hits, hits, hits, 15)
    check(most // 2 <= best_grid <= most,
          "grid best score %d after %d clicks on good targets (%d if all hit)" % (best_grid, hits, most))

    # Continue: back to the grid setup, no results any more; then the menu.
    s.click(*START)
    s.move(*PARK)
    s.wait_for("the grid setup after Continue", lambda sh: not any(result_lines(sh)) and on_grid(looks)(sh))
    s.click(*MENU)
    s.move(*MENU_PARK)
    check_menu(s.wait_for("the main menu after Menu", on_menu(looks), timeout=5), looks)

    level, round_length, scope_time = scope_round(s, looks, points0)
    data = read_save(save)
    check(len(data) >= 130, "Save.dat holds %d bytes after a scope round" % len(data))
    check(record(data, 1) == best_grid, "the scope round changed the grid best score")
    best_scope = record(data, 2)
    # Points times level plus the time left: each of the ten shots at the target's centre is worth 10.
    check(100 * level <= best_scope <= 100 * level + round_length,
          "scope best score %d after ten shots at the target's centre, level %d, %.1f s"
          % (best_scope, level, scope_time))

    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu after the scope results", on_menu(looks), timeout=5)
    quit_from_menu(s, looks)
    check(read_save(save) == data, "Save.dat changed on the way out")
    print("grid: %d good targets shot, best %d, round %.1f s; scope: best %d, %.1f s"
          % (hits, best_grid, round_time, best_scope, scope_time))


def first_click_is_heard(s, looks):
    """Nothing is heard before the first click; the click on the grid tile is a shot."""
    rate = s.audio_rate()
    quiet = s.audio_bytes()
    check(peak(quiet) == 0, "sound before any click (peak %d)" % peak(quiet))
    n0 = len(quiet)
    s.click(225, 295)
    s.wait_for("the grid screen", on_grid(looks), timeout=5, name="grid-setup")
    deadline = time.time() + 5
    while len(s.audio_bytes()) < n0 + rate and time.time() < deadline:
        time.sleep(0.05)
    raw = s.audio_bytes()
    # A little before the click too: the device may have taken it early.
    heard = peak(raw, n0 - int(rate / 5), n0 + int(rate))
    check(heard > 2000, "no shot heard in the second after the click (peak %d)" % heard)
    fmt = sample_format(raw[n0:])
    check(device_rate_near(rate, fmt) is not None,
          "audio written at %.0f bytes/s: no rate a sound device runs at, in %s stereo"
          % (rate, "float" if fmt == "f" else "16-bit"))


def grid_setup_buttons(s, looks):
    """Round length steps 15 -> 30 -> 45 -> 15 and back; level stops at 5. Returns the points shown."""
    s.move(*PARK)
    shot = s.wait_for("the pointer off the grid", lambda sh: crosshair_at(sh, looks, *PARK) > 0.9)
    check(shot.match(looks.back, 0, 0) > 0.9, "grid screen does not match back.bmp")
    check(shot.count(ROUND_LENGTH_BOX, is_green) > 50 and shot.count(LEVEL_BOX, is_green) > 30,
          "no green round length or level numbers")
    r15 = shot.region(ROUND_LENGTH_BOX, is_green)
    l4 = shot.region(LEVEL_BOX, is_green)
    s.click(*ROUND_UP)
    r30 = s.wait_for("round length 30", changed(ROUND_LENGTH_BOX, r15)).region(ROUND_LENGTH_BOX, is_green)
    s.click(*ROUND_UP)
    shot = s.wait_for("round length 45", lambda sh: sh.region(ROUND_LENGTH_BOX, is_green) not in (r15, r30))
    r45 = shot.region(ROUND_LENGTH_BOX, is_green)
    s.click(*ROUND_UP)
    s.wait_for("round length back to 15 after 45", equals(ROUND_LENGTH_BOX, r15))
    s.click(*ROUND_DOWN)
    s.wait_for("round length 45 below 15", equals(ROUND_LENGTH_BOX, r45))
    s.click(*ROUND_UP)
    shot = s.wait_for("round length 15 again", equals(ROUND_LENGTH_BOX, r15))
    check(shot.region(LEVEL_BOX, is_green) == l4, "round length buttons changed the level")
    s.click(*LEVEL_UP)
    l5 = s.wait_for("level 5", changed(LEVEL_BOX, l4)).region(LEVEL_BOX, is_green)
    check(l5 != l4, "level 5 looks like level 4")
    # Held at 5, so one step down is 4 again.
    s.click(*LEVEL_UP)
    s.click(*LEVEL_DOWN)
    shot = s.wait_for("level 4 after 5, 5 (held) and one down", equals(LEVEL_BOX, l4), name="level-4")
    check(shot.region(ROUND_LENGTH_BOX, is_green) == r15, "level buttons changed the round length")
    return shot.region(POINTS_BOX, is_green)


def countdown(s):
    """The big green digit after Start: five different ones, about a second each."""
    shot = s.wait_for("the countdown digit", lambda sh: green_digit(sh) > 300, timeout=3, name="countdown")
    began = time.time()
    s.move(*PARK)
    digits = {shot.region(DIGIT_BOX, is_green)}
    while True:
        shot = s.capture()
        if green_digit(shot) < 20:
            break
        digits.add(shot.region(DIGIT_BOX, is_green))
        check(time.time() - began < 8, "countdown still running after 8 s")
        time.sleep(0.05)
    lasted = time.time() - began
    s.keep(shot, "play-begins")
    check(3.5 < lasted < 7, "countdown lasted %.1f s" % lasted)
    check(len(digits) >= 4, "countdown showed %d different digits" % len(digits))


def shoot_grid_targets(s, looks, points0):
    """Shoots every good target seen, leaves the bombs, until the results show."""
    clicked = {}
    hits = 0
    began = time.time()
    while True:
        shot = s.capture()
        if results_shown(6)(shot):
            break
        check(time.time() - began < 25, "grid round still running after 25 s")
        found = cells(shot, looks)
        if len(found) > 5:
            raise Fail("%d targets on the grid at once (%s)" % (len(found), s.keep(shot, "too-many")))
        now = time.time()
        for cell, kind in found.items():
            # A target just shot may still be in this screenshot.
            if kind == "bad" or now - clicked.get(cell, 0) < 0.4:
                continue
            if hits == 0:
                s.keep(shot, "first-good-target")
            s.click(*cell_centre(*cell))
            clicked[cell] = now
            hits += 1
        if found:
            s.move(*PARK)
        time.sleep(0.02)
    round_time = time.time() - began
    s.keep(shot, "grid-results")
    check(hits >= 2, "only %d good targets could be shot in a whole round" % hits)
    check(12 < round_time < 19, "a 15 s grid round lasted %.1f s" % round_time)
    check(shot.region(POINTS_BOX, is_green) != points0, "points still show 0 after %d hits" % hits)
    check(shot.count(TIME_BOX, is_green) > 20, "no time shown on the results screen")
    return hits, round_time


def scope_round(s, looks, points0):
    """Scope tile, two level steps down, Start, ten shots at the target's centre, the results."""
    s.click(575, 295)
    s.move(*START)
    shot = s.wait_for("the scope screen", on_scope_plain(looks), timeout=5, name="scope-setup")
    lv4 = shot.region(SCOPE_LEVEL_BOX, is_green)
    check(shot.count(SCOPE_LEVEL_BOX, is_green) > 30, "no green scope level number")
    s.click(*SCOPE_LEVEL_DOWN)
    lv3 = s.wait_for("scope level 3", changed(SCOPE_LEVEL_BOX, lv4)).region(SCOPE_LEVEL_BOX, is_green)
    s.click(*SCOPE_LEVEL_DOWN)
    s.wait_for("scope level 2", lambda sh: sh.region(SCOPE_LEVEL_BOX, is_green) not in (lv4, lv3))
    level, round_length = 2, 30
    base = green_digit(s.capture())  # the plain view's grass may hold some green
    s.click(*START)
    s.wait_for("the scope countdown", lambda sh: green_digit(sh) > base + 300, timeout=3, name="scope-countdown")
    s.wait_for("the end of the scope countdown", lambda sh: green_digit(sh) < base + 20, timeout=8)

    s.move(*SCOPE_AIM)
    shot = s.wait_for("the scope view", lambda sh: bullets_left(sh, looks) == 10, timeout=3, name="scope-view")
    box = dark_bands(shot, SCOPE_AIM)
    if box:
        raise Fail("scope playfield not black in %s, far from the pointer (%s)" % (box, s.keep(shot, "bands")))
    inside = shot.fraction((215, 140, 335, 260), lambda c: c != BLACK, 2)
    check(inside > 0.6, "the scope square is dark (%.0f%% lit)" % (100 * inside))
    seen = shot.match(looks.back21.samples(3, box=(200, 125, 350, 275)), 0, 0)
    check(seen > 0.5, "the scope square does not show back21.bmp (%.0f%%)" % (100 * seen))

    pointer = SCOPE_AIM
    began = time.time()
    for n in range(10, 0, -1):
        # A bullet is used when its reload ends, with the next target in place.
        shot = s.wait_for("%d bullets" % n, lambda sh: bullets_left(sh, looks) == n, timeout=4)
        target = find_scope_target(shot, looks, pointer)
        if target is None:
            raise Fail("no scope target in the square around %s (%s)" % (pointer, s.keep(shot, "no-target")))
        pointer = (target[0] + 9, target[1] + 9)
        s.click(*pointer)
        deadline = time.time() + 3
        while n > 1:
            shot = s.capture()
            if bullets_left(shot, looks) == n - 1:
                break
            if time.time() > deadline:
                raise Fail("bullet %d not used after a shot (%s)" % (11 - n, s.keep(shot, "no-shot")))
            time.sleep(0.03)
    shot = s.wait_for("the scope results", results_shown(5), timeout=5, name="scope-results")
    lasted = time.time() - began
    check(shot.region(POINTS_BOX, is_green) != points0, "scope points still show 0")
    check(dark_bands(shot, pointer, below=155) is None, "scope bands gone on the results screen")
    return level, round_length, lasted


def input_order(s, a):
    """Events that wait behind the Start click are handled during the countdown, in the order they came."""
    s.start_x()
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    looks, _ = start(s, folder)

    # Grid: Start pressed, the pointer moving on before the release, then moved again during the countdown.
    s.click(225, 295)
    s.move(*START)
    s.wait_for("the grid screen", on_grid(looks), timeout=5)
    s.x("xdotool", "mousedown", "1", "mousemove", *map(str, s.to_screen(130, 500)), "mouseup", "1")
    s.wait_for("the grid countdown", lambda sh: green_digit(sh) > 300, timeout=3)
    s.move(300, 300)
    s.wait_for("the end of the grid countdown", lambda sh: green_digit(sh) < 20, timeout=8)
    time.sleep(0.3)
    shot = s.capture()
    if not (crosshair_at(shot, looks, 300, 300) > 0.9 and crosshair_at(shot, looks, 130, 500) < 0.5):
        raise Fail("the crosshair is not where the pointer went during the countdown (%s)" % s.keep(shot, "crosshair"))
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=5)

    # Scope: a fast double press on Start; the second is the countdown's free shot.
    s.click(575, 295)
    s.move(*START)
    s.wait_for("the scope screen", on_scope_plain(looks), timeout=5)
    base = green_digit(s.capture())
    s.x("xdotool", "click", "--repeat", "2", "--delay", "15", "1")
    s.wait_for("the scope countdown", lambda sh: green_digit(sh) > base + 300, timeout=3)
    s.wait_for("the end of the scope countdown", lambda sh: green_digit(sh) < base + 20, timeout=8)
    s.move(*SCOPE_AIM)
    time.sleep(1.2)  # longer than a reload
    shot = s.capture()
    n = bullets_left(shot, looks)
    if n != 10:
        raise Fail("the scope round starts with %d bullets after a double press on Start (%s)"
                   % (n, s.keep(shot, "bullets")))
    leave_to_menu_and_quit(s, looks)


def _big_screen(s, a, wm):
    w, h = 1920, 1080
    s.start_x(w, h)
    if wm:
        s.start_wm()
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    looks, shot = start(s, folder)
    check_menu(shot, looks)
    # Black bars left and right, the frame between them scaled by 1.8.
    for x0, x1 in ((0, 240), (1680, 1920)):
        black = sum(1 for y in range(0, h, 3) for x in range(x0, x1, 3) if shot.screen_px(x, y) == BLACK)
        total = len(range(0, h, 3)) * len(range(x0, x1, 3))
        check(black == total, "bar x %d..%d not black (%d of %d)" % (x0, x1, black, total))
    edges = {"left": (420, 419, "x"), "right": (869, 870, "x"), "top": (306, 305, "y"), "bottom": (755, 756, "y")}
    for name, (inner, outer, axis) in edges.items():
        if axis == "x":
            ins = [shot.screen_px(inner, y) for y in range(310, 750)]
            outs = [shot.screen_px(outer, y) for y in range(310, 750)]
        else:
            ins = [shot.screen_px(x, inner) for x in range(425, 865)]
            outs = [shot.screen_px(x, outer) for x in range(425, 865)]
        # The tile's own border is dotted with black: half its edge pixels are enough.
        check(sum(c != BLACK for c in ins) > 0.4 * len(ins) and all(c == BLACK for c in outs),
              "grid tile's %s edge not at screen %s %d" % (name, axis, inner))
    check(crosshair_at(shot, looks, *MENU_PARK) > 0.8, "no crosshair at the scaled pointer")

    s.click(225, 295)
    s.move(*PARK)
    shot = s.wait_for("the grid screen after a scaled click on the tile", on_grid(looks), timeout=5, name="grid")
    check(shot.screen_px(5, 5) == BLACK and shot.screen_px(1915, 1075) == BLACK, "bars not black on the grid screen")
    # The small buttons, 26 frame pixels wide, are hit where they are seen.
    for button, box in ((ROUND_UP, ROUND_LENGTH_BOX), (LEVEL_DOWN, LEVEL_BOX)):
        before = shot.region(box, is_green)
        s.click(*button)
        shot = s.wait_for("a number change after a scaled click at %s" % (button,), changed(box, before))
    s.click(*START)
    s.wait_for("the countdown after a scaled click on Start", lambda sh: green_digit(sh) > 300, timeout=3,
               name="countdown")
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu after a scaled click on Menu", on_menu(looks), timeout=8, name="menu-again")
    if not wm:
        quit_from_menu(s, looks)
        return
    # The window manager's close (Alt+F4) ends the game as the quit box does.
    s.x("xdotool", "key", "alt+F4")
    rc = s.wait_exit(5, "the game to end after Alt+F4")
    check(rc == 0, "closing the window: exit status %d, stderr:\n%s" % (rc, s.stderr()[-2000:]))


def big_screen(s, a):
    """1920 x 1080 with no window manager: letterboxed, scaled, and clicks land where they are seen."""
    _big_screen(s, a, wm=False)


def big_screen_wm(s, a):
    """The same under a small window manager, as on a desktop."""
    if shutil.which("openbox") is None:
        raise Skip("openbox not installed")
    _big_screen(s, a, wm=True)


def _error_start(s, folder, name, tag):
    """Starts a game that must refuse to start because of `name`; the error box is dismissed."""
    s.start_game(os.path.join(folder, "shooting-gallery"), tag=tag)
    box = s.dismiss_dialog(timeout=10)
    rc = s.wait_exit(10, "the game to end after its error box (%s)" % tag)
    check(box is not None, "%s: the game ended (status %d) without an error box" % (tag, rc))
    err = s.stderr()
    check(rc != 0, "%s: exit status 0" % tag)
    check("/" + name in err, "%s: stderr does not name %s:\n%s" % (tag, name, err[-1500:]))
    others = [p for p in PICTURES if p != name and "/" + p in err]
    check(not others, "%s: stderr names %s too" % (tag, others))
    report = s.game_error()
    check(report is None, "%s: sanitizer report:\n%s" % (tag, (report or "")[-3000:]))
    return rc


def _bad_pictures(s, a, spoil):
    s.start_x()
    base = os.path.join(s.work, "base")
    copy_game(a.game_dir, base)
    for i, (name, how) in enumerate(spoil):
        tag = "case%02d" % i
        folder = os.path.join(s.work, tag)
        shutil.copytree(base, folder, symlinks=True)
        path = os.path.join(folder, name)
        if how == "missing":
            os.remove(path)
        elif how == "half":
            size = os.path.getsize(path)
            with open(path, "r+b") as f:
                f.truncate(size // 2)
        elif how == "folder":
            os.remove(path)
            os.mkdir(path)
        _error_start(s, folder, name, "%s-%s-%s" % (tag, how, name))
        shutil.rmtree(folder)


def missing_pictures(s, a):
    """Each of the twelve pictures missing in turn, then one that is a folder."""
    _bad_pictures(s, a, [(p, "missing") for p in PICTURES] + [("back21.bmp", "folder")])


def truncated_pictures(s, a):
    """Each of the twelve pictures cut to half its size."""
    _bad_pictures(s, a, [(p, "half") for p in PICTURES])


def sounds(s, a):
    """Bad sounds play on silently; names in any letter case are found; no sound device stops the game."""
    s.start_x()
    base = os.path.join(s.work, "base")
    copy_game(a.game_dir, base)

    def malformed(folder):
        for n in SOUNDS:
            with open(os.path.join(folder, n), "wb") as f:
                f.write(b"RIFF\x10\x00\x00\x00WAVEnot a sound at all")

    def upper(folder):
        for n in PICTURES + SOUNDS:
            os.rename(os.path.join(folder, n), os.path.join(folder, n.upper()))

    def missing(folder):
        for n in SOUNDS:
            os.remove(os.path.join(folder, n))

    for tag, spoil, heard in (("missing", missing, False), ("malformed", malformed, False),
                              ("upper-case-names", upper, True)):
        folder = os.path.join(s.work, tag)
        shutil.copytree(base, folder, symlinks=True)
        spoil(folder)
        s.start_game(os.path.join(folder, "shooting-gallery"), tag=tag)
        looks = Looks(base)
        s.move(*MENU_PARK)
        s.wait_for("the main menu (%s sounds)" % tag, on_menu(looks), timeout=15, name=tag + "-menu")
        n0 = len(s.audio_bytes())
        s.click(225, 295)
        s.move(*PARK)
        s.wait_for("the grid screen (%s sounds)" % tag, on_grid(looks), timeout=5, name=tag + "-grid")
        # Half a second, and the device has written since the click.
        end = time.time() + 0.5
        while (time.time() < end or len(s.audio_bytes()) <= n0) and time.time() < end + 3:
            time.sleep(0.05)
        loud = peak(s.audio_bytes())
        if heard:
            check(loud > 2000, "%s: no shot heard (peak %d)" % (tag, loud))
        else:
            check(loud == 0, "%s: sound heard (peak %d)" % (tag, loud))
        leave_to_menu_and_quit(s, looks)

    # A sound device that cannot be opened: the message box, then the end.
    folder = os.path.join(s.work, "no-device")
    shutil.copytree(base, folder, symlinks=True)
    busy = os.path.join(s.work, "busy")
    os.mkdir(busy)  # the disk driver cannot write its output into a folder
    s.start_game(os.path.join(folder, "shooting-gallery"), audio_path=busy, tag="no-device")
    box = s.dismiss_dialog(timeout=10)
    check(box is not None, "no message box for a sound device that cannot be opened")
    rc = s.wait_exit(10, "the game to end without a sound device")
    check(rc != 0, "no sound device: exit status 0")
    check(not os.path.exists(os.path.join(folder, "Save.dat")), "Save.dat written without a sound device")


def error_box_locale(s, a):
    """The box for a busy sound card reads the same, whole, whatever the locale: none at all, or plain C."""
    s.start_x()
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    busy = os.path.join(s.work, "busy")
    os.mkdir(busy)  # the disk driver cannot write its output into a folder
    pictures = {}
    for tag, locale in (("utf-8", {"LANG": "C.UTF-8"}), ("no-locale", {}),
                        ("lc-all-c", {"LANG": "C.UTF-8", "LC_ALL": "C"})):
        s.locale = locale
        s.start_game(os.path.join(folder, "shooting-gallery"), audio_path=busy, tag=tag)
        pictures[tag] = s.dialog_picture(timeout=10)
        check(s.dismiss_dialog() is not None, "%s: the box went away by itself" % tag)
        s.wait_exit(10, "the game to end after its error box (%s)" % tag)
    w, h, want = pictures["utf-8"]
    for tag in ("no-locale", "lc-all-c"):
        got_w, got_h, got = pictures[tag]
        # Text cut at its first accented letter makes a narrower box.
        check((got_w, got_h) == (w, h), "%s: the box is %dx%d, under UTF-8 %dx%d" % (tag, got_w, got_h, w, h))
        check(got == want, "%s: the box's text is drawn otherwise than under UTF-8" % tag)



def error_box_small_screen(s, a):
    """On 640 x 480 a long folder path is broken into lines: the whole box, the file's name with it, is on screen."""
    w, h = 640, 480
    s.start_x(w, h)
    folder = os.path.join(s.work, "games")
    while len(folder) < 118:  # a 118-character folder path
        folder = os.path.join(folder, "dossier-de-jeu"[:118 - len(folder) - 1])
    copy_game(a.game_dir, folder)
    os.remove(os.path.join(folder, "Target2.bmp"))
    s.start_game(os.path.join(folder, "shooting-gallery"))
    bw, bh, rows = s.dialog_picture(timeout=10)
    _, x, y, _, _ = s.dialogs()[0]
    check(x >= 0 and y >= 0 and x + bw <= w and y + bh <= h,
          "the box at %d,%d %dx%d does not fit the %dx%d screen" % (x, y, bw, bh, w, h))
    px = lambda i, j: rows[(j * bw + i) * 3:(j * bw + i) * 3 + 3]  # noqa: E731
    ground = px(bw // 2, 2)
    inked = [j for j in range(bh) if any(px(i, j) != ground for i in range(2, bw - 2))]
    bands = sum(1 for k, j in enumerate(inked) if k == 0 or inked[k - 1] != j - 1)
    # The message's first words, the folder in pieces, the file's name, the button.
    check(bands >= 4, "%d bands of text and button in the box, not 4 or more" % bands)
    left = min(i for j in inked for i in range(2, bw - 2) if px(i, j) != ground)
    right = max(i for j in inked for i in range(2, bw - 2) if px(i, j) != ground)
    check(left >= 4 and right <= bw - 5, "text reaches the box's edge: ink from %d to %d of %d" % (left, right, bw))
    check(s.dismiss_dialog() is not None, "the box went away by itself")
    rc = s.wait_exit(10, "the game to end after its error box")
    check(rc != 0 and folder + "/Target2.bmp" in s.stderr(), "exit status %d, stderr:\n%s" % (rc, s.stderr()[-1500:]))


# Save.dat cases: a grid round of 15 s with no shot, then the checks.
RECORDS = bytes([0xE8, 0x03]) + bytes((7 * i) & 0xFF for i in range(2, 128)) + \
    bytes([0x09, 0x03]) + bytes((5 * i) & 0xFF for i in range(130, 256))  # 1000 and 777


def _save_case(s, a, prepare, verify, as_nobody=False, env_changes=None, on_results=None):
    s.start_x()
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    save = os.path.join(folder, "Save.dat")
    prepare(folder, save)
    if as_nobody:
        _allow_nobody(s)
    s.start_game(os.path.join(folder, "shooting-gallery"), as_nobody=as_nobody,
                 audio_path=os.path.join(s.work, "audio", "game.raw") if as_nobody else None, env_changes=env_changes)
    looks = Looks(folder)
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=15, name="menu")
    if as_nobody:
        check(s.game_uid() == NOBODY, "the game runs as uid %s, not nobody" % s.game_uid())
    shot = grid_round_without_shots(s, looks)
    if on_results:
        on_results(shot)
    verify(folder, save)
    # Continue, a second look at the setup screen, then out.
    s.click(*START)
    s.move(*PARK)
    s.wait_for("the grid setup after Continue", lambda sh: not any(result_lines(sh)) and on_grid(looks)(sh))
    leave_to_menu_and_quit(s, looks)
    verify(folder, save)


def signal_ignored(s, sig):
    """Whether the game was started with sig ignored (nohup, a test runner's own)."""
    with open("/proc/%d/status" % s.game.pid) as f:
        ignored = int(next(l for l in f if l.startswith("SigIgn:")).split()[1], 16)
    return bool(ignored & (1 << (sig - 1)))


def grid_round_under_lock(s, looks, folder, first=True):
    """From the menu (first) or the grid setup: a grid round started, and the game folder's lock taken as another
    game saving would hold it; gives the lock."""
    import fcntl
    if first:
        s.click(225, 295)
        s.wait_for("the grid screen", on_grid(looks), timeout=5)
    s.click(*START)
    s.wait_for("the countdown", lambda sh: green_digit(sh) > 300, timeout=5)
    s.move(*PARK)
    lock = os.open(folder, os.O_RDONLY)
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


def best_waits_then(s, a, how, end, want_rc, sig=None, wayland=False):
    """A grid best waits on the results screen for another game's lock; end(s) asks the game to end: the game
    lives on while the lock is held, then saves the best and ends with want_rc. Under weston with wayland. Gives
    the game's stderr."""
    s.start_x()
    if wayland:
        s.start_wayland()
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    save = os.path.join(folder, "Save.dat")
    # A grid best of -5, which the round's 0 beats.
    _write(save, struct.pack("<h", -5) + RECORDS[2:])
    looks, _ = start(s, folder)
    if sig is not None and signal_ignored(s, sig):
        s.kill_game()
        raise Skip("%s is ignored where these tests run" % sig.name)
    lock = grid_round_under_lock(s, looks, folder)
    try:
        s.wait_for("the grid results", results_shown(6), timeout=30)
        check(record(read_save(save), 1) == -5, "saved while the lock was held")
        end(s)
        sent = time.time()
        time.sleep(1.0)
        check(s.alive(), "the game ended within 1 s of %s, its best unsaved (status %s), stderr:\n%s"
              % (how, s.game.returncode, s.stderr()[-1500:]))
    finally:
        os.close(lock)
    rc = s.wait_exit(5, "the game to end once the lock is free")
    took = time.time() - sent
    check(rc == want_rc, "%s: exit status %d, not %d; stderr:\n%s" % (how, rc, want_rc, s.stderr()[-1500:]))
    got = record(read_save(save), 1)
    check(got == 0, "the best shown was not saved at %s: the file holds %d" % (how, got))
    check(read_save(save)[2:] == RECORDS[2:], "the other bytes of Save.dat changed")
    print("%s: saved and ended (status %d) %.2f s after, 1 s of it with the lock held" % (how, rc, took))
    return s.stderr()


def _allow_nobody(s):
    if os.geteuid() != 0:
        return
    if shutil.which("setpriv") is None:
        raise Skip("running as root and setpriv is missing: root writes through any permission")
    os.chmod(s.work, 0o755)
    for shared in ("audio", "xdg"):
        os.mkdir(os.path.join(s.work, shared))
        os.chmod(os.path.join(s.work, shared), 0o777)


def player_save(s):
    """The Save.dat kept for the player when the game's folder is not theirs."""
    return os.path.join(s.work, "xdg", "shooting-gallery", "Save.dat")


def _write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def save_folder(s, a):
    """Save.dat is a folder: the results still show, the folder is left alone and the player's folder keeps the best."""
    def prepare(folder, save):
        os.mkdir(save)
        _write(os.path.join(save, "keep"), b"mine")

    def verify(folder, save):
        check(os.path.isdir(save), "the Save.dat folder is gone")
        check(os.listdir(save) == ["keep"] and read_save(os.path.join(save, "keep")) == b"mine",
              "the Save.dat folder's contents changed: %s" % os.listdir(save))
        own = player_save(s)
        check(os.path.isfile(own) and read_save(own) == b"\0\0",
              "the player's folder does not keep the round's best of 0: %s" %
              (read_save(own) if os.path.isfile(own) else "no file"))
    _save_case(s, a, prepare, verify)


def save_truncated(s, a):
    """Save.dat of one byte: the record reads as nothing, the round's best is written."""
    def prepare(folder, save):
        _write(save, b"\x2a")

    def verify(folder, save):
        data = read_save(save)
        check(os.path.isfile(save) and len(data) >= 1, "Save.dat lost its byte (%d bytes)" % len(data))
        check(len(data) == 1 or record(data, 1) >= 0, "grid best score %s" % record(data, 1))
    _save_case(s, a, prepare, verify)


def save_read_only(s, a):
    """A read-only Save.dat (as a player who is not root): scores and permissions kept."""
    as_nobody = os.geteuid() == 0

    # A grid best of -5, which the round's 0 beats: the game will want to write it.
    low = bytes([0xFB, 0xFF]) + RECORDS[2:]

    def prepare(folder, save):
        _write(save, low, 0o444)
        if as_nobody:
            os.chmod(folder, 0o777)  # the folder stays writable: only the file is read-only

    def verify(folder, save):
        data = read_save(save)
        check(data == low, "read-only Save.dat changed: %d bytes, records %s, %s"
              % (len(data), record(data, 1), record(data, 2)))
        check(stat.S_IMODE(os.stat(save).st_mode) == 0o444, "Save.dat is no longer read-only")
        # The player's own file starts from it and keeps the round's better 0.
        own = read_save(player_save(s))
        check(len(own) == len(low) and record(own, 1) == 0 and own[128:] == low[128:],
              "the player's Save.dat holds %d bytes, records %s, %s" % (len(own), record(own, 1), record(own, 2)))
    _save_case(s, a, prepare, verify, as_nobody=as_nobody)


def _read_only_folder(s, a, with_save):
    def prepare(folder, save):
        if with_save:
            _write(save, RECORDS)
        os.chmod(folder, 0o555)

    def verify(folder, save):
        if with_save:
            check(read_save(save) == RECORDS, "Save.dat changed in a read-only program folder")
        else:
            check(not os.path.exists(save), "Save.dat created in a read-only program folder")
        # The scores go on in the player's folder: seeded from the old file, or new.
        own = read_save(player_save(s)) if os.path.isfile(player_save(s)) else None
        expected = RECORDS if with_save else b"\0\0"
        check(own == expected, "the player's Save.dat is %r" % (own if own is None else own[:4]))
        check(sorted(os.listdir(folder)) == sorted([f for f in os.listdir(a.game_dir) if f != "Save.dat"] + (["Save.dat"] if with_save else [])),
              "files appeared in the read-only program folder: %s" % sorted(os.listdir(folder)))
    try:
        _save_case(s, a, prepare, verify, as_nobody=os.geteuid() == 0)
    finally:
        if os.path.isdir(os.path.join(s.work, "game")):
            os.chmod(os.path.join(s.work, "game"), 0o755)  # so that the work folder can be removed


def read_only_folder(s, a):
    """A system-wide install: read-only program folder holding a Save.dat; nothing is lost."""
    _read_only_folder(s, a, with_save=True)


def read_only_folder_empty(s, a):
    """A read-only program folder with no Save.dat yet: the results show, the player's own file is made."""
    _read_only_folder(s, a, with_save=False)


# A grid best of 15, which a round without a shot does not beat, and which
# the results show as "Temps de jeu : 15" shows its number.
RECORDS_15 = bytes([15, 0]) + RECORDS[2:]


def _number_tail(shot, line, width=24):
    """The blue pixels of the last width columns of a results line's text (line k at y = 25 k)."""
    y0, y1 = 25 * line + 4, 25 * line + 23
    right = max((x for x in range(0, 420) for y in range(y0, y1) if is_blue(shot.px(x, y))), default=None)
    check(right is not None, "no text on results line %d" % line)
    return [[is_blue(shot.px(x, y)) for x in range(right - width + 1, right + 1)] for y in range(y0, y1)]


def _best_shown_is_15(shot):
    check(_number_tail(shot, 5) == _number_tail(shot, 2),
          "the results do not show the best score of 15 (\"Meilleur score\" ends otherwise than \"Temps de jeu : 15\")")


def _nowhere_to_save(s, a, how):
    """A read-only game folder holding Save.dat, and no folder of the player's to be had: its best shows."""
    if os.geteuid() != 0:
        raise Skip("needs root, to play as nobody, whose home folder does not exist")
    changes = {"XDG_DATA_HOME": None}
    if how == "home_unset":
        changes["HOME"] = None
    elif how == "home_read_only":
        home = os.path.join(s.work, "home")
        os.mkdir(home, 0o555)
        changes["HOME"] = home
    else:
        changes["XDG_DATA_HOME"] = os.path.join(s.work, "xdg-file")
        _write(changes["XDG_DATA_HOME"], b"not a folder")
    before = {}

    def prepare(folder, save):
        _write(save, RECORDS_15)
        os.chmod(folder, 0o555)
        before.update(folder=sorted(os.listdir(folder)))

    def verify(folder, save):
        check(read_save(save) == RECORDS_15, "Save.dat changed in a read-only program folder")
        check(sorted(os.listdir(folder)) == before["folder"], "files appeared in the program folder")
        check(not os.listdir(os.path.join(s.work, "xdg")), "files appeared in the unused XDG folder")
    try:
        _save_case(s, a, prepare, verify, as_nobody=True, env_changes=changes, on_results=_best_shown_is_15)
    finally:
        if os.path.isdir(os.path.join(s.work, "game")):
            os.chmod(os.path.join(s.work, "game"), 0o755)


def save_shown_home_unset(s, a):
    """No HOME, no XDG_DATA_HOME, and a home folder that does not exist: the game's Save.dat shows."""
    _nowhere_to_save(s, a, "home_unset")


def save_shown_home_read_only(s, a):
    """A read-only HOME: the game's Save.dat shows."""
    _nowhere_to_save(s, a, "home_read_only")


def save_shown_xdg_file(s, a):
    """XDG_DATA_HOME names a file: the game's Save.dat shows."""
    _nowhere_to_save(s, a, "xdg_file")


def save_own_link(s, a):
    """Save.dat a link the player made to a file of theirs: read through, the file replaced whole, the link kept."""
    as_nobody = os.geteuid() == 0
    sync = os.path.join(s.work, "sync")
    target = os.path.join(sync, "Save.dat")
    was = {}

    def prepare(folder, save):
        os.mkdir(sync)
        _write(target, RECORDS_15)
        os.symlink(target, save)
        if as_nobody:
            for p in (sync, target):
                os.chown(p, NOBODY, NOBODY)
            os.lchown(save, NOBODY, NOBODY)
        was["inode"] = os.stat(target).st_ino

    def verify(folder, save):
        check(os.path.islink(save) and os.readlink(save) == target, "the Save.dat link was replaced")
        check(read_save(target) == RECORDS_15, "the linked file changed otherwise than by its best")
        check(os.stat(target).st_ino != was["inode"], "the linked file was not replaced by the save")
        check(os.listdir(sync) == ["Save.dat"], "files left beside the linked file: %s" % os.listdir(sync))
        check(not os.path.exists(player_save(s)), "the player's folder was used instead")
    _save_case(s, a, prepare, verify, as_nobody=as_nobody, on_results=_best_shown_is_15)


def _watch_reads(path):
    """read(timeout) waits until a file opened for reading at path is closed (inotify)."""
    import ctypes
    import select
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    check(fd >= 0 and libc.inotify_add_watch(fd, path.encode(), 0x10) >= 0, "inotify: errno %d" % ctypes.get_errno())

    def read(timeout):
        try:
            check(select.select([fd], [], [], timeout)[0], "%s was not read within %d s" % (path, timeout))
        finally:
            os.close(fd)
    return read


def save_held_by_another_game(s, a):
    """Another game holds the lock on Save.dat: its newer best is kept, and the shown best reaches the disk once it lets go."""
    s.start_x()
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    save = os.path.join(folder, "Save.dat")
    _write(save, RECORDS)
    looks, _ = start(s, folder)

    def put_grid_best(v):
        _write(save, struct.pack("<h", v) + RECORDS[2:])

    def round_with_the_lock_held(first, stored, then_save=None):
        """A round whose results open with the lock held and the grid best stored in the file; gives the
        lock, or with then_save, saves that best as the other game and lets go as soon as the results have read."""
        lock = grid_round_under_lock(s, looks, folder, first)
        put_grid_best(stored)
        read = _watch_reads(save)
        read(30)  # the results screen opening: the game reads its best
        if then_save is not None:
            put_grid_best(then_save)
            os.close(lock)
        s.wait_for("the grid results", results_shown(6), timeout=10)
        return lock

    def grid_best_after(seconds):
        time.sleep(seconds)
        return record(read_save(save), 1)

    # The results show 0 over a stored -5; the other game saves a newer 7
    # while this one waits for the lock: this game's 0 must not replace it.
    round_with_the_lock_held(True, -5, then_save=7)
    got = grid_best_after(1.5)
    check(got == 7, "the other game's newer best became %d" % got)
    # It holds the lock past this game's wait, after leaving -3: this game's 0 reaches the disk once it lets go.
    s.click(*START)
    s.wait_for("the grid setup after Continue", lambda sh: not any(result_lines(sh)) and on_grid(looks)(sh))
    lock = round_with_the_lock_held(False, -3)
    got = grid_best_after(2.0)
    check(got == -3, "saved while the other game held the lock: %d" % got)
    os.close(lock)
    got = grid_best_after(1.5)
    check(got == 0, "the best shown was not saved once the lock was free: the file holds %d" % got)
    check(read_save(save)[2:] == RECORDS[2:], "the other bytes of Save.dat changed")
    check(sorted(n for n in os.listdir(folder) if n.startswith("Save.dat")) == ["Save.dat"], "temporary files left")
    leave_to_menu_and_quit(s, looks)


def save_full_disk(s, a):
    """The player's folder on a full disk: no empty or partial Save.dat, and the best shown is saved once there is room."""
    if os.geteuid() != 0 or shutil.which("mount") is None:
        raise Skip("needs root, to mount a small file system and to play as nobody")
    disk = os.path.join(s.work, "disk")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", disk],
                      stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("a tmpfs cannot be mounted here")
    own = os.path.join(disk, "shooting-gallery")
    low = struct.pack("<h", -5) + RECORDS[2:]  # the round's 0 beats it: the game wants to save

    def prepare(folder, save):
        _write(save, low)
        os.chmod(folder, 0o555)
        os.mkdir(own, 0o700)
        os.chown(own, NOBODY, NOBODY)
        fd = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(fd, bytes(4096)) > 0:
                pass
        except OSError:
            pass
        os.close(fd)

    def files(folder):
        # The replays' folder may be made on a full disk; no replay in it is (it is lost, not the score).
        names = sorted(os.listdir(folder))
        replays = os.path.join(folder, "replays")
        return [n for n in names if n != "replays"] + (os.listdir(replays) if os.path.isdir(replays) else [])

    def full(shot):
        check(files(own) == [], "files left on the full disk: %s" % files(own))
        os.remove(os.path.join(disk, "filler"))
        deadline = time.time() + 3
        while not files(own) and time.time() < deadline:
            time.sleep(0.05)

    def verify(folder, save):
        check(read_save(save) == low, "Save.dat changed in a read-only program folder")
        check(files(own) == ["Save.dat"], "the player's folder holds %s" % files(own))
        mine = read_save(os.path.join(own, "Save.dat"))
        check(mine == bytes(2) + low[2:], "the player's Save.dat holds %d bytes, grid best %s"
              % (len(mine), record(mine, 1)))
    try:
        _save_case(s, a, prepare, verify, as_nobody=True, env_changes={"XDG_DATA_HOME": disk}, on_results=full)
    finally:
        s.kill_game()
        subprocess.run(["umount", disk])
        if os.path.isdir(os.path.join(s.work, "game")):
            os.chmod(os.path.join(s.work, "game"), 0o755)


def install(s, a):
    """cmake --install to a prefix; the installed command starts the game, also from a moved prefix."""
    check(a.build_dir and os.path.isdir(a.build_dir), "--build-dir is needed")
    prefix = os.path.join(s.work, "prefix")
    cmd = [a.cmake, "--install", a.build_dir, "--prefix", prefix]
    if a.config:
        cmd += ["--config", a.config]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(r.returncode == 0, "cmake --install failed:\n%s" % r.stdout.decode(errors="replace")[-3000:])

    data = os.path.join(prefix, "share", "games", "shooting-gallery")
    for n in PICTURES + SOUNDS:
        check(os.path.isfile(os.path.join(data, n)), "%s missing from share/games/shooting-gallery" % n)
    command = os.path.join(prefix, "games", "shooting-gallery")
    check(os.access(command, os.X_OK), "games/shooting-gallery missing or not executable")
    desktop = os.path.join(prefix, "share", "applications", "shooting-gallery.desktop")
    check(os.path.isfile(desktop), "no desktop entry")
    with open(desktop, encoding="utf-8") as f:
        entry = dict(l.rstrip("\n").split("=", 1) for l in f if "=" in l)
    # The desktop runs Exec: a bare command found in PATH, or the installed one by its full path.
    exec_cmd = (entry.get("Exec", "").split() or [""])[0]
    check(exec_cmd in ("shooting-gallery", command), "desktop Exec is %r" % entry.get("Exec"))
    if exec_cmd == "shooting-gallery":
        exec_cmd = command
    check(entry.get("Icon") == "shooting-gallery", "desktop Icon is %r" % entry.get("Icon"))
    # A replay opened from the file manager: the entry takes the file, and the type is known by name and content.
    check(entry.get("Exec", "").split()[1:] == ["%f"] and
          entry.get("MimeType") == "application/x-shooting-gallery-replay;",
          "desktop Exec %r, MimeType %r" % (entry.get("Exec"), entry.get("MimeType")))
    if shutil.which("update-mime-database"):
        mime = os.path.join(prefix, "share", "mime")
        _run(["update-mime-database", mime], "update-mime-database")
        with open(os.path.join(mime, "globs2")) as f:
            check("application/x-shooting-gallery-replay:*.sgreplay" in f.read(), "no glob for replays")
        with open(os.path.join(mime, "magic"), "rb") as f:
            check(b"SGREPLAY" in f.read(), "no magic for replays")
    check({"Game", "Shooter"} <= set(entry.get("Categories", "").split(";")),
          "desktop Categories is %r" % entry.get("Categories"))
    check(os.path.isfile(os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "shooting-gallery.svg")),
          "no scalable icon")
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        icon = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "shooting-gallery.png")
        check(os.path.isfile(icon), "no %d px icon" % size)
        head = read_save(icon)[:24]
        check(head[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(head[16:20], "big") == size
              and int.from_bytes(head[20:24], "big") == size, "%s is not a %d x %d PNG" % (icon, size, size))

    s.start_x()
    for tag, root, exe in (("installed", prefix, exec_cmd),
                           ("moved", prefix + "-moved", os.path.join(prefix + "-moved", "games", "shooting-gallery"))):
        if root != prefix:
            os.rename(prefix, root)
        s.start_game(exe, tag=tag)
        looks = Looks(os.path.join(root, "share", "games", "shooting-gallery"))
        s.move(*MENU_PARK)
        shot = s.wait_for("the installed game's menu (%s)" % tag, on_menu(looks), timeout=15, name=tag + "-menu")
        check_menu(shot, looks)
        quit_from_menu(s, looks)
        check(not os.path.exists(os.path.join(root, "share", "games", "shooting-gallery", "Save.dat")),
              "Save.dat written without a round")


def _wayland_menu(s, a):
    """The game started under weston, at its menu: its looks and the menu's screenshot."""
    s.start_x()
    s.start_wayland()
    s.start_game(os.path.join(a.game_dir, "shooting-gallery"))
    looks = Looks(a.game_dir)
    s.move(*MENU_PARK)
    return looks, s.wait_for("the menu under weston", on_menu(looks), timeout=15, name="wayland-menu")


def wayland(s, a):
    """A Wayland session with no graphics processor: the menu shows, plays, quits, and nothing is said on stderr."""
    looks, shot = _wayland_menu(s, a)
    check_menu(shot, looks)
    s.click(225, 295)
    s.wait_for("the grid screen under weston", on_grid(looks), timeout=5)
    leave_to_menu_and_quit(s, looks)
    said = unexpected_stderr(s)
    check(not said, "the game wrote to stderr under weston:\n%s" % "\n".join(said)[-2000:])


def wayland_lost(s, a):
    """The compositor gone under the game while a best waits for another game's lock: the game saves it once the
    lock goes, then ends as a failure, not as a quit."""
    def kill_weston(s):
        s.wm.kill()
        s.wm.wait()
        s.wm = None
    said = best_waits_then(s, a, "the compositor killed", kill_weston, 1, wayland=True)
    check("Affichage perdu" in said, "nothing said of the lost display:\n%s" % said[-1500:])


def unexpected_stderr(s):
    """The game's stderr but for the disk audio driver, which only the tests use and which always announces itself."""
    return [l for l in s.stderr().splitlines() if not re.match(r"CRITICAL: +(You are using the SDL disk|Writing to file)", l)]


# Everything the package holds, below /usr.
PACKAGE_FILES = sorted(
    ["games/shooting-gallery", "share/applications/shooting-gallery.desktop",
     "share/doc/shooting-gallery/copyright", "share/doc/shooting-gallery/changelog.gz",
     "share/man/man6/shooting-gallery.6.gz", "share/metainfo/org.shooting_gallery.ShootingGallery.metainfo.xml",
     "share/icons/hicolor/scalable/apps/shooting-gallery.svg", "share/mime/packages/shooting-gallery.xml"]
    + ["share/games/shooting-gallery/" + n for n in PICTURES + SOUNDS]
    + ["share/icons/hicolor/%dx%d/apps/shooting-gallery.png" % (n, n) for n in (16, 24, 32, 48, 64, 128, 256, 512)])


def _run(cmd, what, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
    out = r.stdout.decode(errors="replace")
    check(r.returncode == 0, "%s failed (%d):\n%s" % (what, r.returncode, out[-3000:]))
    return out


def _owner(path):
    """The installed Debian package that holds a file, or None."""
    r = subprocess.run(["dpkg-query", "-S", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return r.stdout.decode().split(":")[0] if r.returncode == 0 else None


def package(s, a):
    """cpack makes the .deb; its fields, files, dependencies and lintian; the unpacked command starts."""
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli"):
        if shutil.which(tool) is None:
            raise Skip("%s not installed" % tool)
    check(a.build_dir and os.path.isdir(a.build_dir), "--build-dir is needed")
    out = os.path.join(s.work, "pkg")
    cpack = os.path.join(os.path.dirname(a.cmake), "cpack") if os.path.dirname(a.cmake) else "cpack"
    cmd = [cpack, "-G", "DEB", "--config", os.path.join(a.build_dir, "CPackConfig.cmake"), "-B", out]
    if a.config:
        cmd += ["-C", a.config]
    _run(cmd, "cpack")
    arch = _run(["dpkg", "--print-architecture"], "dpkg").strip()
    debs = [n for n in os.listdir(out) if n.endswith(".deb") and "dbgsym" not in n]
    check(len(debs) == 1 and debs[0].startswith("shooting-gallery_") and debs[0].endswith("_%s.deb" % arch),
          "packages made: %s" % debs)
    deb = os.path.join(out, debs[0])

    fields = {}
    for name in ("Package", "Section", "Priority", "Architecture", "Depends", "Recommends", "Description",
                 "Homepage", "Maintainer"):
        fields[name] = _run(["dpkg-deb", "-f", deb, name], "dpkg-deb -f").strip()
    check(fields["Package"] == "shooting-gallery" and fields["Section"] == "games" and fields["Architecture"] == arch,
          "fields: %s" % fields)
    summary, _, long = fields["Description"].partition("\n")
    check(summary and len(long.splitlines()) >= 3 and "French" in long, "description: %r" % fields["Description"])
    check(not fields["Recommends"], "a minimal install takes no Recommends: %r" % fields["Recommends"])
    # The game has no home page or address: the package makes none up.
    check(not fields["Homepage"] and fields["Maintainer"].endswith(".invalid>"),
          "Homepage %r, Maintainer %r" % (fields["Homepage"], fields["Maintainer"]))
    depends = {d.strip().split()[0] for d in fields["Depends"].split(",") if d.strip()}

    listing = _run(["dpkg-deb", "-c", deb], "dpkg-deb -c")
    files = sorted(l.split()[-1][len("./usr/"):] for l in listing.splitlines() if not l.startswith("d"))
    check(files == PACKAGE_FILES, "package files differ:\n extra %s\n missing %s"
          % (sorted(set(files) - set(PACKAGE_FILES)), sorted(set(PACKAGE_FILES) - set(files))))

    root = os.path.join(s.work, "root")
    _run(["dpkg-deb", "-x", deb, root], "dpkg-deb -x")
    metainfo = os.path.join(root, "usr", "share", "metainfo", "org.shooting_gallery.ShootingGallery.metainfo.xml")
    report = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = report.stdout.decode(errors="replace")
    # The game has no home page; AppStream 1.0 warns where none is named.
    warned = [l for l in re.findall(r"^[EW]: .*", text, re.M) if "url-homepage-missing" not in l]
    check(not warned and "Validation" in text, "appstreamcli:\n%s" % text)
    # lintian runs the same validation: what it reports of it is judged above.
    report = subprocess.run(["lintian", "--pedantic", deb], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    complaints = [l for l in report.stdout.decode(errors="replace").splitlines() if l[:2] in ("E:", "W:")
                  and "appstream-metadata-validation-failed" not in l]
    check(not complaints, "lintian:\n%s" % "\n".join(complaints))
    command = os.path.join(root, "usr", "games", "shooting-gallery")
    # What the loader cannot see is declared: the package with the face the
    # game draws with. The game mixes its own sound: no mixer library.
    with open(command, "rb") as f:
        binary = f.read()
    check(b"SDL2_mixer" not in binary, "the game names SDL_mixer")
    check("mixer" not in fields["Depends"], "Depends names a mixer: %s" % fields["Depends"])
    for needed in ["DejaVuSansCondensed-Bold.ttf"]:
        owner = _owner("*/" + needed)
        check(owner is not None, "no installed package holds %s" % needed)
        check(owner in depends, "%s is in %s, which Depends (%s) does not name" % (needed, owner, fields["Depends"]))


    # Unpacked as apt would put it, in a folder the player may not write.
    subprocess.run(["chmod", "-R", "a-w", os.path.join(root, "usr")], check=True)
    try:
        s.start_x()
        as_nobody = os.geteuid() == 0
        if as_nobody:
            _allow_nobody(s)
            os.chmod(os.path.join(s.work, "pkg"), 0o755)
        s.start_game(command, as_nobody=as_nobody, tag="packaged",
                     audio_path=os.path.join(s.work, "audio", "game.raw") if as_nobody else None)
        looks = Looks(os.path.join(root, "usr", "share", "games", "shooting-gallery"))
        s.move(*MENU_PARK)
        shot = s.wait_for("the packaged game's menu", on_menu(looks), timeout=15, name="packaged-menu")
        check_menu(shot, looks)
        quit_from_menu(s, looks)
        said = unexpected_stderr(s)
        check(not said, "the packaged game wrote to stderr:\n%s" % "\n".join(said)[-2000:])
    finally:
        subprocess.run(["chmod", "-R", "u+w", root])



def shooting_log(s, a):
    """Two grid rounds at two levels and a scope round add three lines to rounds.csv; the carnet shows them."""
    s.start_x(800, 600)
    folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
    log = os.path.join(s.work, "xdg", "shooting-gallery", "rounds.csv")
    looks, _ = start(s, folder)
    grid_round_without_shots(s, looks)  # level 4, the mode's default
    s.click(*START)
    s.move(*PARK)
    s.wait_for("the grid setup after Continue", lambda sh: not any(result_lines(sh)) and on_grid(looks)(sh))
    s.click(*LEVEL_UP)
    time.sleep(0.3)
    s.click(*START)
    countdown(s)
    s.move(*PARK)
    s.wait_for("the second grid results", results_shown(6), timeout=30)
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu", on_menu(looks), timeout=5)
    scope_round(s, looks, None)
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu after the scope results", on_menu(looks), timeout=5)

    with open(log, encoding="utf-8") as f:
        lines = f.read().splitlines()
    check(lines[0] == "date,mode,level,length,points,hits,shots,final,seconds_left", "log header %r" % lines[0])
    rows = [l.split(",") for l in lines[1:]]
    check(len(rows) == 3, "%d rounds in the log, 3 played:\n%s" % (len(rows), "\n".join(lines)))
    check([r[1:8] for r in rows[:2]] == [["grid", "4", "15", "0", "0", "0", "0"], ["grid", "5", "15", "0", "0", "0", "0"]],
          "grid rounds logged as %s" % rows[:2])
    check(rows[2][1:4] == ["scope", "2", "30"] and rows[2][5:7] == ["", ""], "scope round logged as %s" % rows[2])
    check(int(rows[2][7]) == int(rows[2][4]) * 2 + int(rows[2][8]), "scope final is not points x level + seconds left")
    for r in rows:
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", r[0]) is not None, "date %r" % r[0])

    # The carnet: wood around its panels, the scope level 2 best in green, a bar a round in the chart.
    s.click(575, 567)
    s.move(790, 590)
    wood = lambda c: c[0] > c[1] >= c[2] and c[0] >= 51
    shot = s.wait_for("the carnet", lambda sh: sh.fraction((0, 332, 800, 344), wood) > 0.6, timeout=5, name="carnet")
    check(shot.count((640, 134, 720, 160), is_green) > 20, "no scope best at level 2 in the carnet")
    check(shot.count((66, 392, 770, 521), is_green) > 20, "no scope bar in the carnet's chart")
    s.click(*MENU)
    s.move(*MENU_PARK)
    s.wait_for("the main menu after the carnet", on_menu(looks), timeout=5)
    quit_from_menu(s, looks)
    print("log:\n" + "\n".join(lines))

CASES = {f.__name__: f for f in (
    play_through, input_order, big_screen, big_screen_wm, missing_pictures, truncated_pictures, sounds,
    error_box_locale, error_box_small_screen,
    save_folder, save_truncated, save_read_only, read_only_folder, read_only_folder_empty, save_shown_home_unset,
    save_shown_home_read_only, save_shown_xdg_file, save_own_link, save_held_by_another_game, save_full_disk,
    install, shooting_log)}
CASES.update(hardening.cases(sys.modules[__name__]))
CASES.update(sound_cases.cases(sys.modules[__name__]))
CASES.update(replay_cases.cases(sys.modules[__name__]))
CASES.update(package=package, wayland=wayland, wayland_lost=wayland_lost)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("case", nargs="?", choices=sorted(CASES))
    ap.add_argument("--list", action="store_true", help="print the case names")
    ap.add_argument("--game-dir", help="the program folder of a build (BUILD/game)")
    ap.add_argument("--build-dir", help="the build folder (for the install case)")
    ap.add_argument("--cmake", default="cmake")
    ap.add_argument("--config", default="")
    ap.add_argument("--keep", action="store_true", help="keep the work folder after a pass too")
    a = ap.parse_args()
    if a.list:
        print(";".join(CASES))
        return 0
    if not a.case:
        ap.error("a case is needed")
    if a.case not in ("install", "package"):
        if not a.game_dir or not os.path.isfile(os.path.join(a.game_dir, "shooting-gallery")):
            ap.error("--game-dir must be a program folder holding shooting-gallery")
        a.game_dir = os.path.abspath(a.game_dir)

    return run_case(a.case, lambda s: CASES[a.case](s, a), lambda work: Session(work, a.case), a.keep, "sg-e2e-")


if __name__ == "__main__":
    sys.exit(main())
