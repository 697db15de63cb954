#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays the desktop game in a real window under Xvfb with xdotool and photographs every
# screen and window into docs/screens/: the opening, the launch window, the title, both
# stage-select pages, the game (waiting, paused, running), the result, the exit dialog,
# the failed screen and the third failure's interstitial window; then quits, starts again
# on the same save and photographs the stage select, where stage 1's stars and the
# unlocked stage 2 must show.
# Usage: tools/render/take-screens.sh [path/to/mirudan] [out-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
game="${1:-build/release/src/platform/sdl/mirudan}"
out="${2:-docs/screens}"
[ -x "$game" ] || { echo "take-screens: no game at '$game' (build it first)" >&2; exit 2; }
mkdir -p "$out"
save="$(mktemp -d)"
trap 'rm -rf "$save"' EXIT

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -s "$game" "$out" "$save" <<'INNER'
set -euo pipefail
game="$1"; out="$2"; save="$3"
"$game" --size 640x960 --save-dir "$save" &
pid=$!
# Polled, not --sync (which looks twice a second): the opening lasts a quarter of one.
win=""
for _ in $(seq 400); do
  win="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)" && [ -n "$win" ] && break
  sleep 0.01
done
[ -n "$win" ] || { echo "take-screens: the game's window never showed" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"   # X, Y, WIDTH, HEIGHT
xdotool windowfocus "$win" 2>/dev/null || true
sleep 0.16                # the opening, its logo nearly in
# Stage units are window pixels here: the window is exactly 640 x 960.
at() { xdotool mousemove "$((X + $1))" "$((Y + $2))"; }
# The ad views are windows of their own: come from beside the point, so the game's window
# has the pointer when the button goes down.
click() { at "$(($1 - 3))" "$(($2 - 3))"; sleep 0.05; at "$1" "$2"; xdotool click 1; sleep "${3:-0.6}"; }
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"; echo "take-screens: $out/$1.png"; }
# Moves the pressed pointer from (x0, y0) to (x1, y1) in n steps of one frame each.
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 n=$5 i
  at "$x0" "$y0"; xdotool mousedown 1
  for ((i = 1; i <= n; i++)); do
    at "$((x0 + (x1 - x0) * i / n))" "$((y0 + (y1 - y0) * i / n))"
    sleep 0.016
    if [ -n "${6:-}" ] && [ "$i" -eq "$6" ]; then shot game; fi
  done
  xdotool mouseup 1
}

shot opening              # the boot opening, a moment after the window shows
sleep 2.5                 # then the title under its launch window and its page
shot launch-window
click 594 236             # close the launch window
shot title
click 320 660             # start: the first stage-select page
shot stage-select
click 560 806             # the second page
shot stage-select-2
click 80 806              # back to the first
click 125 258             # stage 1
shot game-waiting
click 100 900 0.3         # the first release starts the run
click 584 60              # pause
shot pause-window
click 320 718 0.3         # resume
drag 320 700 320 200 100 50   # up the course to the goal, photographed half-way
sleep 1.6
shot result
xdotool key Escape; sleep 0.6   # the back key: the exit dialog over the result
shot exit-dialog
click 465 788             # cancel
click 470 736             # next: stage 2
fail() { click 100 900 0.1; drag 320 700 20 700 5; sleep 1.6; }
fail                      # off the course
shot failed
click 320 690             # retry, and fail twice more: the third failure's window
fail
click 320 690
fail
shot failed-interstitial
click 594 236             # close it: the failed screen again
kill -TERM "$pid"; wait "$pid" || true   # SDL turns the signal into a quit: the save is written out

# The same save, a new launch.
grep -q '^stage1 int 1$' "$save"/*.record || { echo "take-screens: stage 1's clear was not saved" >&2; exit 1; }
"$game" --size 640x960 --save-dir "$save" &
pid=$!
win="$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)"
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool windowfocus "$win" 2>/dev/null || true
sleep 2.5
click 594 236
click 320 660
shot stage-select-after-restart
kill -TERM "$pid"; wait "$pid" || true
INNER
