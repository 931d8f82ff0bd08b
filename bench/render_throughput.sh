#!/usr/bin/env bash
# Render throughput of a whole play session: repetora-cli render of a 44.1 kHz
# stereo file (60 s by default), in times real time, with the notification
# turnaround the render measures. Run on demand.
# usage: bench/render_throughput.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-60}
cli="$build/bin/repetora-cli"
[ -x "$cli" ] || { echo "no $cli: build repetora-cli first" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -n -r 44100 -c 2 "$tmp/music.wav" synth "$seconds" sine 220 sine 330 sine 277 sine 415 \
  remix 1,3 2,4 tremolo 3 60 vol 0.7
lame --quiet -b 128 -m j "$tmp/music.wav" "$tmp/music.mp3"

for run in 1 2 3; do
  /usr/bin/time -f "%e %U %S" -o "$tmp/time.txt" "$cli" render "$tmp/music.mp3" "$tmp/out.wav" 2> "$tmp/render.txt"
  read -r wall user sys < "$tmp/time.txt"
  frames=$(( ($(stat -c %s "$tmp/out.wav") - 44) / 4 ))
  audio=$(awk -v f="$frames" 'BEGIN { printf "%.3f", f / 44100 }')
  awk -v a="$audio" -v w="$wall" -v u="$user" -v s="$sys" -v r="$run" \
    'BEGIN { printf "run %d: %.1f s of sound in %.2f s: %.2f x real time (cpu %.2f s)\n", r, a, w, a / w, u + s }'
  grep turnaround "$tmp/render.txt"
done
