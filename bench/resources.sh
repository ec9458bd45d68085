#!/usr/bin/env bash
# An application's resources built three ways, each a CMake and Ninja Release project of its
# own: Qt's rcc (a .cpp from a .qrc), glib-compile-resources (a .c from a .gresource.xml) and
# tolven_bundle(). Times the full build, the no-op build, one file touched and one file given
# new bytes, and measures the program's size; each peer also with its compression. Medians of
# alternating rounds, and ratios of tolven_bundle() to each peer.
# Usage: bench/resources.sh [--rounds N] [--large]
#   --large  950 files and 29 MiB instead of 88 files and 6.7 MiB
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
large=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --large) large=1; shift ;;
    *) echo "usage: bench/resources.sh [--rounds N] [--large]" >&2; exit 2 ;;
  esac
done
for tool in cmake ninja python3 pkg-config; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done
# Every build gets the same share of a shared machine.
jobs=${JOBS:-6}

rcc=${RCC:-/usr/lib/qt5/bin/rcc}
use_rcc=1 use_glib=1
if [ ! -x "$rcc" ]; then
  echo "bench: rcc skipped: $rcc is not there (set RCC=path)"; use_rcc=0
elif ! pkg-config --exists Qt5Core; then
  echo "bench: rcc skipped: pkg-config finds no Qt5Core (Debian: qtbase5-dev)"; use_rcc=0
fi
if ! command -v glib-compile-resources >/dev/null; then
  echo "bench: glib skipped: no glib-compile-resources (Debian: libglib2.0-dev-bin)"; use_glib=0
elif ! pkg-config --exists gio-2.0; then
  echo "bench: glib skipped: pkg-config finds no gio-2.0 (Debian: libglib2.0-dev)"; use_glib=0
fi
# Compression in tolven_bundle() only where this checkout's function takes the keyword.
tolven_compress=0
if sed -n '/^function(tolven_bundle /,/^endfunction/p' cmake/TolvenEmbed.cmake |
  grep -qw COMPRESS; then
  tolven_compress=1
fi

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j"$jobs" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build/bench --prefix "$work/prefix" >/dev/null

# The tree, the same bytes on every run: small .ui and .xml texts, icons of PNG-like
# incompressible bytes, a few large texts, in nested folders.
python3 - "$work/tree" "$large" >"$work/paths" <<'EOF'
import os, random, sys
root, large = sys.argv[1], sys.argv[2] == "1"
rng = random.Random(33)
words = ("window dialog button label layout spacer action menu toolbar status item view "
         "model index text value name title icon size policy margin row column").split()
paths = []
def put(path, data):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    paths.append(path)
def text(size, kind):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n<%s version="4.0">\n' % kind]
    n = len(out[0])
    while n < size:
        line = ' <property name="%s_%d"><string>%s</string></property>\n' % (
            rng.choice(words), rng.randrange(1000), " ".join(rng.choice(words) for _ in range(6)))
        out.append(line)
        n += len(line)
    # The edit the benchmark makes keeps the size: a revision of fixed width.
    out.append("<!-- revision 000000 -->\n</%s>\n" % kind)
    return "".join(out).encode()
texts, icons, big = (420, 480, 50) if large else (40, 40, 8)
for i in range(texts):
    folder = ("ui/dialogs", "ui/widgets", "ui", "data/config")[i % 4]
    kind = "config" if folder.startswith("data") else "ui"
    put("%s/%s%03d.%s" % (folder, kind, i, "xml" if kind == "config" else "ui"),
        text(rng.randrange(512, 8 * 1024), kind))
icon_max = 32 if large else 16
for i in range(icons):
    folder = ("icons/16x16/actions", "icons/32x32/actions", "icons/32x32/apps", "icons/64x64")[i % 4]
    size = rng.randrange(1024, icon_max * 1024)
    put("%s/icon%03d.png" % (folder, i), b"\x89PNG\r\n\x1a\n" + rng.randbytes(size - 8))
sizes = ([rng.randrange(64 * 1024, 640 * 1024) for _ in range(big)] if large else
         [k * 1024 for k in (64, 128, 256, 512, 768, 1024, 1536, 2048)])
for i, size in enumerate(sizes):
    put("help/%s/page%02d.html" % (("en", "de")[i % 2], i), text(size, "html"))
