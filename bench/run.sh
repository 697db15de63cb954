#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop game's three bars, side by side with a bare SDL2 program (window,
# renderer, clear, present; the mixer opened) in one Xvfb session:
#   start to the first presented title frame   <= 1.3 x the bare start to first present
#   peak RSS                                   <= 1.2 x the bare program's
#   CPU per frame while stage 1 plays          <= 1.5 x the bare loop's, at 640x960 (and 1080x1920)
# Prints the median of RUNS runs (default 11) of each figure and the ratios.
# Usage: bench/run.sh [build-dir] [runs]     (build with -DMIRUDAN_BENCH=ON, release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-11}"
game="$build/src/platform/sdl/mirudan"
bare="$build/bench/mirudan-bare"
for exe in "$game" "$bare"; do
  [ -x "$exe" ] || { echo "bench: missing '$exe' (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
[ "$runs" -ge 10 ] 2>/dev/null || { echo "bench: at least 10 runs, got '$runs'" >&2; exit 2; }

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
xvfb-run -a -s "-screen 0 1280x2000x24" bash -s "$game" "$bare" "$runs" <<'INNER'
set -euo pipefail
game="$1"; bare="$2"; runs="$3"
save="$(mktemp -d)"; trap 'rm -rf "$save"' EXIT
results="$(mktemp)"
frames=300

# Runs a program with the spawn time in MIRUDAN_BENCH_T0 and records its report lines
# and peak RSS under a name: "name key value" lines in $results.
measure() {
  local name=$1; shift
  local out rss
  out="$(mktemp)"
  MIRUDAN_BENCH_T0="$(date +%s%N)" /usr/bin/time -f "peak-rss-kb %M" -o "$out.rss" "$@" >"$out" 2>/dev/null
  cat "$out" "$out.rss" | awk -v n="$name" 'NF == 2 { print n, $1, $2 }' >>"$results"
  rm -f "$out" "$out.rss"
}

for ((r = 1; r <= runs; r++)); do
  # Start-up: the game stops once its title is on screen; the bare one after one frame.
  measure game-start "$game" --save-dir "$save" --size 640x960 --bench-frames 1
  measure bare-start "$bare" --mixer --size 640x960 --frames 1
  measure bare-sw-start "$bare" --mixer --software --size 640x960 --frames 1
  for size in 640x960 1080x1920; do
    measure "game-$size" "$game" --save-dir "$save" --size "$size" --bench-stage 1 --bench-frames "$frames"
    measure "bare-$size" "$bare" --mixer --size "$size" --frames "$frames"
    measure "bare-sw-$size" "$bare" --mixer --software --size "$size" --frames "$frames"
  done
done

median() {  # name key
  awk -v n="$1" -v k="$2" '$1 == n && $2 == k { print $3 }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'; }
row() {  # label game-figure bare-figure bar
  printf "%-44s %10s %10s %7s  (bar %s)\n" "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"
}

echo "medians of $runs runs; bare = SDL's default renderer, bare-sw = SDL's software renderer"
printf "%-44s %10s %10s %7s\n" "" "game" "bare" "ratio"
gs=$(median game-start title-present-ms); bs=$(median bare-start first-present-ms)
row "start to first title frame / first present, ms" "$gs" "$bs" "<= 1.3"
row "  (game's first present: the opening), ms" "$(median game-start first-present-ms)" "$bs" "-"
row "  vs bare-sw first present, ms" "$gs" "$(median bare-sw-start first-present-ms)" "-"
row "peak RSS while stage 1 plays, KB" "$(median game-640x960 peak-rss-kb)" "$(median bare-640x960 peak-rss-kb)" "<= 1.2"
row "  vs bare-sw, KB" "$(median game-640x960 peak-rss-kb)" "$(median bare-sw-640x960 peak-rss-kb)" "-"
for size in 640x960 1080x1920; do
  row "CPU per frame at $size, us" "$(median "game-$size" cpu-per-frame-us)" "$(median "bare-$size" cpu-per-frame-us)" "<= 1.5"
  row "  vs bare-sw, us" "$(median "game-$size" cpu-per-frame-us)" "$(median "bare-sw-$size" cpu-per-frame-us)" "-"
done
rm -f "$results"
INNER
