#!/usr/bin/env bash
# What tolven_bundle() costs at 1,000 and 10,000 files of 1 to 64 KiB in nested folders,
# side by side with glib-compile-resources run as a custom command with its depfile, as GTK
# applications build their resources; each a CMake and Ninja Release project of its own
# making a static library. Configure, no-op build, one file touched and one file changed are
# medians of alternating rounds; the full build is timed once each (10,000 files take
# minutes). "one source compiled" is the floor of a changed file: the data source that holds
# it (for glib, its one source) touched and built again. --data-sources gives the
# DATA_SOURCES values to compare, a tolven_bundle() project each. Then a 32 MiB file with ASSEMBLER in a bundle and as a single embed, and lookups
# by path in the bundle against a hash map.
# Usage: bench/bundle.sh [--rounds N] [--counts "1000 10000"] [--data-sources "256"]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
counts="1000 10000"
sources="256"
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --counts) counts=$2; shift 2 ;;
    --data-sources) sources=$2; shift 2 ;;
    *) echo "usage: bench/bundle.sh [--rounds N] [--counts \"1000 10000\"] [--data-sources \"256\"]" >&2
       exit 2 ;;
  esac
done
for tool in cmake ninja python3 pkg-config glib-compile-resources; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done
pkg-config --exists gio-2.0 || { echo "bench: pkg-config finds no gio-2.0 (libglib2.0-dev)" >&2; exit 2; }
# Every build gets the same share of a shared machine.
jobs=${JOBS:-6}

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j"$jobs" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/bench --prefix "$work/prefix" >/dev/null

# The trees, the same sizes on every run: COUNT files in 50 folders of 7 subfolders.
for count in $counts; do
  python3 - "$work/files$count" "$count" >"$work/paths$count" <<'EOF'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(36)
for i in range(1, count + 1):
    path = "d%d/e%d/f%d.bin" % (i % 50, i % 7, i)
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "wb") as f:
        f.write(rng.randbytes(1024 + (i * 7919) % (63 * 1024)))
    print(path)
EOF
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<gresources><gresource prefix="/">'
    sed 's|.*|  <file>&</file>|' "$work/paths$count"
    echo '</gresource></gresources>'
  } >"$work/app$count.gresource.xml"
done

# Writes the project NAME of KIND (tolven or glib) over COUNT files, tolven's in SHARED
# data sources beyond that many files.
project() {
  local name=$1 kind=$2 count=$3 shared=${4:-} dir="$work/$1"
  mkdir -p "$dir"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(bench C CXX)"
    case "$kind" in
      tolven)
        echo "find_package(tolven REQUIRED)"
        echo "file(GLOB_RECURSE files $work/files$count/*)"
        echo "add_library(data STATIC)"
        echo "tolven_bundle(data bench_bundle BASE $work/files$count PREFIX / DATA_SOURCES $shared"
        echo "              FILES \${files})"
        echo "set(CMAKE_CXX_STANDARD 20)"
        echo "add_executable(find_bench $PWD/bench/bundle_find.cpp)"
        echo "target_link_libraries(find_bench PRIVATE data)" ;;
      glib)
        echo "find_package(PkgConfig REQUIRED)"
        echo "pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)"
        echo "add_custom_command(OUTPUT resources.c"
        echo "  COMMAND glib-compile-resources --generate-source --c-name app"
        echo "          --sourcedir $work/files$count --target resources.c"
        echo "          --dependency-file resources.d $work/app$count.gresource.xml"
        # glib names the manifest as the depfile's target; Ninja expects the output.
        echo "  COMMAND sed -i \"1s,^[^:]*:,$dir/build/resources.c:,\" resources.d"
        echo "  DEPENDS $work/app$count.gresource.xml DEPFILE resources.d VERBATIM)"
        echo "add_library(data STATIC resources.c)"
        echo "target_link_libraries(data PRIVATE PkgConfig::GIO)" ;;
    esac
  } >"$dir/CMakeLists.txt"
}
configure() {
  rm -rf "$work/$1/build"
  cmake -S "$work/$1" -B "$work/$1/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/$1.configure.log" 2>&1 ||
    { cat "$work/$1.configure.log" >&2; exit 1; }
}
kinds=()
for count in $counts; do
  for shared in $sources; do
    project "tolven${shared}_$count" tolven "$count" "$shared"
    kinds+=("tolven${shared}_$count")
  done
  project "glib_$count" glib "$count"
  kinds+=("glib_$count")
