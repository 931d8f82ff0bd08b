#!/usr/bin/env bash
# Starts the real program under Xvfb with a tray host and the virtual sound
# card, loads a few generated MP3s into the list, starts playback and saves a
# picture of the window.
#   scripts/screenshot.sh [build-dir] [out.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build/release}")
out=$(realpath -m "${2:-$build/screenshot.png}")
bash "$here/scripts/make-fixtures.sh" "$build/fixtures" >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
f="$build/fixtures"
# A longer piece, so that it still plays when the picture is taken.
sox -n -r 44100 -c 2 "$data/long.wav" synth 20 sine 220-880 sine 330 tremolo 3 60 vol 0.7
lame --quiet -b 128 --tt "Lesson 1" --ta "Teacher" --tl "Book 1" "$data/long.wav" "$data/lesson-1.mp3"

export REPETORA_AUDIO=virtual REPETORA_DATA_DIR="$data" XDG_DATA_HOME="$data/xdg"
export XDG_RUNTIME_DIR="$data"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  if command -v trayer >/dev/null; then trayer --edge top --align right --width 10 & sleep 0.5; fi
  "$0" --add "$1" --add "$2" --add "$3" --add "$4" --add "$6" --play --grab "$5" --grab-after 2600
' "$build/bin/repetora" \
  "$f/analysis/id3v1-lame.mp3" "$f/decoder/l3-22k-speech-mono.mp3" \
  "$f/analysis/layer2-48k-192.mp3" "$f/decoder/l3-44k-cbr128-joint.mp3" "$out" \
  "$data/lesson-1.mp3"
echo "screenshot: $out"
