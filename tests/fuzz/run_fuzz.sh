#!/usr/bin/env bash
# run_fuzz.sh TARGET CORPUS_DIR SECONDS
# Runs a fuzz target for a while over its corpus. New inputs go to a scratch directory, never
# into the corpus kept in the repository; a crash leaves its input in the log.
set -euo pipefail
target=$1 corpus=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/new"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=0 \
  -artifact_prefix="$scratch/" "$scratch/new" "$corpus" >"$scratch/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$scratch/log"
  for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [ -e "$crash" ] || continue
    echo "failing input $(basename "$crash"):"
    od -A d -c "$crash" | head -n 20
  done
  exit "$status"
fi
grep -E '^#[0-9]+.*DONE' "$scratch/log" | tail -n 1 || true
