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
#     count 10 ms ticks, too coarse for a few per cent of a core). The floor
#     runs at the same time as the game, on a second Xvfb of its own, at the
#     game's frame rate, and both are measured over the same windows: this
#     machine's speed drifts by a third from one minute to the next, and
#     only figures taken side by side can be compared. Three windows per
#     screen; the ratio is the median of the three. The pointer moves all
#     the while on both displays, as a player's hand does (pointer events and
#     a moving crosshair or scope are part of what a frame costs).
#   - Memory: VmHWM from /proc/PID/status just before quitting.
#   - Click to shot heard: a fresh game on the menu whose disk audio driver
#     writes into a FIFO; bench/shot_latency.cpp clicks on an empty spot 30
#     times and times each click to the first buffer that holds sound. The
#     probe makes the driver's file unbuffered, so each buffer arrives as it
#     is written, and times every write in the game. Then the same again with
#     every core busy (stress-ng), for the buffers that come late.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$2"
game="$build/game/shooting-gallery"
bare="$build/bench/sg_bare_sdl"
probe="$build/bench/sg_present_probe.so"
latency="$build/bench/sg_shot_latency"
shots="$build/bench-shots"
for f in "$game" "$bare" "$probe" "$latency"; do
  [ -e "$f" ] || { echo "whole_process: $f is missing" >&2; exit 1; }
done
mkdir -p "$shots"
work="$(mktemp -d)"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
cd "$work"

children=()
cleanup() {
  for p in "${children[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

say() { echo "  $*" >&2; }

# ---- two displays of our own, the game's size: the game's and the floor's ----
# start_display VAR: starts an Xvfb and a window manager on a free display;
# sets VAR to its name.
start_display() {
  local d="" n
  for n in $(seq 90 160); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then d=":$n"; break; fi
  done
  [ -n "$d" ] || { echo "whole_process: no free display number" >&2; exit 1; }
  Xvfb "$d" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb$n.log" 2>&1 &
  children+=($!)
  for _ in $(seq 100); do xdpyinfo -display "$d" >/dev/null 2>&1 && break; sleep 0.05; done
  xdpyinfo -display "$d" >/dev/null 2>&1 || { echo "whole_process: Xvfb did not start" >&2; exit 1; }
  # A desktop has a window manager, which answers a full-screen request at
  # once; without one SDL waits 100 ms for an answer that never comes.
  if command -v openbox >/dev/null 2>&1; then
    DISPLAY="$d" openbox >"$work/openbox$n.log" 2>&1 &
    children+=($!)
    sleep 0.5
  fi
  printf -v "$1" '%s' "$d"
}
start_display disp
start_display floor_disp
export DISPLAY="$disp"
if command -v openbox >/dev/null 2>&1; then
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

# probe NAME: the probe's eleven figures (see present_probe.cpp), 0s until it exists.
probe() {
  local v
  v="$(od -An -t d8 -v -w88 "$work/$1.probe" 2>/dev/null || true)"
  [ -n "$v" ] && echo $v || echo 0 0 0 0 0 0 0 0 0 0 0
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

# side_by_side GAME_PID FLOOR_NAME FLOOR_PID SECONDS: processor use of both
# over the same window; prints "game_cpu_pct audio_pct game_frames floor_cpu_pct floor_frames seconds".
side_by_side() {
  local g0 a0 f0 t0 gp0 fp0 g1 a1 f1 t1 gp1 fp1
  read -r g0 a0 <<<"$(cpu_ns "$1")"
  read -r f0 _ <<<"$(cpu_ns "$3")"
  t0="$EPOCHREALTIME" gp0="$(presents game)" fp0="$(presents "$2")"
  sleep "$4"
  read -r g1 a1 <<<"$(cpu_ns "$1")"
  read -r f1 _ <<<"$(cpu_ns "$3")"
  t1="$EPOCHREALTIME" gp1="$(presents game)" fp1="$(presents "$2")"
  awk -v g="$((g1 - g0))" -v a="$((a1 - a0))" -v f="$((f1 - f0))" -v t0="$t0" -v t1="$t1" \
    -v gn="$((gp1 - gp0))" -v fn="$((fp1 - fp0))" \
    'BEGIN { w = t1 - t0; printf "%.4f %.4f %d %.4f %d %.3f", g / 1e9 / w * 100, a / 1e9 / w * 100, gn, f / 1e9 / w * 100, fn, w }'
}

# floor_up NAME PERIOD_US: the floor on its own display at the game's frame
# period; sets FPID once its first frame is up.
floor_up() {
  DISPLAY="$floor_disp" launch "$1" "$bare" "$2"
  FPID=$PID
  first_frame "$1" "$FPID" >/dev/null
}

# screen NAME WINDOWS SECONDS CX CY R: with the pointer wandering on both
# displays, the game and the floor NAME (started by floor_up, stopped here)
# measured side by side over WINDOWS windows of SECONDS. Prints
# "game_cpu fps audio floor_cpu floor_fps ratio floor_hwm_kb": processor
# figures over all the windows, the ratio the median of the windows' ratios.
screen() {
  local name="$1" windows="$2" secs="$3" k lines="" total=$(($2 * $3 + 2)) gw fw hwm
  wander "$4" "$5" "$6" "$total"
  gw=$WANDER
  DISPLAY="$floor_disp" wander 400 300 150 "$total"
  fw=$WANDER
  sleep 0.3
  for k in $(seq "$windows"); do
    lines+="$(side_by_side "$gpid" "$name" "$FPID" "$secs")"$'\n'
  done
  hwm="$(hwm_kb "$FPID")"
  kill "$gw" "$fw" 2>/dev/null || true
  wait "$gw" "$fw" 2>/dev/null || true
  stop "$FPID"
  printf '%s' "$lines" | awk -v hwm="$hwm" '
    { g += $1 * $6; a += $2 * $6; gn += $3; f += $4 * $6; fn += $5; w += $6; r[NR] = ($4 > 0 ? $1 / $4 : 99) }
    END {
      n = NR
      for (i = 2; i <= n; i++) for (j = i; j > 1 && r[j - 1] > r[j]; j--) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      printf "%.3f %.2f %.3f %.3f %.2f %.3f %d", g / w, gn / w, a / w, f / w, fn / w, (n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2), hwm
    }'
}

# stop PID: asks the program to close (SDL turns SIGTERM into a quit request) and waits.
stop() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 100); do alive "$1" || break; sleep 0.05; done
  alive "$1" && kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}

