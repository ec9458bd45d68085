#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
# Usage: fuzz/run.sh [seconds per target, default 60]. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTOLVEN_FUZZ=ON -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
# The targets as fuzz/CMakeLists.txt lists them.
mapfile -t targets <"$build/fuzz/targets.txt"
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  echo "fuzzing $target for ${seconds}s"
  # A scratch corpus grows; the seeds in the repository stay as they are.
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "$work" "fuzz/corpus/$target" \
    2>"$build/$target.log"; then
    grep -E "check failed|ERROR|SUMMARY" "$build/$target.log" | head -n 20
    tail -n 5 "$build/$target.log"
    rm -rf "$work"
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$build/$target.log" || true
  rm -rf "$work"
done
