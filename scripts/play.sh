#!/usr/bin/env bash
# Set-up, release build, then start the desktop game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/src/platform/sdl/mirudan ]; then
  exec build/release/src/platform/sdl/mirudan "$@"
fi
# No desktop game in this build yet: play the demo script headless and print its trace.
exec build/release/src/mirudan-run docs/examples/demo.txt
