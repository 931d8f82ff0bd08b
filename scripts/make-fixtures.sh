#!/usr/bin/env bash
# Generates the test MP3s into the folder given (default build/fixtures).
# Each part under scripts/fixtures/ makes its own group of files; parts skip
# files that already exist, so a second run is quick.
set -euo pipefail
out=${1:-build/fixtures}
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
for part in "$here"/fixtures/*.sh; do
  [ -e "$part" ] || continue
  bash "$part" "$out"
done
