#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop game measured side by side with a bare SDL2 program on the same renderer
# (SDL's software renderer straight to the window, which is what `--renderer auto` picks
# without a GPU), paced by the same tick wait, in one Xvfb session. Every round runs the
# game and the bare program back to back (paired runs); the table shows the median of
# RUNS rounds (default 11) of each figure, the ratio and the goal.
# Usage: bench/run.sh [build-dir] [runs] [game options...]   (a release build: cmake --preset release)
# Game options go to every run of the game, e.g. --no-web-views to leave the web engine out.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
runs="${2:-11}"
shift $(( $# < 2 ? $# : 2 ))
extra="$*"
game="$build/src/platform/sdl/mirudan"
bare="$build/bench/mirudan-bare"
inproc="$build/bench/mirudan-bench"
for exe in "$game" "$bare" "$inproc"; do
  [ -x "$exe" ] || { echo "bench: missing '$exe' (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
done
[ "$runs" -ge 11 ] 2>/dev/null || { echo "bench: at least 11 runs, got '$runs'" >&2; exit 2; }

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
xvfb-run -a -s "-screen 0 1280x2000x24" bash -s "$game" "$bare" "$inproc" "$runs" "$extra" <<'INNER'
set -euo pipefail
game="$1"; bare="$2"; inproc="$3"; runs="$4"; extra="$5"
save="$(mktemp -d)"; results="$(mktemp)"
trap 'rm -rf "$save" "$results"' EXIT
frames=240 idle=2

# Runs a program with the spawn time in MIRUDAN_BENCH_T0 and records its report lines,
# its peak RSS and its wall time from exec to exit under a name: "name key value" lines.
measure() {
  local name=$1; shift
  local out t0 t1
  out="$(mktemp)"
  t0="$(date +%s%N)"
  MIRUDAN_BENCH_T0="$t0" /usr/bin/time -f "peak-rss-kb %M" -o "$out.rss" "$@" >"$out" 2>/dev/null
  t1="$(date +%s%N)"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "exit-ms %.1f\n", (b - a) / 1e6 }' >>"$out"
  cat "$out" "$out.rss" | awk -v n="$name" 'NF == 2 { print n, $1, $2 }' >>"$results"
  rm -f "$out" "$out.rss"
}

for ((r = 1; r <= runs; r++)); do
  for size in 640x960 1080x1920; do
    measure "game-$size" "$game" $extra --save-dir "$save" --size "$size" --bench-stage 1 --bench-frames "$frames"
    measure "bare-$size" "$bare" --mixer --software --paced --size "$size" --frames "$frames"
    measure "bare-gl-$size" "$bare" --mixer --paced --size "$size" --frames "$frames"
  done
  measure game-idle-select "$game" $extra --save-dir "$save" --size 640x960 --bench-idle select --bench-seconds "$idle"
  measure bare-idle "$bare" --mixer --software --size 640x960 --idle "$idle"
  measure game-idle-title "$game" $extra --save-dir "$save" --size 640x960 --bench-idle title --bench-seconds "$idle"
  measure game-walk "$game" $extra --save-dir "$save" --size 640x960 --bench-walk
  measure game-version "$game" --version
  "$inproc" --benchmark_filter='BM_ReplayBusiestStage$' --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_ReplayBusiestStage/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9.e+]+$/) v = $i; print "headless ticks-per-s", v }' >>"$results"
done

median() {  # name key
  awk -v n="$1" -v k="$2" '$1 == n && $2 == k { print $3 }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# The median over rounds of a per-round difference: name key minus ticks of the opening.
medianOpening() {
  paste <(awk '$1 == "game-walk" && $2 == "title-present-ms" { print $3 }' "$results") \
        <(awk '$1 == "game-walk" && $2 == "title-ticks" { print $3 }' "$results") |
    awk '{ printf "%.1f\n", $1 - $2 * 1000 / 60 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a == a + 0) printf "%.2f", a / b; else print "-" }'; }
row() {  # label game bare goal
  printf "| %s | %s | %s | %s | %s |\n" "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"
}
ms() { awk -v v="$1" 'BEGIN { printf "%.2f", v / 1000 }'; }

echo "medians of $runs paired rounds; bare = a bare SDL2 program on SDL's software renderer, paced alike"
[ -z "$extra" ] || echo "the game with: $extra"
echo
echo "| measure | game | bare SDL2, same renderer | ratio | goal |"
echo "|---|---|---|---|---|"
for size in 640x960 1080x1920; do
  row "CPU per frame, stage 1, $size, ms" "$(ms "$(median "game-$size" cpu-per-frame-us)")" \
    "$(ms "$(median "bare-$size" cpu-per-frame-us)")" "<= 1.5"
done
row "idle, stage select, ms of CPU a second" "$(median game-idle-select idle-cpu-ms-per-s)" \
  "$(median bare-idle idle-cpu-ms-per-s)" "<= 1.5"
row "idle, title, ms of CPU a second" "$(median game-idle-title idle-cpu-ms-per-s)" "-" "<= 15 ms"
row "screen change, worst frame, ms" "$(median game-walk change-worst-ms)" "-" "<= 16.7 ms"
for c in title launch-closed select stage result; do
  row "&nbsp; $c: frame ms / ticks late" "$(median game-walk "change-$c-ms") / $(median game-walk "change-$c-late-ticks")" "-" ""
done
bs="$(median bare-640x960 first-present-ms)"
row "exec → first presented frame, ms" "$(median game-walk first-present-ms)" "$bs" "<= 1.0"
row "exec → title frame, less the opening's ticks, ms" "$(medianOpening)" "$bs" "<= 1.0"
row "peak RSS, stage 1 with audio, MiB" \
  "$(awk -v k="$(median game-640x960 peak-rss-kb)" 'BEGIN { printf "%.1f", k / 1024 }')" \
  "$(awk -v k="$(median bare-640x960 peak-rss-kb)" 'BEGIN { printf "%.1f", k / 1024 }')" "<= 1.5"
tps="$(median headless ticks-per-s)"
row "headless, busiest stage (32), ticks/s (× real time)" \
  "$(awk -v t="$tps" 'BEGIN { printf "%.0f (%.0f×)", t, t / 60 }')" "-" ">= 2,000×"
row "content load, per process, ms (bare: --version, exec to exit)" "$(median game-walk content-load-ms)" \
  "$(median game-version exit-ms)" "<= 10 ms"
echo
echo "for reference, the bare program on SDL's default renderer (GL; llvmpipe without a GPU):"
for size in 640x960 1080x1920; do
  echo "  CPU per frame at $size: $(ms "$(median "bare-gl-$size" cpu-per-frame-us)") ms"
done
INNER
