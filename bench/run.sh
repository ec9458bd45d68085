#!/usr/bin/env bash
# Throughput of both forms against `xxd -i` on the same input, a real destination against
# `cp`, and peak memory. Usage: bench/run.sh [--rounds N] [--compile]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
compile=no
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --compile) compile=yes; shift ;;
    *) echo "usage: bench/run.sh [--rounds N] [--compile]" >&2; exit 2 ;;
  esac
done

for tool in xxd cp /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench >/dev/null
tolven=$PWD/build/bench/tolven

data=$PWD/bench/data
mkdir -p "$data"
make_random() {  # name, MiB
  [ -f "$data/$1" ] && [ "$(stat -c %s "$data/$1")" -eq $(($2 * 1048576)) ] && return
  head -c $(($2 * 1048576)) /dev/urandom >"$data/$1"
}
make_random random-64M.bin 64
cd "$data"
# A leading "/" would make the name a switch: reach the null device by a relative path.
null=$(realpath --relative-to=. /dev/null)
input=random-64M.bin
bytes=$(stat -c %s "$input")

now() { date +%s%N; }
# Runs the command once and prints its wall time in nanoseconds.
timed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

array_times=() string_times=() xxd_times=()
for ((round = 0; round < rounds; round++)); do
  array_times+=("$(timed "$tolven" "$input" "$null" /d)")
  xxd_times+=("$(timed xxd -i "$input")")
  string_times+=("$(timed "$tolven" "$input" "$null" /d /z)")
  xxd_times+=("$(timed xxd -i "$input")")
done

array=$(printf '%s\n' "${array_times[@]}" | median)
string=$(printf '%s\n' "${string_times[@]}" | median)
xxd_median=$(printf '%s\n' "${xxd_times[@]}" | median)

report() {  # label, nanoseconds
  awk -v label="$1" -v ns="$2" -v bytes="$bytes" -v xxd="$xxd_median" 'BEGIN {
    printf "%-16s %8.3f s  %8.1f MB/s  %6.1fx xxd -i\n", label, ns / 1e9, bytes / (ns / 1e9) / 1e6, xxd / ns }'
}
echo "input: $input ($bytes bytes), $rounds rounds, $(nproc) cores, destination: null device"
report "tolven" "$array"
report "tolven /z" "$string"
report "xxd -i" "$xxd_median"

# A real destination file against cp of the same number of bytes.
"$tolven" "$input" out.c /d >/dev/null
out_bytes=$(stat -c %s out.c)
head -c "$out_bytes" /dev/zero >copy-source.bin
sync
file_times=() cp_times=()
for ((round = 0; round < rounds; round++)); do
  rm -f out.c copy.bin
  file_times+=("$(timed "$tolven" "$input" out.c)")
  cp_times+=("$(timed cp copy-source.bin copy.bin)")
done
file=$(printf '%s\n' "${file_times[@]}" | median)
copy=$(printf '%s\n' "${cp_times[@]}" | median)
rm -f out.c copy.bin copy-source.bin
awk -v t="$file" -v c="$copy" -v n="$out_bytes" 'BEGIN {
  printf "real file        %8.3f s  cp of %d bytes %8.3f s  ratio %.2f\n", t / 1e9, n, c / 1e9, t / c }'

# Peak resident memory: it must not grow with the file.
make_random random-1M.bin 1
make_random random-256M.bin 256
for source in random-1M.bin random-256M.bin; do
  for form in "" /z; do
    kb=$(/usr/bin/time -f %M "$tolven" "$source" "$null" /d $form 2>&1 >/dev/null | tail -n 1)
    printf "peak memory      %-16s %-3s %6d KiB\n" "$source" "${form:--}" "$kb"
  done
done

if [ "$compile" = yes ]; then
  # What users pay later: compiling the output of a 4 MiB source.
  command -v gcc >/dev/null || { echo "bench: gcc is needed for --compile" >&2; exit 2; }
  make_random random-4M.bin 4
  "$tolven" random-4M.bin array4.c /d /v:data >/dev/null
  "$tolven" random-4M.bin string4.c /d /z /v:data >/dev/null
  xxd -i random-4M.bin >xxd4.c
  for form in array4.c string4.c xxd4.c; do
    result=$(/usr/bin/time -f "%e %M" gcc -c -o /dev/null "$form" 2>&1 >/dev/null | tail -n 1)
    printf "gcc -c %-10s %8s s %10s KiB peak\n" "$form" $result
  done
  rm -f array4.c string4.c xxd4.c
fi
