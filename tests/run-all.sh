#!/usr/bin/env bash
# Builds everything and runs every test: once as a release build with warnings as errors,
# once under AddressSanitizer and UndefinedBehaviorSanitizer, and the process-level tests
# once more against the Windows build under wine. Formatting is checked before any of it.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

# Formatting first, before any build: every C and C++ file of ours as .clang-format says.
command -v clang-format >/dev/null ||
  { echo "run-all: clang-format is needed (Debian package clang-format)"; exit 1; }
unformatted=$(find src tests fuzz include bench \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h' \) \
  -exec sh -c 'clang-format --dry-run -Werror "$1" 2>/dev/null || echo "$1"' sh {} \; | sort)
if [ -n "$unformatted" ]; then
  printf 'run-all: not formatted (run clang-format -i on them):\n%s\n' "$unformatted"
  exit 1
fi

run_suite() {  # build folder, extra CMake arguments...
  local build=$1
  shift
  cmake -S . -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error
  # ctest names skipped tests but not why: each says so in its own output.
  awk '/^\[ RUN      \] / { name = $4 }
       /: Skipped$/ { getline reason; printf "skipped: %s: %s\n", name, reason }' \
    "$build/Testing/Temporary/LastTest.log"
}

run_suite build/test -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVEN_SANITIZE=ON \
  -DTOLVEN_PACKAGING_TESTS=OFF

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  tests/run-windows.sh build/test
else
  echo "Windows tests skipped: they need mingw-w64 and wine (Debian packages)"
fi
