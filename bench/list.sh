#!/usr/bin/env bash
# Listing a folder's direct entries: /small (52 files), /large (2,000 files) and /mixed (26
# files and 26 folders of 40 files each, which a listing steps over), with C _list() against
# C++ list() of one bundle, and against glib's g_resources_enumerate_children() over the same
# files where glib's headers (libglib2.0-dev) and glib-compile-resources are installed
# (bench/bundle_list.cpp).
# Usage: [TOLVEN_EMBED=path/to/tolven-embed] bench/list.sh  (another build's index, to compare)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)

files="$work/files"
mkdir -p "$files/small" "$files/large" "$files/mixed"
for ((i = 0; i < 52; i++)); do printf 'small %d' "$i" >"$files/small/f$i.txt"; done
for ((i = 0; i < 2000; i++)); do printf 'large %d' "$i" >"$files/large/f$i.txt"; done
for ((i = 0; i < 26; i++)); do
  printf 'mixed %d' "$i" >"$files/mixed/f$i.txt"
  mkdir -p "$files/mixed/d$i"
  for ((k = 0; k < 40; k++)); do printf 'mixed %d %d' "$i" "$k" >"$files/mixed/d$i/g$k.txt"; done
done
(cd "$files" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/names"
sed "s|^|$files/|" "$work/names" >"$work/list"
"${TOLVEN_EMBED:-build/bench/tolven-embed}" --bundle bench_bundle --base "$files" --prefix / \
  --files-from "$work/list" --output-dir "$work/gen"
(cd "$work/gen" && ls bench_bundle*.c | xargs -P "$jobs" -n 64 cc -O2 -c)

glib=()
if pkg-config --exists gio-2.0 && command -v glib-compile-resources >/dev/null; then
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<gresources><gresource prefix="/">'
    sed 's|.*|<file>&</file>|' "$work/names"
    echo '</gresource></gresources>'
  } >"$work/bench.gresource.xml"
  glib-compile-resources --sourcedir="$files" --generate-source --c-name bench \
    --target="$work/gen/resources.c" "$work/bench.gresource.xml"
  # shellcheck disable=SC2046
  cc -O2 -c $(pkg-config --cflags gio-2.0) "$work/gen/resources.c" -o "$work/gen/resources.o"
  # shellcheck disable=SC2046
  glib=(-DTOLVEN_BENCH_GLIB $(pkg-config --cflags gio-2.0) "$work/gen/resources.o"
    $(pkg-config --libs gio-2.0))
else
  echo "(glib's headers or glib-compile-resources missing: no glib column)"
fi
c++ -std=c++17 -O2 -I"$work/gen" bench/bundle_list.cpp "$work"/gen/bench_bundle*.o \
  "${glib[@]}" -o "$work/list_bench"
"$work/list_bench"
