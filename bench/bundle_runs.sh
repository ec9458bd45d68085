#!/usr/bin/env bash
# What tolven-embed alone costs on a bundle of 10,000 files of 1 to 64 KiB (--files-from),
# run after run: a run with nothing changed, one after a file was touched, one after a
# file's bytes changed (the same size), medians of alternating rounds. The build tool's
# own part is bench/bundle.sh's.
# Usage: bench/bundle_runs.sh [--rounds N] [--files N] [--vs PATH]
# TOLVEN_EMBED=PATH times that tolven-embed instead of this tree's (another version's);
# --vs PATH times another tolven-embed in alternation with it, each with an output folder of
# its own, and prints the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=7
count=10000
other=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --files) count=$2; shift 2 ;;
    --vs) other=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bench/bundle_runs.sh [--rounds N] [--files N] [--vs PATH]" >&2; exit 2 ;;
  esac
done

embed=${TOLVEN_EMBED:-}
if [ -z "$embed" ]; then
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench --target tolven-embed -j6 >/dev/null
  embed=$PWD/build/bench/tolven-embed
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/files"
for i in $(seq 1 "$count"); do
  folder="$work/files/d$((i % 200))"
  mkdir -p "$folder"
  head -c $((1024 + (i * 7919) % (63 * 1024))) /dev/urandom >"$folder/f$i.bin"
  echo "$folder/f$i.bin"
done >"$work/list"

# run TOOL FOLDER: one run of the bundle into FOLDER.
run() {
  "$1" --bundle bench --base "$work/files" --prefix / --output-dir "$2" \
    --files-from "$work/list"
}
# Seconds one run takes.
timed() {
  local start=$EPOCHREALTIME
  run "$@"
  echo "$EPOCHREALTIME - $start" | bc
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

tools=("$embed")
[ -z "$other" ] || tools+=("$other")
for t in "${!tools[@]}"; do run "${tools[$t]}" "$work/gen$t"; done
# Files younger than 3 s are compared by their bytes on the next run (a coarse clock could
# hide a write in that time): the bench measures files older than that, as a build meets them.
sleep 4
for t in "${!tools[@]}"; do run "${tools[$t]}" "$work/gen$t"; done
one="$work/files/d$((count / 2 % 200))/f$((count / 2)).bin"
size=$(stat -c %s "$one")
for t in "${!tools[@]}"; do : >"$work/noop$t"; : >"$work/touched$t"; : >"$work/changed$t"; done
for round in $(seq 1 "$rounds"); do
  for t in "${!tools[@]}"; do timed "${tools[$t]}" "$work/gen$t" >>"$work/noop$t"; done
  # Each tool meets the file as the other does: touched, or new bytes, since its last run.
  touch "$one"
  for t in "${!tools[@]}"; do timed "${tools[$t]}" "$work/gen$t" >>"$work/touched$t"; done
  head -c "$size" /dev/urandom >"$one"
  for t in "${!tools[@]}"; do timed "${tools[$t]}" "$work/gen$t" >>"$work/changed$t"; done
done
for t in "${!tools[@]}"; do
  printf '%s: %s files, median of %s rounds (s): no-op %s, touched %s, changed %s\n' \
    "${tools[$t]}" "$count" "$rounds" "$(median <"$work/noop$t")" \
    "$(median <"$work/touched$t")" "$(median <"$work/changed$t")"
done
if [ -n "$other" ]; then
  # The ratio of each round's pair, then their median: a drift of the machine's speed
  # touches both runs of a pair alike.
  ratios() { paste "$work/$1"0 "$work/$1"1 | awk '{ print $1 / $2 }' | median; }
  printf 'ratio, medians of the rounds'"'"' ratios: no-op %s, touched %s, changed %s\n' \
    "$(ratios noop)" "$(ratios touched)" "$(ratios changed)"
fi
