#!/usr/bin/env bash
# Regenerates docs/examples/*.trace by running each docs/examples/*.txt through the
# headless runner. Run it after a change that is meant to change what the game does,
# and read the diff before committing it.
#   scripts/update-example-traces.sh [BUILD_DIR]   (default: build/debug)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/debug}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" --target mirudan-run >/dev/null
runner="$build/src/mirudan-run"
status=0
for script in docs/examples/*.txt; do
  trace="${script%.txt}.trace"
  if "$runner" "$script" >"$trace.new"; then
    mv "$trace.new" "$trace"
    echo "$trace"
  else
    rc=$?
    rm -f "$trace.new"
    echo "$script: the runner failed (exit $rc); $trace left as it was" >&2
    status=1
  fi
done
exit $status
