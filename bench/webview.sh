#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web views' cost, side by side with the same game started without them
# (--no-web-views), in one Xvfb session at 640x960:
#   start to the first presented title frame (the game's own report)
#   peak RSS of the game and its engine processes together (sampled every 50 ms)
#   CPU of the game per frame it draws, and of the engine's processes per second (its
#   start-up included), over 10 s on the title with its launch window and banner open
# Prints the median of RUNS runs (default 5) of each figure.
# Usage: bench/webview.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-5}"
game="$build/src/platform/sdl/mirudan"
[ -x "$game" ] || { echo "bench: missing '$game'" >&2; exit 2; }
export SDL_AUDIODRIVER=dummy
inner="$(mktemp)"; trap 'rm -f "$inner"' EXIT
# The measuring script is a file: the engine's processes must not read it from stdin.
cat >"$inner" <<'INNER'
set -euo pipefail
game="$1"; runs="$2"
hz=$(getconf CLK_TCK)
one() {  # one run: prints "title-ms rss-kb game-us engine-us"
  local save out pid peak kids sum r t start
  save="$(mktemp -d)"; out="$save/out"; start=$(date +%s%N)
  MIRUDAN_BENCH_T0="$(date +%s%N)" "$game" --size 640x960 --no-audio --save-dir "$save" \
    --bench-idle title --bench-seconds 10 "$@" </dev/null >"$out" 2>/dev/null &
  pid=$!; peak=0; kids=0
  while kill -0 "$pid" 2>/dev/null; do
    sum=$(awk '/VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null || true); sum=${sum:-0}; t=0
    for p in $(pgrep -P "$pid" || true); do
      r=$(awk '/VmRSS/ {print $2}' /proc/$p/status 2>/dev/null || true); sum=$((sum + ${r:-0}))
      r=$(awk '{print $14 + $15}' /proc/$p/stat 2>/dev/null || true); t=$((t + ${r:-0}))
    done
    [ "$sum" -gt "$peak" ] && peak=$sum
    [ "$t" -gt "$kids" ] && kids=$t
    sleep 0.05
  done
  wait "$pid" || true
  local wall; wall=$(( ($(date +%s%N) - start) / 1000000 ))
  awk -v peak="$peak" -v kids="$kids" -v hz="$hz" -v wall="$wall" '
    $1 == "title-present-ms" { title = $2 } $1 == "idle-cpu-ms-per-s" { cpu = $2 }
    $1 == "idle-frames-per-s" { fps = $2 }
    END { per = 0; if (fps > 0) per = cpu * 1000 / fps
          printf "%s %s %.0f %.1f\n", title, peak, per, kids * 1000 / hz / (wall / 1000) }' "$out"
  rm -rf "$save"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for mode in without with; do
  results="$(mktemp)"
  for ((i = 0; i < runs; i++)); do
    if [ "$mode" = without ]; then one --no-web-views; else one; fi >>"$results"
  done
  printf '%-8s title %6s ms   peak RSS %7s KB   game CPU/frame %5s us   engine CPU %5s ms/s\n' \
    "$mode" "$(cut -d' ' -f1 "$results" | median)" "$(cut -d' ' -f2 "$results" | median)" \
    "$(cut -d' ' -f3 "$results" | median)" "$(cut -d' ' -f4 "$results" | median)"
  rm -f "$results"
done
INNER
xvfb-run -a -s "-screen 0 1280x1100x24" bash "$inner" "$game" "$runs" </dev/null