click() { xdotool mousemove "$1" "$2" click 1; }
# wander CX CY R SECONDS: moves the pointer round a circle, a move every
# 50 ms, as a player's hand does; one xdotool for all. Sets WANDER.
wander() {
  local moves
  moves="$(awk -v cx="$1" -v cy="$2" -v r="$3" -v n="$(($4 * 20 + 10))" \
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

# ---- one whole game: menu, a grid round, the scope view, quit; the floor beside each ----
# The game's paced rounds draw a frame once more than 50 ms have passed on
# a millisecond clock: about 51.25 ms apart.
menu_period=16667 round_period=51250
say "the game beside the floor: menu 3 x 10 s, grid round 3 x 10 s, scope view 3 x 4 s (its round lasts 15 s)"
launch game "$game"
gpid=$PID
first_frame game "$gpid" >/dev/null
floor_up bare-menu "$menu_period"
sleep 1
xdotool mousemove 400 480
sleep 0.5
read -r menu_cpu menu_fps menu_audio bare_menu_cpu bare_menu_fps menu_ratio bare_hwm <<<"$(screen bare-menu 3 10 400 300 150)"
say "menu: $menu_cpu % of a core ($menu_audio % the mixer's thread), $menu_fps frames/s; floor $bare_menu_cpu %, $bare_menu_fps frames/s"
read -ra bp <<<"$(probe bare-menu)"
shot menu

click 225 295  # the grid tile
sleep 1
click 272 564  # the round's length down from 15 s: round to 45 s
sleep 0.3
floor_up bare-grid "$round_period"
click 80 560  # Start: the countdown
round_start=$EPOCHREALTIME
sleep 0.3
xdotool mousemove 270 250
sleep 5.5
read -r grid_cpu grid_fps grid_audio bare_grid_cpu bare_grid_fps grid_ratio _ <<<"$(screen bare-grid 3 10 270 250 150)"
say "grid round: $grid_cpu % of a core ($grid_audio % the mixer's thread), $grid_fps frames/s; floor $bare_grid_cpu %, $bare_grid_fps frames/s"
shot grid
# The countdown and the 45 s round, then the results screen.
sleep "$(awk -v s="$round_start" -v n="$EPOCHREALTIME" 'BEGIN { w = s + 5 + 45 + 1.5 - n; print (w > 0 ? w : 0) }')"
shot results
click 200 560  # Menu
sleep 1

click 575 295  # the scope tile
sleep 1
floor_up bare-scope "$round_period"
click 80 560  # Start
sleep 0.3
xdotool mousemove 270 260
sleep 5.4
read -r scope_cpu scope_fps scope_audio bare_scope_cpu bare_scope_fps scope_ratio _ <<<"$(screen bare-scope 3 4 275 260 120)"
say "scope view: $scope_cpu % of a core ($scope_audio % the mixer's thread), $scope_fps frames/s; floor $bare_scope_cpu %, $bare_scope_fps frames/s"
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

# ---- click to shot heard, on the menu: idle, then with every core busy ----
# shot_latency NAME: a fresh game, 30 clicks; prints "median p90 clicks
# missed late_buffers longest_gap_ms buffer_ms", late meaning more than a
# buffer's length behind its time, over the whole run.
shot_latency() {
  local fifo="$work/$1.fifo" lat="$work/$1.lat" h g a
  rm -f "$fifo" "$lat"
  mkfifo "$fifo"
  "$latency" "$fifo" 400 80 30 "$lat" 2>"$work/$1.err" &
  h=$!
  children+=("$h")
  SDL_DISKAUDIOFILE="$fifo" launch "$1" "$game"
  g=$PID
  for _ in $(seq 1200); do
    [ -e "$lat" ] && break
    alive "$h" || break
    sleep 0.05
  done
  read -ra a <<<"$(probe "$1")"
  stop "$g"
  if ! wait "$h" && [ ! -e "$lat" ]; then
    echo "whole_process: no shot was timed ($1)" >&2
    sed 's/^/    /' "$work/$1.err" "$work/$1.log" >&2
    return 1
  fi
  awk -v rate="${a[5]}" -v samples="${a[6]}" -v writes="${a[8]}" -v late="${a[9]}" -v worst="${a[10]}" '
    $1 == "click" { v[++n] = $2 }
    $1 == "missed" { missed++ }
    END {
      if (writes < 100) late = 999  # the probe saw no stream of buffers
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      p = int(n * 0.9); if (p < n * 0.9) p++
      printf "%.2f %.2f %d %d %d %.2f %.2f", (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2), v[p], n, missed, late, worst / 1e6, (rate > 0 ? samples / rate * 1000 : 0)
    }' "$lat"
}
say "click to shot heard: 30 clicks on the menu, idle"
read -r shot_median shot_p90 shot_clicks shot_missed shot_late shot_gap shot_buffer <<<"$(shot_latency shot-idle)"
say "idle: median $shot_median ms, 90th percentile $shot_p90 ms, $shot_clicks clicks heard, $shot_missed missed; buffer $shot_buffer ms, longest gap $shot_gap ms"
say "the same with every core busy ($(nproc) stress-ng workers)"
stress-ng --cpu "$(nproc)" --quiet >"$work/stress.log" 2>&1 &
stress=$!
children+=("$stress")
sleep 1
read -r busy_median busy_p90 busy_clicks busy_missed busy_late busy_gap _ <<<"$(shot_latency shot-busy)"
kill -TERM "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true
say "busy: median $busy_median ms, 90th percentile $busy_p90 ms, $busy_late buffers late, longest gap $busy_gap ms"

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
  echo "menu_ratio $menu_ratio"
  echo "grid_cpu_pct $grid_cpu"
  echo "grid_fps $grid_fps"
  echo "grid_audio_pct $grid_audio"
  echo "bare_grid_cpu_pct $bare_grid_cpu"
  echo "bare_grid_fps $bare_grid_fps"
  echo "grid_ratio $grid_ratio"
  echo "scope_cpu_pct $scope_cpu"
  echo "scope_fps $scope_fps"
  echo "scope_audio_pct $scope_audio"
  echo "bare_scope_cpu_pct $bare_scope_cpu"
  echo "bare_scope_fps $bare_scope_fps"
  echo "scope_ratio $scope_ratio"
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
  echo "shot_median_ms $shot_median"
  echo "shot_p90_ms $shot_p90"
  echo "shot_clicks $shot_clicks"
  echo "shot_missed $shot_missed"
  echo "shot_late_buffers $shot_late"
  echo "shot_longest_gap_ms $shot_gap"
  echo "shot_buffer_ms $shot_buffer"
  echo "busy_shot_median_ms $busy_median"
  echo "busy_shot_p90_ms $busy_p90"
  echo "busy_shot_clicks $busy_clicks"
  echo "busy_shot_missed $busy_missed"
  echo "busy_late_buffers $busy_late"
  echo "busy_longest_gap_ms $busy_gap"
} >"$out"
