#!/usr/bin/env bash
# What tolven_bundle() costs: 1,000 files of 1 to 64 KiB built as one bundle and as 1,000
# single tolven_embed() calls (Ninja, full and no-op builds, in alternation); a 32 MiB file
# with ASSEMBLER in a bundle and as a single embed; then lookups by path in the bundle
# against a hash map.
# Usage: bench/bundle.sh [--rounds N]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: bench/bundle.sh [--rounds N]" >&2; exit 2 ;;
  esac
done
command -v ninja >/dev/null || { echo "bench: ninja is needed" >&2; exit 2; }

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/bench --prefix "$work/prefix" >/dev/null

mkdir -p "$work/files"
for i in $(seq 1 1000); do
  mkdir -p "$work/files/d$((i % 20))"
  head -c $((1024 + (i * 7919) % (63 * 1024))) /dev/urandom >"$work/files/d$((i % 20))/f$i.bin"
done
head -c $((32 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
head -c 1000 /dev/urandom >"$work/small.bin"
for kind in bundle single big_bundle big_single; do
  mkdir -p "$work/$kind"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(bench C CXX)"
    echo "set(CMAKE_CXX_STANDARD 20)"
    echo "find_package(tolven REQUIRED)"
    echo "file(GLOB_RECURSE files ../files/*)"
    echo "add_library(data STATIC)"
    case "$kind" in
      bundle)
        echo "tolven_bundle(data bench_bundle BASE ../files PREFIX / FILES \${files})"
        echo "add_executable(find_bench $PWD/bench/bundle_find.cpp)"
        echo "target_link_libraries(find_bench PRIVATE data)" ;;
      single)
        echo "foreach(file IN LISTS files)"
        echo "  get_filename_component(name \${file} NAME_WE)"
        echo "  tolven_embed(data \${file} NAME \${name})"
        echo "endforeach()" ;;
      # The large file beside a small one, as bundles hold them.
      big_bundle)
        echo "tolven_bundle(data big BASE .. PREFIX / ASSEMBLER FILES ../big.bin ../small.bin)" ;;
      big_single)
        echo "tolven_embed(data ../big.bin ASSEMBLER)"
        echo "tolven_embed(data ../small.bin ASSEMBLER)" ;;
    esac
  } >"$work/$kind/CMakeLists.txt"
  cmake -S "$work/$kind" -B "$work/$kind/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
done

. bench/timing.sh

declare -A full=() noop=()
for ((round = 0; round < rounds; round++)); do
  for kind in bundle single big_bundle big_single; do
    build="$work/$kind/build"
    ninja -C "$build" -t clean >/dev/null
    full[$kind]+="$(timed ninja -C "$build" data) "
    noop[$kind]+="$(timed ninja -C "$build" data) "
  done
done
printf '| 1,000 files of 1 to 64 KiB | `tolven_bundle()` | 1,000 `tolven_embed()` | ratio |\n'
printf '| --- | --- | --- | --- |\n'
for build in full noop; do
  declare -n times=$build
  bundle=$(printf '%s\n' ${times[bundle]} | median)
  single=$(printf '%s\n' ${times[single]} | median)
  name="full build"
  [ "$build" = noop ] && name="no-op build"
  printf '| %s | %s | %s | %.2f |\n' "$name" "$(seconds "$bundle")" "$(seconds "$single")" \
    "$(awk -v a="$bundle" -v b="$single" 'BEGIN { print a / b }')"
done
big_bundle=$(printf '%s\n' ${full[big_bundle]} | median)
big_single=$(printf '%s\n' ${full[big_single]} | median)
echo
printf '| 32 MiB and 1 KB files, ASSEMBLER | `tolven_bundle()` | 2 `tolven_embed()` | ratio |\n'
printf '| --- | --- | --- | --- |\n'
printf '| full build | %s | %s | %.2f |\n' "$(seconds "$big_bundle")" "$(seconds "$big_single")" \
  "$(awk -v a="$big_bundle" -v b="$big_single" 'BEGIN { print a / b }')"
echo
ninja -C "$work/bundle/build" find_bench >/dev/null
"$work/bundle/build/find_bench"
