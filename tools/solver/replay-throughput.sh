#!/bin/sh
# SPDX-License-Identifier: MIT
# Plays every committed replay through the headless runner, one process each, and prints
# the ticks played, the wall time and the throughput in ticks per second.
# usage: [REPLAYS=DIR] tools/solver/replay-throughput.sh [BUILD_DIR]   (default build/release)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
runner=$build/src/mirudan-run
[ -x "$runner" ] || { echo "replay-throughput: no runner at $runner" >&2; exit 2; }
ticks=0
start=$(date +%s.%N)
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
for replay in "${REPLAYS:-$root/replays}"/stage*.txt; do
    if ! { cat "$replay"; echo; echo state; } | "$runner" - > "$trace"; then
        echo "replay-throughput: $replay did not play through" >&2
        exit 1
    fi
    t=$(tail -n 1 "$trace" | sed -n 's/^{"t":\([0-9]*\),"ev":"state".*/\1/p')
    [ -n "$t" ] || { echo "replay-throughput: $replay printed no state line" >&2; exit 1; }
    ticks=$((ticks + t))
done
end=$(date +%s.%N)
awk -v n="$ticks" -v a="$start" -v b="$end" 'BEGIN {
    s = b - a; printf "%d ticks in %.2f s: %.0f ticks per second (whole processes, content loading included)\n", n, s, n / s }'
