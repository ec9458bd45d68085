#!/usr/bin/env bash
# What tolven_embed() costs around the tool: a project of 200 small files and one of a
# 64 MiB file (string form), each built with tolven_embed() and with a plain custom command
# that runs the tool directly: full builds, no-op builds, and builds after one data file was
# touched (same bytes, new time), with Ninja, in alternation.
# Usage: bench/embed.sh [--rounds N]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: bench/embed.sh [--rounds N]" >&2; exit 2 ;;
  esac
done
command -v ninja >/dev/null || { echo "bench: ninja is needed" >&2; exit 2; }

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/bench --prefix "$work/prefix" >/dev/null

# project folder, "embed" or "plain", then pairs of file and form
make_project() {
  local folder=$1 kind=$2
  shift 2
  mkdir -p "$folder"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(bench C)"
    echo "find_package(tolven REQUIRED)"
    echo "add_library(data STATIC)"
    while [ $# -gt 0 ]; do
      local file=$1 form=$2 name
      name=$(basename "$file" | tr -c 'A-Za-z0-9_\n' _)
      shift 2
      [ "$form" = ARRAY ] && form=""
      if [ "$kind" = embed ]; then
        echo "tolven_embed(data $file $form)"
      else
        local switches=""
        [ "$form" = STRING ] && switches="/z"
        # Relative names: the tool takes a leading "/" for a switch.
        echo "file(RELATIVE_PATH in \${CMAKE_CURRENT_BINARY_DIR} \${CMAKE_CURRENT_SOURCE_DIR}/$file)"
        echo "add_custom_command(OUTPUT $name.c COMMAND tolven::tolven \${in} $name.c /d /v:$name $switches"
        echo "  DEPENDS $file tolven::tolven VERBATIM)"
        echo "target_sources(data PRIVATE \${CMAKE_CURRENT_BINARY_DIR}/$name.c)"
      fi
    done
  } >"$folder/CMakeLists.txt"
}

small_files=()
mkdir -p "$work/small"
for i in $(seq 1 200); do
  head -c $((500 + i * 7)) /dev/urandom >"$work/small/f$i.bin"
  small_files+=("../small/f$i.bin" ARRAY)
done
head -c $((64 * 1048576)) /dev/urandom >"$work/large.bin"

for kind in embed plain; do
  make_project "$work/small-$kind" "$kind" "${small_files[@]}"
  make_project "$work/large-$kind" "$kind" ../large.bin STRING
  for project in small large; do
    cmake -S "$work/$project-$kind" -B "$work/$project-$kind/build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
  done
done

. bench/timing.sh

printf '| project | build | tolven_embed() | plain custom command | ratio |\n'
printf '| --- | --- | --- | --- | --- |\n'
for project in small large; do
  declare -A full=() noop=() touch=()
  touched="$work/small/f1.bin"
  [ "$project" = large ] && touched="$work/large.bin"
  for ((round = 0; round < rounds; round++)); do
    for kind in embed plain; do
      build="$work/$project-$kind/build"
      ninja -C "$build" -t clean >/dev/null
      full[$kind]+="$(timed ninja -C "$build") "
      noop[$kind]+="$(timed ninja -C "$build") "
      touch "$touched"
      touch[$kind]+="$(timed ninja -C "$build") "
    done
  done
  label="200 small files"
  [ "$project" = large ] && label="one 64 MiB file (STRING)"
  for build in full noop touch; do
    declare -n times=$build
    embed=$(printf '%s\n' ${times[embed]} | median)
    plain=$(printf '%s\n' ${times[plain]} | median)
    name="full"
    [ "$build" = noop ] && name="no-op"
    [ "$build" = touch ] && name="one file touched"
    printf '| %s | %s | %s | %s | %.2f |\n' "$label" "$name" "$(seconds "$embed")" \
      "$(seconds "$plain")" "$(awk -v a="$embed" -v b="$plain" 'BEGIN { print a / b }')"
  done
  unset full noop touch
done
