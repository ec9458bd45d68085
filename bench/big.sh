#!/usr/bin/env bash
# Big data: one 64 MiB file built into a program with tolven_embed() in each form (array,
# STRING, ASSEMBLER) and with a hand-written .incbin, with gcc and with clang. Each is a Ninja
# full build right after configure; the figures are its wall time and the peak resident
# memory of its largest process (the compiler), from /usr/bin/time.
# Usage: bench/big.sh [--size MiB] [--forms "array string assembler incbin"]
set -euo pipefail
cd "$(dirname "$0")/.."

size=64
forms="array string assembler incbin"
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --forms) forms=$2; shift 2 ;;
    *) echo "usage: bench/big.sh [--size MiB] [--forms \"array string assembler incbin\"]" >&2; exit 2 ;;
  esac
done
for tool in ninja /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/bench --prefix "$work/prefix" >/dev/null
head -c $((size * 1048576)) /dev/urandom >"$work/big.bin"

cat >"$work/main.c" <<'C'
#include <stdio.h>
#include "big_bin.h"
int main(void) { return fwrite(big_bin, 1, big_bin_size, stdout) == big_bin_size ? 0 : 1; }
C
# The peer: what a project writes by hand to include a file with the assembler.
cat >"$work/incbin.c" <<C
__asm__(".pushsection .rodata.big_bin,\"a\"\n.globl big_bin\n.balign 16\nbig_bin:\n"
        ".incbin \"$work/big.bin\"\n.popsection\n");
C
printf '#include <stddef.h>\nextern const unsigned char big_bin[];\n#define big_bin_size ((size_t)%d)\n' \
  $((size * 1048576)) >"$work/big_bin.h"

project() {  # folder, form
  local folder=$1 form=$2
  mkdir -p "$folder"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(big C)"
    if [ "$form" = incbin ]; then
      echo "add_executable(app $work/main.c $work/incbin.c)"
      echo "target_include_directories(app PRIVATE $work)"
    else
      echo "find_package(tolven REQUIRED)"
      echo "add_executable(app $work/main.c)"
      case "$form" in
        array) echo "tolven_embed(app $work/big.bin)" ;;
        string) echo "tolven_embed(app $work/big.bin STRING)" ;;
        assembler) echo "tolven_embed(app $work/big.bin ASSEMBLER)" ;;
      esac
    fi
  } >"$folder/CMakeLists.txt"
}

printf '| %d MiB file | gcc 12 | gcc peak | clang 14 | clang peak |\n' "$size"
printf '| --- | --- | --- | --- | --- |\n'
for form in $forms; do
  row="| $form"
  for compiler in gcc clang; do
    folder="$work/$form-$compiler"
    project "$folder" "$form"
    cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    /usr/bin/time -f '%e %M' -o "$work/time" ninja -C "$folder/build" >/dev/null
    "$folder/build/app" | cmp -s - "$work/big.bin" || { echo "bench: $form with $compiler reads back other bytes" >&2; exit 1; }
    read -r seconds kilobytes <"$work/time"
    row+=$(awk -v s="$seconds" -v k="$kilobytes" 'BEGIN {
      peak = k / 1024; unit = "MiB"; if (peak >= 1024) { peak /= 1024; unit = "GiB" }
      printf " | %.2f s | %.1f %s", s, peak, unit }')
    rm -rf "$folder/build"
  done
  echo "$row |"
done
