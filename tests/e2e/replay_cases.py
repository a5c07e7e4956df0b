"""Replays in the real game: a round played in Xvfb, then watched again with
--replay and played on the headless host, every presented frame compared by
its hash (SG_FRAME_HASHES), in order."""

import os
import subprocess
import time

from harness import Fail, check, copy_game, peak, read_save


def _hashes(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def _replays(s):
    folder = os.path.join(s.work, "xdg", "shooting-gallery", "replays")
    return folder, sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def _find(run, within):
    """Where run stands whole in within, or -1."""
    n = len(run)
    for i in range(len(within) - n + 1):
        if within[i] == run[0] and within[i:i + n] == run:
            return i
    return -1


def scope_round(e, s, looks):
    """From the menu: the scope tile, Start, ten shots (most at the target, every third wide), its results."""
    s.click(575, 295)
    s.move(*e.START)
    s.wait_for("the scope screen", e.on_scope_plain(looks), timeout=5)
    base = e.green_digit(s.capture())  # the plain view's grass may hold some green
    s.click(*e.START)
    s.wait_for("the scope countdown", lambda sh: e.green_digit(sh) > base + 300, timeout=3)
    s.wait_for("the end of the scope countdown", lambda sh: e.green_digit(sh) < base + 20, timeout=8)
    s.move(*e.SCOPE_AIM)
    pointer = e.SCOPE_AIM
    for n in range(10, 0, -1):
        shot = s.wait_for("%d bullets" % n, lambda sh: e.bullets_left(sh, looks) == n, timeout=4)
        target = e.find_scope_target(shot, looks, pointer)
        if target is None or n % 3 == 0:
            pointer = (e.SCOPE_AIM[0] + 60, e.SCOPE_AIM[1] + 60)
        else:
            pointer = (target[0] + 9, target[1] + 9)
        s.click(*pointer)
        if n > 1:
            s.wait_for("bullet %d used" % (11 - n), lambda sh: e.bullets_left(sh, looks) == n - 1, timeout=3)
    return s.wait_for("the scope results", e.results_shown(5), timeout=5, name="scope-results")


def cases(e):
    def grid_shots(s, looks):
        """Good targets shot, one bomb and one empty cell too, until the results show."""
        clicked, hits, bomb, miss = {}, 0, False, False
        began = time.time()
        while True:
            shot = s.capture()
            if e.results_shown(6)(shot):
                return shot, hits, bomb, miss
            check(time.time() - began < 25, "grid round still running after 25 s")
            found = e.cells(shot, looks)
            now = time.time()
            for cell, kind in found.items():
                if now - clicked.get(cell, 0) < 0.4 or (kind == "bad" and bomb):
                    continue
                s.click(*e.cell_centre(*cell))
                clicked[cell] = now
                if kind == "bad":
                    bomb = True
                else:
                    hits += 1
            if hits and not miss:
                empty = [(c, r) for c in range(1, 5) for r in range(1, 5) if (c, r) not in found]
                s.click(*e.cell_centre(*empty[0]))
                miss = True
            if found:
                s.move(*e.PARK)
            time.sleep(0.02)

    def replay_case(s, a, mode):
        s.start_x(800, 600)
        folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
        played = os.path.join(s.work, "played.hashes")
        s.start_game(os.path.join(folder, "shooting-gallery"), env_changes={"SG_FRAME_HASHES": played})
        looks, _ = e.start(s, folder, started=True)
        lines = 6 if mode == 1 else 5
        if mode == 1:
            s.click(225, 295)
            s.wait_for("the grid screen", e.on_grid(looks), timeout=5)
            s.click(*e.START)
            e.countdown(s)
            _, hits, bomb, miss = grid_shots(s, looks)
            check(hits >= 2 and bomb and miss, "grid round: %d hits, bomb %s, miss %s" % (hits, bomb, miss))
        else:
            scope_round(e, s, looks)
        results = s.capture()
        s.keep(results, "played-results")
        e.leave_to_menu_and_quit(s, looks)

        where, names = _replays(s)
        check(names == ["best-mode%d.sgreplay" % mode, "round-000001-mode%d.sgreplay" % mode],
              "replays kept after one round: %s" % names)
        replay = os.path.join(where, names[1])
        save = os.path.join(folder, "Save.dat")
        save_before = (read_save(save), os.stat(save).st_mtime_ns)
        check(os.path.getsize(replay) < 100_000, "the replay takes %d bytes" % os.path.getsize(replay))

        # The headless host: the round's frames, and its score.
        headless = os.path.join(s.work, "headless.hashes")
        check_tool = os.path.join(a.build_dir, "tests", "sg_replay_check")
        r = subprocess.run([check_tool, "--game", folder, replay], env={"SG_FRAME_HASHES": headless},
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        out = r.stdout.decode()
        check(r.returncode == 0, "sg_replay_check: status %d, %s%s" % (r.returncode, out, r.stderr.decode()))
        facts = dict(kv.split("=") for kv in out.split())
        check(facts["mode"] == str(mode), "sg_replay_check: %s" % out)
        best = e.record(read_save(save), mode)
        final = int(facts["final_score"])
        check(final == best or (final < 0 and best == 0), "headless final score %d, best saved %d" % (final, best))
        round_frames = _hashes(headless)
        all_played = _hashes(played)
        at = _find(round_frames, all_played)
        check(len(round_frames) > 100 and at >= 0,
              "the headless replay's %d frames are not a run of the %d played" % (len(round_frames), len(all_played)))

        # The real window: the same frames, then its results until a click.
        watched = os.path.join(s.work, "watched.hashes")
        # The scope's is opened as the desktop entry opens a file: the file alone.
        s.start_game(os.path.join(folder, "shooting-gallery"), tag="watch",
                     args=["--replay", replay] if mode == 1 else [replay],
                     env_changes={"SG_FRAME_HASHES": watched})
        began = time.time()
        shot = s.wait_for("the watched round's results", e.results_shown(lines), timeout=60, name="watched-results")
        lasted = time.time() - began
        s.click(400, 300)
        rc = s.wait_exit(5, "the watched round to end after a click")
        check(rc == 0, "--replay: exit status %d, stderr:\n%s" % (rc, s.stderr()[-2000:]))
        check(shot.region((0, 0, 420, 160)) == results.region((0, 0, 420, 160)),
              "the watched results' lines differ from the played ones")
        seen = _hashes(watched)
        check(seen[:len(round_frames)] == round_frames,
              "watched frames differ from the round's, first at %d of %d" % (
                  next((i for i, (x, y) in enumerate(zip(seen, round_frames)) if x != y), len(seen)),
                  len(round_frames)))
        check(all(h == round_frames[-1] for h in seen[len(round_frames):]),
              "the watched results screen changed while it showed")
        check(peak(s.audio_bytes()) > 2000, "no shot heard while watching")
        # Watching writes nothing.
        check(_replays(s)[1] == names, "watching changed the replays: %s" % _replays(s)[1])
        check((read_save(save), os.stat(save).st_mtime_ns) == save_before, "watching touched Save.dat")
        print("mode %d: %d frames equal played, headless and watched; %d bytes; watched %.1f s to its results; "
              "final score %d" % (mode, len(round_frames), os.path.getsize(replay), lasted, final))

    def replay_bad_files(s, a):
        """--replay on files that are no replay: an error box, its French words on stderr, a clean end, nothing written."""
        s.start_x()
        folder = copy_game(a.game_dir, os.path.join(s.work, "game"))
        made = os.path.join(s.work, "files")
        os.mkdir(made)
        not_ours = "Ce fichier n'est pas un replay de Shooting Gallery"
        later = bytearray(b"SGREPLAY" + bytes(40))
        later[8] = 9
        files = {"empty": (b"", not_ours), "random": (os.urandom(3000), not_ours),
                 "cut": (b"SGREPLAY\x01\x00\x01\x00" + bytes(9), not_ours),
                 "later": (bytes(later), "version plus récente")}
        cases = []
        for name, (data, said) in files.items():
            path = os.path.join(made, name + ".sgreplay")
            with open(path, "wb") as f:
                f.write(data)
            cases.append((name, path, said))
        huge = os.path.join(made, "huge.sgreplay")
        with open(huge, "wb") as f:
            f.truncate(64 << 20)
        cases += [("huge", huge, not_ours), ("folder", made, not_ours),
                  ("missing", os.path.join(made, "none.sgreplay"), "Replay introuvable")]
        for name, path, said in cases:
            s.start_game(os.path.join(folder, "shooting-gallery"), tag="bad-" + name, args=["--replay", path])
            box = s.dismiss_dialog(timeout=10)
            rc = s.wait_exit(10, "the game to end after its error box (%s)" % name)
            check(box is not None, "%s: the game ended (status %d) without an error box" % (name, rc))
            check(rc == 1, "%s: exit status %d" % (name, rc))
            check(said in s.stderr(), "%s: stderr does not say %r:\n%s" % (name, said, s.stderr()[-1500:]))
        check(not os.path.exists(os.path.join(s.work, "xdg")), "a refused replay wrote into the player's folder")
        check(not os.path.exists(os.path.join(folder, "Save.dat")), "a refused replay wrote Save.dat")

    def replay_grid(s, a):
        replay_case(s, a, 1)

    def replay_scope(s, a):
        replay_case(s, a, 2)

    return {"replay_grid": replay_grid, "replay_scope": replay_scope, "replay_bad_files": replay_bad_files}
