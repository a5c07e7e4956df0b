#!/usr/bin/env bash
# Whole-process figures of the real game under Xvfb, each beside the bare SDL
# program (the floor) run the same way:
#   - time from process start to the first frame on screen,
#   - processor time over 10 s on the menu, in a grid round and in the scope view,
#   - peak resident memory over a whole game, start-up to quit,
#   - the upload of each frame at present, and the audio device's buffer.
#
#   bench/whole_process.sh BUILD_DIR OUT_FILE
#
# OUT_FILE gets one "name value" line per figure. How each is taken:
#   - Both programs run with bench/present_probe.cpp preloaded. It counts the
#     frames presented, stamps the first present (after SDL_RenderPresent
#     returns: SDL's X11 framebuffer update ends with XSync, so the picture is
#     in the X server by then), times lock-convert-unlock of the texture and
#     notes the audio device's real buffer, into a small shared file.
#   - Start: bash's $EPOCHREALTIME just before exec, so the loader's work
#     counts; microsecond clocks on both ends, median of five starts.
#   - Processor: the run time of every thread of the process (the game's
#     includes SDL's audio thread, which the floor has not), summed from
#     /proc/PID/task/*/schedstat (nanoseconds; /proc/PID/stat's utime+stime
#     count 10 ms ticks, too coarse for a few per cent of a core), over 10 s
#     of wall time. The floor runs at the frame rate the game showed in the
#     same window, counted by the probe. The pointer moves all the while,
#     for both, as a player's hand does (pointer events and a moving
#     crosshair or scope are part of what a frame costs).
#   - Memory: VmHWM from /proc/PID/status just before quitting.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$2"
game="$build/game/shooting-gallery"
bare="$build/bench/sg_bare_sdl"
probe="$build/bench/sg_present_probe.so"
shots="$build/bench-shots"
for f in "$game" "$bare" "$probe"; do
  [ -e "$f" ] || { echo "whole_process: $f is missing" >&2; exit 1; }
done
mkdir -p "$shots"
work="$(mktemp -d)"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
cd "$work"
window_s=10

