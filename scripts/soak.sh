#!/usr/bin/env bash
# The long soak: scripts/soak.sh [TICKS] [SEED]   (default 1000000 ticks, seed 1)
# Builds the asan preset (AddressSanitizer with its leak checker, UBSan) and plays the
# seeded monkey through every screen for TICKS ticks; any error, leak or web view left
# open ends it with a message. The test command runs a short version (reliability.soak).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset asan >/dev/null
cmake --build --preset asan --target mirudan-soak
ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" /usr/bin/time -f "%e s, %M KiB peak" \
  build/asan/tests/reliability/mirudan-soak --ticks "${1:-1000000}" --seed "${2:-1}"
