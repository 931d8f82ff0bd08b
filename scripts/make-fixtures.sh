#!/usr/bin/env bash
# Generates the test MP3s into the folder given (default build/fixtures).
set -euo pipefail
out=${1:-build/fixtures}
mkdir -p "$out"
