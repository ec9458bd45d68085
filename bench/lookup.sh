#!/usr/bin/env bash
# Lookups by path in bundles of 20, 2,000 and 20,000 files: the bundle's find() (its hash
# table) and C _find() against a std::unordered_map built from the same paths at start-up,
# side by side in one run of each program (bench/bundle_find.cpp), present and absent paths.
# Usage: bench/lookup.sh
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)

for count in 20 2000 20000; do
  folder="$work/$count"
  mkdir -p "$folder/files"
  for ((i = 0; i < count; i++)); do
    mkdir -p "$folder/files/d$((i % 50))"
    printf 'file %d' "$i" >"$folder/files/d$((i % 50))/f$i.bin"
  done
  find "$folder/files" -type f | LC_ALL=C sort >"$folder/list"
  build/bench/tolven-embed --bundle bench_bundle --base "$folder/files" --prefix / \
    --files-from "$folder/list" --output-dir "$folder/gen"
  # The data sources compile side by side; the program with -O2, as a release build would.
  (cd "$folder/gen" && ls bench_bundle*.c | xargs -P "$jobs" -n 64 cc -O2 -c)
  c++ -std=c++20 -O2 -I"$folder/gen" bench/bundle_find.cpp "$folder"/gen/*.o -o "$folder/find"
  "$folder/find"
  echo
done
