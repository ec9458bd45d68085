#!/usr/bin/env bash
# Both forms on four kinds of data (random bytes, C headers, zeros, executables), each timed
# side by side with its peer in the same run and printed as a ratio:
#   - to the null device, against `xxd -i` on the same input;
#   - to a real file, against `cp` of a file of the output's size (string form) and against
#     write() of the output's bytes (array form);
#   - start-up on a 100-byte file against `xxd -i`, 1000 runs each, in alternating batches;
#   - peak resident memory for a 1 MiB and a 256 MiB source.
# Usage: bench/run.sh [--rounds N] [--compile]   (TOLVEN=path measures another build)
set -euo pipefail
cd "$(dirname "$0")/.."

# The runs are timed on one processor, the last: on a shared virtual machine a run that moves
# between processors varies by a quarter, a pinned one by a few percent.
if [ -z "${TOLVEN_BENCH_PINNED:-}" ] && command -v taskset >/dev/null; then
  last=$(($(nproc --all) - 1))
  TOLVEN_BENCH_PINNED=$last exec taskset -c "$last" "$PWD/bench/run.sh" "$@"
fi

. bench/timing.sh

rounds=3
compile=no
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --compile) compile=yes; shift ;;
    *) echo "usage: bench/run.sh [--rounds N] [--compile]" >&2; exit 2 ;;
  esac
done

for tool in xxd cp c++ /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
tolven=${TOLVEN:-$PWD/build/bench/tolven}
c++ -O2 -o build/bench/write_bytes bench/write_bytes.cpp
write_bytes=$PWD/build/bench/write_bytes

data=$PWD/bench/data
mkdir -p "$data"
size=$((64 * 1048576))
# name, then a command whose output is repeated until `size` bytes
make_data() {
  local name=$1
  shift
  [ -f "$data/$name" ] && [ "$(stat -c %s "$data/$name")" -eq "$size" ] && return
  while "$@"; do :; done 2>/dev/null | head -c "$size" >"$data/$name" || true
}
make_data random.bin head -c "$size" /dev/urandom
make_data text.bin sh -c 'find /usr/include -name "*.h" -type f | sort | xargs cat'
make_data zeros.bin head -c "$size" /dev/zero
make_data binaries.bin sh -c 'find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +100k | sort | head -200 | xargs cat'
cd "$data"
# A leading "/" would make the name a switch: reach the null device by a relative path.
null=$(realpath --relative-to=. /dev/null)