print("\n".join(sorted(paths)))
EOF
count=$(wc -l <"$work/paths")
bytes=$(du -sb "$work/tree" | cut -f1)
edited=$(grep -m1 '^ui/dialogs/' "$work/paths")
echo "bench: $count files, $bytes bytes; the file touched and changed: $edited"

# The manifests: every file found at /PATH, as QFile(":/PATH") and g_resources_lookup_data
# ("/PATH") find it.
{
  echo '<RCC><qresource prefix="/">'
  sed 's|.*|  <file alias="&">tree/&</file>|' "$work/paths"
  echo '</qresource></RCC>'
} >"$work/app.qrc"
for compressed in 0 1; do
  attribute=""
  [ "$compressed" = 1 ] && attribute=' compressed="true"'
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<gresources><gresource prefix="/">'
    sed "s|.*|  <file$attribute>&</file>|" "$work/paths"
    echo '</gresource></gresources>'
  } >"$work/app$compressed.gresource.xml"
done
{
  echo "set(files"
  sed "s|.*|  \"$work/tree/&\"|" "$work/paths"
  echo ")"
} >"$work/files.cmake"

configs=()
# Writes the project of one configuration: NAME KIND [SWITCHES...]
project() {
  local name=$1 kind=$2 dir="$work/$1"
  shift 2
  mkdir -p "$dir"
  configs+=("$name")
  {
    echo "cmake_minimum_required(VERSION 3.25)"
    echo "project(resources C CXX)"
    echo "set(CMAKE_CXX_STANDARD 20)"
    echo "include($work/files.cmake)"
    case "$kind" in
      rcc)
        echo "find_package(Qt5Core REQUIRED)"
        echo "add_custom_command(OUTPUT qrc_app.cpp"
        echo "  COMMAND $rcc --name app $* -o qrc_app.cpp $work/app.qrc"
        echo "  DEPENDS $work/app.qrc \${files} VERBATIM)"
        echo "add_executable(app main.cpp qrc_app.cpp)"
        echo "target_link_libraries(app PRIVATE Qt5::Core)"
        echo 'int qInitResources_app();
int main() { return qInitResources_app() ? 0 : 1; }' >"$dir/main.cpp" ;;
      glib)
        echo "find_package(PkgConfig REQUIRED)"
        echo "pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)"
        echo "add_custom_command(OUTPUT resources.c"
        echo "  COMMAND glib-compile-resources --generate-source --c-name app"
        echo "          --sourcedir $work/tree --target resources.c $work/app$1.gresource.xml"
        echo "  DEPENDS $work/app$1.gresource.xml \${files} VERBATIM)"
        echo "add_executable(app main.cpp resources.c)"
        echo "target_link_libraries(app PRIVATE PkgConfig::GIO)"
        echo 'extern "C" void *app_get_resource(void);
int main() { return app_get_resource() ? 0 : 1; }' >"$dir/main.cpp" ;;
      tolven)
        echo "find_package(tolven REQUIRED)"
        echo "add_executable(app main.cpp)"
        echo "tolven_bundle(app app BASE $work/tree PREFIX / $* FILES \${files})"
        echo '#include "app.h"
int main() { return app_find("/'"$edited"'") ? 0 : 1; }' >"$dir/main.cpp" ;;
    esac
  } >"$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/prefix" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; exit 1; }
}
if [ "$use_rcc" = 1 ]; then
  project rcc rcc --no-compress
  project rcc_zlib rcc --compress-algo zlib
  project rcc_zstd rcc --compress-algo zstd
fi
if [ "$use_glib" = 1 ]; then
  project glib glib 0
  project glib_compressed glib 1
fi
project tolven tolven
# Its other data forms, which compile faster than the default array.
project tolven_string tolven STRING
project tolven_asm tolven ASSEMBLER
[ "$tolven_compress" = 1 ] && project tolven_zstd tolven COMPRESS zstd

. bench/timing.sh