children=()
cleanup() {
  for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

say() { echo "  $*" >&2; }

# ---- a display of our own, the game's size ----
disp=""
for n in $(seq 90 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then disp=":$n"; break; fi
done
[ -n "$disp" ] || { echo "whole_process: no free display number" >&2; exit 1; }
Xvfb "$disp" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
children+=($!)
for _ in $(seq 100); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.05; done
xdpyinfo -display "$disp" >/dev/null 2>&1 || { echo "whole_process: Xvfb did not start" >&2; exit 1; }
export DISPLAY="$disp"
# A desktop has a window manager, which answers a full-screen request at
# once; without one SDL waits 100 ms for an answer that never comes.
if command -v openbox >/dev/null 2>&1; then
  openbox >"$work/openbox.log" 2>&1 &
  children+=($!)
  sleep 0.5
  say "window manager: openbox"
else
  say "window manager: none (start-up pays SDL's full-screen wait)"
fi
# No sound card here: the disk driver keeps the mixer running at its real pace.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

# ---- helpers ----

# launch NAME PROGRAM ARGS...: starts it with the probe; sets PID.
launch() {
  local name="$1"
  shift
  rm -f "$work/$name.probe"
  (
    echo "$EPOCHREALTIME" >"$work/$name.start"
    export SG_PROBE_FILE="$work/$name.probe" LD_PRELOAD="$probe"
    exec "$@"
  ) >"$work/$name.log" 2>&1 &
  PID=$!
  children+=("$PID")
}

# probe NAME: the probe's eight figures (see present_probe.cpp), 0s until it exists.
probe() {
  local v
  v="$(od -An -t d8 -v -w64 "$work/$1.probe" 2>/dev/null || true)"
  [ -n "$v" ] && echo $v || echo 0 0 0 0 0 0 0 0
}
presents() { local a; read -ra a <<<"$(probe "$1")"; echo "${a[0]}"; }

# first_frame NAME PID: waits for the first present; prints ms since the start stamp.
first_frame() {
  local a
  for _ in $(seq 1000); do
    read -ra a <<<"$(probe "$1")"
    if [ "${a[0]}" -gt 0 ]; then
      awk -v s="$(<"$work/$1.start")" -v f="${a[1]}" 'BEGIN { printf "%.1f", (f / 1e9 - s) * 1000 }'
      return
    fi
    alive "$2" || break
    sleep 0.01
  done
  echo "whole_process: $1 showed no frame" >&2
  sed 's/^/    /' "$work/$1.log" >&2
  return 1
}

# The fields of /proc/PID/stat after the command name (field 3 on).
stat_fields() {
  local s
  s="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  echo "${s##*) }"
}
# Nanoseconds on a processor: "all_threads audio_thread", of the threads alive now.
cpu_ns() {
  local t all=0 audio=0 n comm
  for t in /proc/"$1"/task/*; do
    read -r n _ <"$t/schedstat" 2>/dev/null || continue
    read -r comm <"$t/comm" 2>/dev/null || comm=""
    all=$((all + n))
    [[ "$comm" == SDLAudio* ]] && audio=$((audio + n))
  done
  echo "$all $audio"
}
# A child that has ended stays a zombie until waited for, and kill -0 still reaches it.
alive() {
  local f
  f="$(stat_fields "$1")" || return 1
  [ "${f:0:1}" != Z ]
}

hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# measure NAME PID: processor use over the window; prints
# "cpu_pct fps period_us audio_thread_pct".
measure() {
  local c0 a0 t0 p0 c1 a1 t1 p1
  read -r c0 a0 <<<"$(cpu_ns "$2")"
  t0="$EPOCHREALTIME" p0="$(presents "$1")"
  sleep "$window_s"
  read -r c1 a1 <<<"$(cpu_ns "$2")"
  t1="$EPOCHREALTIME" p1="$(presents "$1")"
  awk -v c="$((c1 - c0))" -v a="$((a1 - a0))" -v t0="$t0" -v t1="$t1" -v n="$((p1 - p0))" \
    'BEGIN { w = t1 - t0; printf "%.3f %.2f %d %.3f", c / 1e9 / w * 100, n / w, (n > 0 ? w / n * 1e6 : 16667), a / 1e9 / w * 100 }'
}

# stop PID: asks the program to close (SDL turns SIGTERM into a quit request) and waits.
stop() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 100); do alive "$1" || break; sleep 0.05; done
  alive "$1" && kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}

click() { xdotool mousemove "$1" "$2" click 1; }
# wander CX CY R: moves the pointer round a circle, a move every 50 ms, for
# the length of a window, as a player's hand does; one xdotool for all.
wander() {
  local moves
  moves="$(awk -v cx="$1" -v cy="$2" -v r="$3" -v n="$((window_s * 20 + 10))" \
    'BEGIN { for (i = 0; i < n; i++) printf "mousemove %d %d sleep 0.05 ", cx + r * cos(i * 0.1), cy + r * sin(i * 0.1) }')"
  # shellcheck disable=SC2086
  xdotool $moves &
  WANDER=$!
  children+=("$WANDER")
}
shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# ---- start-up: five starts of each, to the first frame ----
say "start-up, five times each"
game_starts=() bare_starts=()
for i in 1 2 3 4 5; do
  launch start-game "$game"
  game_starts+=("$(first_frame start-game "$PID")")
  stop "$PID"
  launch start-bare "$bare"
  bare_starts+=("$(first_frame start-bare "$PID")")
  stop "$PID"
done

# ---- one whole game: menu, a grid round, the scope view, quit ----
say "the game: menu, grid round, scope round ($window_s s each)"
launch game "$game"
gpid=$PID
first_frame game "$gpid" >/dev/null
sleep 1
xdotool mousemove 400 480
sleep 0.5
wander 400 300 150
read -r menu_cpu menu_fps menu_period menu_audio <<<"$(measure game "$gpid")"
wait "$WANDER" || true
say "menu: $menu_cpu % of a core ($menu_audio % the mixer's thread), $menu_fps frames/s"
shot menu

click 225 295  # the grid tile
sleep 1
click 80 560  # Start: the countdown
sleep 0.3
xdotool mousemove 270 250
sleep 5.5
wander 270 250 150
read -r grid_cpu grid_fps grid_period grid_audio <<<"$(measure game "$gpid")"
wait "$WANDER" || true
say "grid round: $grid_cpu % of a core ($grid_audio % the mixer's thread), $grid_fps frames/s"
shot grid
sleep 5.5  # the round's time runs out: the results screen
shot results
click 200 560  # Menu
sleep 1

click 575 295  # the scope tile
sleep 1
click 80 560  # Start
sleep 0.3
xdotool mousemove 270 260
sleep 5.5
wander 275 260 120
read -r scope_cpu scope_fps scope_period scope_audio <<<"$(measure game "$gpid")"
wait "$WANDER" || true
say "scope view: $scope_cpu % of a core ($scope_audio % the mixer's thread), $scope_fps frames/s"
shot scope
game_hwm="$(hwm_kb "$gpid")"
click 200 560  # Menu
sleep 1.5
click 340 570  # Quitter
game_status=timeout
for _ in $(seq 100); do alive "$gpid" || break; sleep 0.05; done
if ! alive "$gpid"; then
  game_status=0
  wait "$gpid" || game_status=$?
else
  stop "$gpid"
fi
read -ra gp <<<"$(probe game)"

# ---- the floor, at each of the game's frame rates ----
say "the bare SDL program at the same frame rates"
# floor NAME PERIOD_US: sets FLOOR_CPU, FLOOR_FPS and FLOOR_HWM.
floor() {
  launch "$1" "$bare" "$2"
  local pid=$PID
  first_frame "$1" "$pid" >/dev/null
  sleep 1
  wander 400 300 150
  read -r FLOOR_CPU FLOOR_FPS _ <<<"$(measure "$1" "$pid")"
  wait "$WANDER" || true
  FLOOR_HWM="$(hwm_kb "$pid")"
  say "$1: $FLOOR_CPU % of a core, $FLOOR_FPS frames/s"
  stop "$pid"
}
floor bare-menu "$menu_period"
bare_menu_cpu=$FLOOR_CPU bare_menu_fps=$FLOOR_FPS bare_hwm=$FLOOR_HWM
floor bare-grid "$grid_period"
bare_grid_cpu=$FLOOR_CPU bare_grid_fps=$FLOOR_FPS
floor bare-scope "$scope_period"
bare_scope_cpu=$FLOOR_CPU bare_scope_fps=$FLOOR_FPS
read -ra bp <<<"$(probe bare-menu)"

{
  echo "game_start_ms $(echo "${game_starts[*]}" | median)"
  echo "game_start_all ${game_starts[*]}"
  echo "bare_start_ms $(echo "${bare_starts[*]}" | median)"
  echo "bare_start_all ${bare_starts[*]}"
  echo "menu_cpu_pct $menu_cpu"
  echo "menu_fps $menu_fps"
  echo "menu_audio_pct $menu_audio"
  echo "bare_menu_cpu_pct $bare_menu_cpu"
  echo "bare_menu_fps $bare_menu_fps"
  echo "grid_cpu_pct $grid_cpu"
  echo "grid_fps $grid_fps"
  echo "grid_audio_pct $grid_audio"
  echo "bare_grid_cpu_pct $bare_grid_cpu"
  echo "bare_grid_fps $bare_grid_fps"
  echo "scope_cpu_pct $scope_cpu"
  echo "scope_fps $scope_fps"
  echo "scope_audio_pct $scope_audio"
  echo "bare_scope_cpu_pct $bare_scope_cpu"
  echo "bare_scope_fps $bare_scope_fps"
  echo "game_hwm_kb $game_hwm"
  echo "bare_hwm_kb $bare_hwm"
  echo "game_frames ${gp[0]}"
  awk -v t="${gp[2]}" -v n="${gp[4]}" 'BEGIN { printf "game_upload_us %.1f\n", (n > 0 ? t / n / 1000 : 0) }'
  awk -v w="${gp[3]}" 'BEGIN { printf "game_upload_worst_us %.1f\n", w / 1000 }'
  awk -v t="${bp[2]}" -v n="${bp[4]}" 'BEGIN { printf "bare_upload_us %.1f\n", (n > 0 ? t / n / 1000 : 0) }'
  echo "audio_rate ${gp[5]}"
  echo "audio_samples ${gp[6]}"
  echo "audio_channels ${gp[7]}"
  echo "game_exit $game_status"
} >"$out"