done
. bench/timing.sh

declare -A times=()
med() { printf '%s\n' ${times[$1]} | median; }
for name in "${kinds[@]}"; do
  configure "$name"
  times[$name/full]="$(timed ninja -C "$work/$name/build" -j"$jobs" data)"
done
for ((round = 0; round < rounds; round++)); do
  for name in "${kinds[@]}"; do
    count=${name#*_}
    build="$work/$name/build"
    edited="$work/files$count/d1/e1/f1.bin"
    times[$name/configure]+="$(timed configure "$name") "
    ninja -C "$build" -j"$jobs" data >/dev/null
    # A data source younger than 3 s is converted again by the next run (an edit within the
    # same tick of a coarse clock would keep its stamp): the rows below are those of a tree
    # built a while ago, as an edit meets it (the run right after a full build pays it once).
    sleep 4
    times[$name/noop]+="$(timed ninja -C "$build" -j"$jobs" data) "
    touch "$edited"
    times[$name/touch]+="$(timed ninja -C "$build" -j"$jobs" data) "
    # New bytes of the same size.
    python3 -c 'import os, sys; open(sys.argv[1], "r+b").write(os.urandom(64))' "$edited"
    times[$name/change]+="$(timed ninja -C "$build" -j"$jobs" data) "
    # The source that holds the edited file, compiled again: what a change cannot go below.
    if [ "${name#glib}" = "$name" ]; then
      holder=$(grep -l "tolven-embed from f1\.bin\. " "$build"/tolven_bundle/data/bench_bundle.*.c)
    else
      holder="$build/resources.c"
    fi
    touch "$holder"
    times[$name/compile]+="$(timed ninja -C "$build" -j"$jobs" data) "
  done
done
echo "$rounds rounds, ninja -j$jobs; medians (the full build once); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
for count in $counts; do
  for shared in $sources; do
    printf '| %s files of 1 to 64 KiB | `DATA_SOURCES %s` | glib-compile-resources | ratio |\n' \
      "$count" "$shared"
    printf '| --- | --- | --- | --- |\n'
    for measure in full noop touch change compile configure; do
      case $measure in
        full) label="full build" ;; noop) label="no-op build" ;;
        touch) label="one file touched" ;; change) label="one file changed" ;;
        compile) label="one source compiled" ;; configure) label="configure" ;;
      esac
      ours=$(med "tolven${shared}_$count/$measure")
      theirs=$(med "glib_$count/$measure")
      printf '| %s | %s | %s | %.2f |\n' "$label" "$(seconds "$ours")" "$(seconds "$theirs")" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
    done
    echo
  done
done

# A large file with ASSEMBLER, in a bundle beside a small one and as two single embeds.
head -c $((32 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
head -c 1000 /dev/urandom >"$work/small.bin"
for kind in big_bundle big_single; do
  mkdir -p "$work/$kind"
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(bench C CXX)"
    echo "find_package(tolven REQUIRED)"
    echo "add_library(data STATIC)"
    case "$kind" in
      big_bundle)
        echo "tolven_bundle(data big BASE .. PREFIX / ASSEMBLER FILES ../big.bin ../small.bin)" ;;
      big_single)
        echo "tolven_embed(data ../big.bin ASSEMBLER)"
        echo "tolven_embed(data ../small.bin ASSEMBLER)" ;;
    esac
  } >"$work/$kind/CMakeLists.txt"
  configure "$kind"
done
declare -A full=()
for ((round = 0; round < rounds; round++)); do
  for kind in big_bundle big_single; do
    ninja -C "$work/$kind/build" -t clean >/dev/null
    full[$kind]+="$(timed ninja -C "$work/$kind/build" data) "
  done
done
big_bundle=$(printf '%s\n' ${full[big_bundle]} | median)
big_single=$(printf '%s\n' ${full[big_single]} | median)
echo
printf '| 32 MiB and 1 KB files, ASSEMBLER | `tolven_bundle()` | 2 `tolven_embed()` | ratio |\n'
printf '| --- | --- | --- | --- |\n'
printf '| full build | %s | %s | %.2f |\n' "$(seconds "$big_bundle")" "$(seconds "$big_single")" \
  "$(awk -v a="$big_bundle" -v b="$big_single" 'BEGIN { print a / b }')"
echo
lookups=tolven${sources%% *}_${counts%% *}
ninja -C "$work/$lookups/build" find_bench >/dev/null
"$work/$lookups/build/find_bench"
