#!/usr/bin/env bash
# Loads mirudan-site on loopback for a fixed time with wrk and prints its throughput and
# latency. Usage: tools/site/load-test.sh [build-dir] [seconds] [connections]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
seconds=${2:-10}
conns=${3:-32}
site="$build/tools/site/mirudan-site"
[ -x "$site" ] || { echo "load-test: no $site; build the release preset first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "load-test: wrk is missing (apt-get install wrk)" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$site" --root content/site --port 0 --cert-dir "$work" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q '^serving' "$work/out" && break; sleep 0.05; done
url=$(sed -n 's/^serving \(https:[^ ]*\) from.*/\1/p' "$work/out")
[ -n "$url" ] || { echo "load-test: the server did not start:" >&2; cat "$work/err" >&2; exit 1; }

# The banner page with a time query, as the game asks for it; wrk does not check the
# self-signed certificate.
page="${url}ad/android/morvek/ad.html?$(date +%s%3N)"
echo "mirudan-site $(nproc) cores, wrk ${seconds}s, $conns connections, 2 threads: $page"
wrk -t2 -c"$conns" -d"${seconds}s" --latency "$page"
