#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command on an Xvfb of its own. The server picks a free display itself
# (-displayfd), so tests started side by side never race for one, as `xvfb-run -a` can:
# two of them seeing the same number free, the second server failing at once.
# usage: with_xvfb.sh "SERVER ARGS" COMMAND [ARGS...]
set -euo pipefail
server_args="$1"
shift
dir="$(mktemp -d)"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
# shellcheck disable=SC2086  # the server's arguments are words
Xvfb $server_args -displayfd 3 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
if ! read -r -t 30 number <"$dir/display" || [ -z "$number" ]; then
  echo "with_xvfb: Xvfb did not start: $(cat "$dir/log")" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
