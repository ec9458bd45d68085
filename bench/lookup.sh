#!/usr/bin/env bash
# Lookups by path in bundles of 20, 2,000, 20,000 and 200,000 files: the bundle's C++ find()
# and C _find() against gperf's perfect hash of the same paths (`gperf -C -t -L ANSI-C`,
# compiled -O2; not at 200,000 paths, where gperf takes minutes) and a std::unordered_map
# built at start-up, side by side in one run of each program (bench/bundle_find.cpp).
# Present and absent paths alternate; medians of several rounds; ratios to gperf and to
# the map. Also the time tolven-embed takes to write each bundle.
# Usage: bench/lookup.sh [COUNT...]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# At most JOBS compilers at once (6 unless told): the machine may be shared.
jobs=${JOBS:-6}
counts=("$@")
[ ${#counts[@]} -ne 0 ] || counts=(20 2000 20000 200000)
have_gperf=0
if command -v gperf >/dev/null; then have_gperf=1; else echo "(gperf is not installed: no gperf rows)"; fi

for count in "${counts[@]}"; do
  folder="$work/$count"
  mkdir -p "$folder/files"
  # Files of a few bytes, fifty to a folder: what the bundle writes does not depend on them.
  (cd "$folder/files" && for ((d = 0; d < 50 && d < count; d++)); do mkdir "d$d"; done &&
    for ((i = 0; i < count; i++)); do echo "d$((i % 50))/f$i.bin"; done |
    xargs touch)
  (cd "$folder/files" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$folder/list"
  start=$(date +%s.%N)
  (cd "$folder/files" && "$OLDPWD/build/bench/tolven-embed" --bundle bench_bundle --prefix / \
    --files-from "$folder/list" --output-dir "$folder/gen")
  end=$(date +%s.%N)
  echo "$count paths: tolven-embed wrote the bundle in $(echo "$end - $start" | bc) s"
  # The data sources compile side by side, two thousand to a compiler run (one a run takes
  # longer than the rest of the script at 200,000); the program with -O2, as a release build
  # would. An archive of them: 200,000 objects are more than one command line holds.
  (cd "$folder/gen" && cc -O2 -c bench_bundle.c &&
    find . -name 'bench_bundle.*.c' | LC_ALL=C sort | split -l 2000 - part. &&
    for part in part.*; do xargs cat <"$part" >"data.$part.c"; done &&
    find . -name 'data.part.*.c' | xargs -P "$jobs" -n 1 cc -O2 -c &&
    find . -name 'data.part.*.o' | xargs ar qc data.a)
  extra=()
  if [ "$have_gperf" = 1 ] && [ "$count" -le 20000 ]; then
    {
      printf '%%{\n#include <string.h>\n%%}\n%%struct-type\n%%define lookup-function-name gperf_find\n'
      printf 'struct gperf_entry { const char *name; int index; };\n%%%%\n'
      awk '{ printf "/%s, %d\n", $0, NR - 1 }' "$folder/list"
    } >"$folder/paths.gperf"
    start=$(date +%s.%N)
    gperf -C -t -L ANSI-C "$folder/paths.gperf" >"$folder/gperf.c"
    end=$(date +%s.%N)
    echo "$count paths: gperf wrote its table in $(echo "$end - $start" | bc) s"
    cc -O2 -c "$folder/gperf.c" -o "$folder/gperf.o"
    extra=(-DGPERF_FIND "$folder/gperf.o")
  fi
  c++ -std=c++20 -O2 -I"$folder/gen" bench/bundle_find.cpp "$folder/gen/bench_bundle.o" \
    "${extra[@]}" "$folder/gen/data.a" -o "$folder/find"
  "$folder/find"
  echo
done