declare -A times=() size=()
revision=0
for ((round = 0; round < rounds; round++)); do
  for name in "${configs[@]}"; do
    build="$work/$name/build"
    ninja -C "$build" -t clean >/dev/null
    # A fresh log holds only the full build's steps, read back for the breakdown.
    rm -f "$build/.ninja_log"
    times[$name/full]+="$(timed ninja -C "$build" -j"$jobs") "
    [ -x "$build/app" ] || { echo "bench: $name did not build" >&2; ninja -C "$build"; exit 1; }
    cp "$build/.ninja_log" "$work/$name.log.$round"
    size[$name]=$(stat -c %s "$build/app")
    times[$name/noop]+="$(timed ninja -C "$build" -j"$jobs") "
    touch "$work/tree/$edited"
    times[$name/touch]+="$(timed ninja -C "$build" -j"$jobs") "
    revision=$((revision + 1))
    sed -i "s/revision [0-9]*/revision $(printf %06d $revision)/" "$work/tree/$edited"
    times[$name/change]+="$(timed ninja -C "$build" -j"$jobs") "
  done
done

med() { printf '%s\n' ${times[$1]} | median; }
echo
echo "$count files, $bytes bytes, $rounds rounds, ninja -j$jobs; medians"
echo
printf '| build |'; printf ' %s |' "${configs[@]}"; echo
printf '| --- |'; printf ' --- |%.0s' "${configs[@]}"; echo
for measure in full noop touch change; do
  case $measure in
    full) label="full build" ;; noop) label="no-op build" ;;
    touch) label="one file touched" ;; change) label="one file changed" ;;
  esac
  printf '| %s |' "$label"
  for name in "${configs[@]}"; do printf ' %s |' "$(seconds "$(med "$name/$measure")")"; done
  echo
done
printf '| program size |'
for name in "${configs[@]}"; do printf ' %s B |' "${size[$name]}"; done
echo

# tolven_bundle() against each peer: uncompressed against uncompressed, and its compressed
# build (or, where the checkout has none, its only one) against each compressed peer.
squeezed=tolven
[ "$tolven_compress" = 1 ] && squeezed=tolven_zstd
pairs=()
for peer in rcc glib; do [[ " ${configs[*]} " == *" $peer "* ]] && pairs+=("tolven:$peer"); done
for peer in rcc_zlib rcc_zstd glib_compressed; do
  [[ " ${configs[*]} " == *" $peer "* ]] && pairs+=("$squeezed:$peer")
done
if [ ${#pairs[@]} -gt 0 ]; then
  echo
  printf '| ratio |'; for pair in "${pairs[@]}"; do printf ' %s |' "${pair/:/ \/ }"; done; echo
  printf '| --- |'; printf ' --- |%.0s' "${pairs[@]}"; echo
  for measure in full noop touch change size; do
    printf '| %s |' "$measure"
    for pair in "${pairs[@]}"; do
      ours=${pair%%:*} theirs=${pair#*:}
      if [ "$measure" = size ]; then
        a=${size[$ours]} b=${size[$theirs]}
      else
        a=$(med "$ours/$measure") b=$(med "$theirs/$measure")
      fi
      printf ' %s |' "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
    done
    echo
  done
  [ "$tolven_compress" = 0 ] &&
    echo "(this checkout's tolven_bundle() has no COMPRESS: its one build stands against the compressed peers)"
fi

# Where the full builds' time goes, from Ninja's logs (start and end in milliseconds).
echo
for name in "${configs[@]}"; do
  awk -v name="$name" -v rounds="$rounds" '
    /^#/ { next }
    { kind = "" }
    $4 ~ /\.stamp$|qrc_app\.cpp$|resources\.c$/ { kind = "tool" }
    $4 ~ /\.o$/ { kind = "compile" }
    $4 ~ /(^|\/)app$/ { kind = "link" }
    # A step with several outputs has a line for each, with the same times and command.
    { step = FILENAME " " $1 " " $2 " " $5 " " kind }
    kind == "" || step in seen { next }
    { seen[step] = 1; took = $2 - $1 }
    kind == "tool" { tool += took }
    kind == "compile" { compiles++; compile += took; if (took > longest) longest = took }
    kind == "link" { link += took }
    END {
      printf "%s, a full build: generator %.0f ms; %d compiles, %.0f ms together, the longest of any round %.0f ms; link %.0f ms (means of %d rounds)\n",
        name, tool / rounds, compiles / rounds, compile / rounds, longest, link / rounds, rounds
    }' "$work/$name".log.*
done
