#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan) and runs each for a bounded time.
# Usage: scripts/run-fuzzers.sh [seconds-per-target]   (default 60)
# The targets' own standard error is closed (-close_fd_mask=2): the shipment projection warns
# on every unknown state. Crash reports still show. New corpus entries go to build/fuzz/corpus/<target>; the seeds in fuzz/corpus stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

for binary in build/fuzz/fuzz/*_fuzz; do
  target=$(basename "$binary" _fuzz)
  work=build/fuzz/corpus/$target
  mkdir -p "$work"
  echo "== fuzz $target for ${seconds}s"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -close_fd_mask=2 \
    "$work" "fuzz/corpus/$target" 2>&1 | tail -n 12
  # A crash stops the fuzzer with a non-zero status, which set -e and pipefail turn into failure.
done
