#!/usr/bin/env bash
# Set-up, then build and run every test (the release build, the browser build in a
# browser, then the sanitizer build).
set -euo pipefail
cd "$(dirname "$0")/.."
# The games the tests start under Xvfb have no session bus: left to itself, SDL's start
# autolaunches one, a fork that can deadlock the sanitizer build's loading thread.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/mirudan-no-bus}"
scripts/setup.sh
scripts/check-format.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
build/release/tools/content/mirudan-content check
# The fuzzers (clang, libFuzzer, ASan, UBSan), each for a short fixed time; long runs:
# scripts/fuzz.sh.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
scripts/package-check.sh build/release
scripts/test-web.sh
if [ "${MIRUDAN_SKIP_ASAN:-}" != "1" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan
fi
