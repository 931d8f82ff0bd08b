#!/usr/bin/env bash
# Time from process start to the main window shown, with an empty list and
# with a cache of 1000 records whose files exist. Runs headless (offscreen
# platform, virtual sound card).
#   bench/startup.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
runs=${2:-5}
bash "$here/scripts/make-fixtures.sh" "$build/fixtures" >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export QT_QPA_PLATFORM=offscreen REPETORA_AUDIO=virtual REPETORA_DATA_DIR="$data"
export XDG_DATA_HOME="$data/xdg" XDG_RUNTIME_DIR="$data"

measure() {  # label
  local best=999999 total=0
  for ((i = 0; i < runs; i++)); do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$build/bin/repetora" --report-shown >/dev/null
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    total=$((total + ms))
    (( ms < best )) && best=$ms
  done
  echo "$1: best ${best} ms, mean $((total / runs)) ms over $runs runs"
}

rm -f "$data/mp3taginfo.dat"
measure "empty list"

# 1000 records, each its own copy of a real file, so every probe opens a file.
mkdir -p "$data/files"
for ((i = 0; i < 1000; i++)); do
  cp "$build/fixtures/analysis/cbr128-44k-joint.mp3" "$data/files/track$i.mp3"
done
"$build/bin/repetora-make-cache" "$data/mp3taginfo.dat" "$data"/files/track*.mp3
measure "1000-record cache"
