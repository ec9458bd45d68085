#!/usr/bin/env bash
# What a distributed build gains with each form. First the share of a compile that
# preprocessing takes (gcc -E against gcc -c, at -O2), which distcc and icecream leave on
# the client, for an array source, a STRING source and the ASSEMBLER source of the same
# data; then a bundle of 1,000 files built in each form on 15 and 4 local processors and
# through distcc to three distccd on this machine, each held to 4 processors by taskset, the
# client (Ninja, distcc, the preprocessor and tolven-embed) to the other 3: a stand-in for
# three nodes, with no network between them. The client's 3 processors alone are timed too:
# what distcc adds to them, and for ASSEMBLER, which every node fails and the client then
# compiles itself, what the round trip costs. The load average is printed before and after:
# other work on the machine slows every column.
# Usage: bench/distributed.sh [--rounds N]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=2
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: bench/distributed.sh [--rounds N]" >&2; exit 2 ;;
  esac
done
for tool in ninja gcc distcc distccd taskset; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done
[ "$(nproc)" -ge 15 ] || { echo "bench: needs 15 processors (three nodes of 4 and a client of 3)" >&2; exit 2; }

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
work=$(mktemp -d)
daemons=()
cleanup() {
  for pid in "${daemons[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# distccd run as root compiles as its own user, which must pass through to its folders.
chmod 0711 "$work"
cmake --install build/bench --prefix "$work/prefix" >/dev/null
embed=$work/prefix/bin/tolven-embed

now() { date +%s%N; }
# The fastest of `rounds` runs of a command, in seconds.
best() {
  local fastest=
  for _ in $(seq 1 "$rounds"); do
    local start end
    start=$(now)
    "$@" >/dev/null 2>>"$work/stderr.log"
    end=$(now)
    local took=$(((end - start) / 1000000))
    if [ -z "$fastest" ] || [ "$took" -lt "$fastest" ]; then fastest=$took; fi
  done
  printf '%d.%03d' $((fastest / 1000)) $((fastest % 1000))
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors, $(date -u '+%Y-%m-%d %H:%M UTC')"
# The least processor time (user and system, in seconds) of at least three runs: the
# client's share of the work, steadier than wall time on a loaded machine.
least_cpu() {
  local least=
  for _ in $(seq 1 $((rounds < 3 ? 3 : rounds))); do
    local times ms
    times=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>>"$work/stderr.log"; } 2>&1)
    ms=$(awk -v t="$times" 'BEGIN { split(t, a, " "); printf "%d", (a[1] + a[2]) * 1000 }')
    if [ -z "$least" ] || [ "$ms" -lt "$least" ]; then least=$ms; fi
  done
  printf '%d.%03d' $((least / 1000)) $((least % 1000))
}

echo "== preprocessing against the whole compile (gcc -O2, processor time, least of $((rounds < 3 ? 3 : rounds)))"
printf '| size | form | gcc -E | gcc -c | share |\n| --- | --- | --- | --- | --- |\n'
mkdir -p "$work/one"
for size in 65536 1048576 4194304; do
  head -c "$size" /dev/urandom >"$work/one/data.bin"
  for form in array string assembler; do
    out=$work/one/$form
    mkdir -p "$out"
    case "$form" in
      array) "$embed" --output-dir "$out" "$work/one/data.bin" ;;
      string) "$embed" --string --output-dir "$out" "$work/one/data.bin" ;;
      assembler) "$embed" --assembler --output-dir "$out" "$work/one/data.bin" ;;
    esac
    e=$(least_cpu gcc -O2 -E "$out/data_bin.c" -o "$out/data.i")
    c=$(least_cpu gcc -O2 -c "-Wa,-I$out" "$out/data_bin.c" -o "$out/data.o")
    share=$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.0f %%", 100 * e / c }')
    printf '| %d KiB | %s | %s s | %s s | %s |\n' $((size / 1024)) "$form" "$e" "$c" "$share"
  done
done

# Three nodes: distccd on 127.0.0.1, each on 4 processors of its own.
hosts=
for node in 0 1 2; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/node$node"
  chmod 0777 "$work/node$node"
  TMPDIR=$work/node$node setsid taskset -c $((node * 4))-$((node * 4 + 3)) distccd --daemon \
    --no-detach --allow 127.0.0.1 --listen 127.0.0.1 --port "$port" --jobs 4 \
    --log-file "$work/node$node/distccd.log" --log-level info </dev/null &
  daemons+=($!)
  hosts="$hosts 127.0.0.1:$port/4"
done
mkdir -p "$work/client"
sleep 1

mkdir -p "$work/files"
for i in $(seq 1 1000); do
  mkdir -p "$work/files/d$((i % 20))"
  head -c $((1024 + (i * 7919) % (63 * 1024))) /dev/urandom >"$work/files/d$((i % 20))/f$i.bin"
done
echo
echo "== a bundle of 1,000 files (1 to 64 KiB, 32 MiB in all): clean build, fastest of $rounds"
printf '| form | 15 local processors, -j15 | 4 local, -j4 | the client'"'"'s 3 alone, -j3 | distcc: 3 nodes of 4, client on 3, -j12 | jobs on the nodes |\n'
printf '| --- | --- | --- | --- | --- | --- |\n'
for form in array STRING ASSEMBLER; do
  project=$work/$form
  mkdir -p "$project"
  switch=$form
  [ "$form" = array ] && switch=
  cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(bench C)
find_package(tolven REQUIRED)
file(GLOB_RECURSE files ../files/*)
add_library(data STATIC)
tolven_bundle(data bench_bundle BASE ../files PREFIX / $switch FILES \${files})
EOF
  for launcher in none distcc; do
    extra=()
    [ "$launcher" = distcc ] && extra=(-DCMAKE_C_COMPILER_LAUNCHER=distcc)
    cmake -S "$project" -B "$project/$launcher" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$work/prefix" "${extra[@]}" >/dev/null
  done
  build() { # build FOLDER CPUS JOBS
    ninja -C "$1" clean >/dev/null
    taskset -c "$2" ninja -C "$1" -j "$3"
  }
  local15=$(best build "$project/none" 0-14 15)
  local4=$(best build "$project/none" 0-3 4)
  client=$(best build "$project/none" 12-14 3)
  for node in 0 1 2; do : >"$work/node$node/distccd.log"; done
  export DISTCC_HOSTS=$hosts DISTCC_DIR=$work/client DISTCC_BACKOFF_PERIOD=0
  remote=$(best build "$project/distcc" 12-14 12)
  unset DISTCC_HOSTS DISTCC_DIR DISTCC_BACKOFF_PERIOD
  sent=$(cat "$work"/node*/distccd.log | grep -c 'COMPILE_OK' || true)
  failed=$(cat "$work"/node*/distccd.log | grep -c 'COMPILE_ERROR' || true)
  printf '| %s | %s s | %s s | %s s | %s s | %d compiled, %d failed (over %d rounds) |\n' \
    "$form" "$local15" "$local4" "$client" "$remote" "$sent" "$failed" "$rounds"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
