#!/usr/bin/env bash
# Cross-builds tolven.exe with mingw-w64 and runs the process-level tests against it under
# wine, expecting CR LF line ends. Usage: tests/run-windows.sh [native build folder]
# (the folder whose test executables to use, default build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build/test}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build/windows -j "$jobs"

# No installer dialogs, no desktop menus or file types, no server folders in /tmp: wine
# would write those under $HOME and /tmp, and this script writes only in build/.
mkdir -p build/wine-tmp
export WINEPREFIX=$PWD/build/wine-prefix TMPDIR=$PWD/build/wine-tmp WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d" \
  XDG_CONFIG_HOME=$PWD/build/wine-prefix/xdg-config XDG_DATA_HOME=$PWD/build/wine-prefix/xdg-data
wineboot --init >/dev/null 2>&1
# One server for all the runs, instead of one starting per run (2: one is up already).
wineserver -p || [ $? -eq 2 ]
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The first clients of a new server can fail at once (seen: status 1 and no output, in the
# first of fifteen tests started together); one run first, so that the tests meet a server
# that is ready.
wine "$PWD/build/windows/tolven.exe" >/dev/null 2>&1 || true

# Even so, one client in a few hundred runs still ends at once with status 1 and no output
# (seen again in a test whose tolven.exe run is its first step): a test that fails is run
# once more, and fails the run only if it fails again.
TOLVEN_TARGET=windows TOLVEN_LINE_END=crlf TOLVEN_COMMAND="wine|$PWD/build/windows/tolven.exe" \
  ctest --test-dir "$native" -R '^(ProcessTest|RoundTripTest|WindowsTest)\.' -j "$jobs" \
  --output-on-failure --repeat until-pass:2
