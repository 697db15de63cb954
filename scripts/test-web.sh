#!/usr/bin/env bash
# The browser build and its tests in Debian's chromium (needs the release build first:
# mirudan-site serves the page, the desktop renderer draws the reference picture).
#   scripts/test-web.sh [--shots DIR]   (--shots: also write a picture of each screen)
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web
# The test driver only: nothing here downloads a browser.
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/run.js "$@"
