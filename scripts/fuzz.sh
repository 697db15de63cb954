#!/usr/bin/env bash
# Long fuzz runs: scripts/fuzz.sh [SECONDS] [NAME...]
# Builds the fuzz preset (clang, libFuzzer, ASan, UBSan) and runs each fuzzer (default: all
# five) for SECONDS (default 600), one after the other on one core. New inputs go to
# build/fuzz/fuzz/found/NAME; the committed seeds and the shared JSON suite are only read.
# A crash leaves crash-* in the current folder and stops the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(record_decode link_decision script_parse content_load compact_decode)
json="${MIRUDAN_JSON_SEEDS:-../shared/data/jsontestsuite}"
[ -d "$json" ] || json=/work/shared/data/jsontestsuite
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for name in "${names[@]}"; do
  found="build/fuzz/fuzz/found/$name"
  mkdir -p "$found"
  dirs=("$found" "fuzz/corpus/$name")
  case "$name" in
    record_decode | content_load) [ -d "$json" ] && dirs+=("$json") ;;
    script_parse) dirs+=(docs/examples) ;;
  esac
  echo "== $name, ${seconds} s"
  "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dirs[@]}" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb)|ERROR|SUMMARY'
done