least() { sort -n | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mbs() { awk -v ns="$1" -v n="$size" 'BEGIN { printf "%.0f MB/s", n / (ns / 1e9) / 1e6 }'; }

echo "$(nproc --all) cores, 64 MiB inputs, $rounds rounds (null device: median of $((3 * rounds)) runs of the tool, $rounds of xxd; real files: fastest of $rounds); tool: $tolven"
if [ -n "${TOLVEN_BENCH_PINNED:-}" ]; then echo "pinned to processor $TOLVEN_BENCH_PINNED"; fi
echo
echo "| data | form | null device | input throughput | against xxd -i | real file | peer | peer time | tool / peer |"
echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- |"
for kind in random text zeros binaries; do
  input=$kind.bin
  array=() string=() xxd=() array_file=() string_file=() write_peer=() cp_peer=()
  "$tolven" "$input" out.c /d >/dev/null
  array_bytes=$(stat -c %s out.c)
  "$tolven" "$input" out.c /d /z >/dev/null
  string_bytes=$(stat -c %s out.c)
  rm -f out.c
  head -c "$string_bytes" /dev/zero >string-size.bin
  for ((round = 0; round < rounds; round++)); do
    # The tool's runs are short and cheap: three of each form per run of xxd, for a steadier
    # median.
    for repeat in 1 2 3; do
      array+=("$(timed "$tolven" "$input" "$null" /d)")
      string+=("$(timed "$tolven" "$input" "$null" /d /z)")
    done
    xxd+=("$(timed xxd -i "$input")")
  done
  # Real files, in a loop of their own: each run writes a new file, removed right after,
  # and tool and peer take turns at going first. (A sync before each run would slow the
  # write that follows it.)
  for ((round = 0; round < rounds; round++)); do
    for turn in 0 1; do
      if [ $(((round + turn) % 2)) -eq 0 ]; then
        array_file+=("$(timed "$tolven" "$input" out.c)")
      else
        write_peer+=("$(timed "$write_bytes" "$array_bytes" peer.bin)")
      fi
      rm -f out.c peer.bin
    done
    for turn in 0 1; do
      if [ $(((round + turn) % 2)) -eq 0 ]; then
        string_file+=("$(timed "$tolven" "$input" out.c /z)")
      else
        cp_peer+=("$(timed cp string-size.bin peer.bin)")
      fi
      rm -f out.c peer.bin
    done
  done
  rm -f string-size.bin
  x=$(printf '%s\n' "${xxd[@]}" | median)
  for form in array string; do
    declare -n null_times=$form file_times=${form}_file
    if [ "$form" = array ]; then
      declare -n peer_times=write_peer
      peer="write() of the same bytes"
      label="array"
    else
      declare -n peer_times=cp_peer
      peer="cp, output's size"
      label="string (/z)"
    fi
    t=$(printf '%s\n' "${null_times[@]}" | median)
    # The fastest of the real-file runs: the page cache's writeback now and then stalls one
    # write by several times its length, the tool's or the peer's alike.
    f=$(printf '%s\n' "${file_times[@]}" | least)
    p=$(printf '%s\n' "${peer_times[@]}" | least)
    echo "| $kind | $label | $(seconds "$t") | $(mbs "$t") | $(ratio "$x" "$t")x | $(seconds "$f") | $peer | $(seconds "$p") | $(ratio "$f" "$p") |"
  done
done

# Start-up: what a build with many small files pays per run.
head -c 100 random.bin >small.bin
batch() {  # command..., run 100 times
  local i
  for ((i = 0; i < 100; i++)); do "$@" >/dev/null 2>&1; done
}
tool_runs=() xxd_runs=()
for ((round = 0; round < 10; round++)); do
  tool_runs+=("$(timed batch "$tolven" small.bin "$null" /d)")
  xxd_runs+=("$(timed batch xxd -i small.bin)")
done
rm -f small.bin
t=$(printf '%s\n' "${tool_runs[@]}" | median)
x=$(printf '%s\n' "${xxd_runs[@]}" | median)
echo
awk -v t="$t" -v x="$x" 'BEGIN {
  printf "start-up, 100-byte file: %.3f ms per run, xxd -i %.3f ms: %.2f of xxd -i\n", t / 1e8, x / 1e8, t / x }'

# Peak resident memory: it must not grow with the file.
head -c 1048576 random.bin >random-1M.bin
cat random.bin random.bin random.bin random.bin >random-256M.bin
for source in random-1M.bin random-256M.bin; do
  for form in "" /z; do
    kb=$(/usr/bin/time -f %M "$tolven" "$source" "$null" /d $form 2>&1 >/dev/null | tail -n 1)
    printf "peak memory      %-16s %-3s %6d KiB\n" "$source" "${form:--}" "$kb"
  done
done
rm -f random-256M.bin

if [ "$compile" = yes ]; then
  # What users pay later: compiling the output of a 4 MiB source.
  command -v gcc >/dev/null || { echo "bench: gcc is needed for --compile" >&2; exit 2; }
  head -c 4194304 random.bin >random-4M.bin
  "$tolven" random-4M.bin array4.c /d /v:data >/dev/null
  "$tolven" random-4M.bin string4.c /d /z /v:data >/dev/null
  xxd -i random-4M.bin >xxd4.c
  for form in array4.c string4.c xxd4.c; do
    result=$(/usr/bin/time -f "%e %M" gcc -c -o /dev/null "$form" 2>&1 >/dev/null | tail -n 1)
    printf "gcc -c %-10s %8s s %10s KiB peak\n" "$form" $result
  done
  rm -f array4.c string4.c xxd4.c random-4M.bin
fi
