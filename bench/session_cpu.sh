#!/usr/bin/env bash
# CPU time of a real-time play session at normal speed on the SDL backend
# with SDL's dummy audio driver: the whole process (window stand-in, play
# thread, output thread, SDL's device thread) as a share of one core. The
# target is 3 % or less. Run on demand.
# usage: bench/session_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-30}
player="$build/bin/play_file"
[ -x "$player" ] || { echo "no $player: build the play_file target first" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -n -r 44100 -c 2 "$tmp/music.wav" synth "$seconds" sine 220 sine 330 sine 277 sine 415 \
  remix 1,3 2,4 tremolo 3 60 vol 0.7
lame --quiet -b 128 -m j "$tmp/music.wav" "$tmp/music.mp3"

SDL_AUDIODRIVER=dummy REPETORA_AUDIO=sdl /usr/bin/time -f "%e %U %S" -o "$tmp/time.txt" \
  "$player" "$tmp/music.mp3"
read -r wall user sys < "$tmp/time.txt"
awk -v w="$wall" -v u="$user" -v s="$sys" \
  'BEGIN { printf "%.1f s wall, %.2f s user, %.2f s system: %.2f %% of one core\n", w, u, s, 100 * (u + s) / w }'
