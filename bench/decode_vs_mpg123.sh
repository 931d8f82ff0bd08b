#!/usr/bin/env bash
# Decoding speed of the play path (repetora-cli decode) against mpg123 on two
# 3-minute files: MPEG-1 128 kbit/s 44.1 kHz stereo and MPEG-2 64 kbit/s
# 22.05 kHz joint stereo. Prints the median wall time of each and the ratio
# ours/mpg123 (below 1: we are faster).
#   bench/decode_vs_mpg123.sh [BUILD_DIR] [RUNS]    (default build/release, 7)
# Uses hyperfine when installed, else a loop timed with date +%s%N.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
runs=${2:-7}
work="$build/bench"
mkdir -p "$work"
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset release -B "$build" >/dev/null
fi
cmake --build "$build" --target repetora-cli >/dev/null
cli="$build/bin/repetora-cli"

# Three minutes of music-like material: a chord, pink noise, sweeps.
src="$work/source180.wav"
if [ ! -e "$src" ]; then
  sox -n -r 44100 -c 2 "$work/chord.wav" synth 180 sine 220 sine 330 sine 277 sine 415 \
    remix 1,3 2,4 tremolo 5 40
  sox -n -r 44100 -c 2 "$work/noise.wav" synth 180 pinknoise pinknoise tremolo 0.3 80 vol 0.4
  sox -n -r 44100 -c 2 "$work/sweep.wav" synth 180 sine 60-12000 sine 12000-60 vol 0.4
  sox -m "$work/chord.wav" "$work/noise.wav" "$work/sweep.wav" "$src" norm -1
  rm -f "$work/chord.wav" "$work/noise.wav" "$work/sweep.wav"
fi
mp1="$work/bench-44k-128.mp3"
mp2="$work/bench-22k-64.mp3"
[ -e "$mp1" ] || lame --quiet -b 128 -m j "$src" "$mp1"
[ -e "$mp2" ] || lame --quiet -b 64 -m j --resample 22.05 "$src" "$mp2"

# Median wall time in milliseconds of a command (output discarded), after
# one warm-up run.
median_ms() {
  local cmd=$1
  if command -v hyperfine >/dev/null; then
    local json="$work/hyperfine.json"
    # No shell in between; hyperfine discards the command's output itself.
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" "$cmd" >/dev/null
    python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$json"
    return
  fi
  $cmd >/dev/null 2>&1
  local times=() t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    $cmd >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf "%s\n" "${times[@]}" | sort -n | awk '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f\n", m / 1000 }'
}

printf "%-22s %10s %10s %8s\n" file "ours_ms" "mpg123_ms" ratio
for f in "$mp1" "$mp2"; do
  ours=$(median_ms "$cli decode $f /dev/null")
  ref=$(median_ms "mpg123 -q -s $f")
  ratio=$(awk -v a="$ours" -v b="$ref" 'BEGIN { printf "%.2f", a / b }')
  printf "%-22s %10s %10s %8s\n" "$(basename "$f")" "$ours" "$ref" "$ratio"
done
