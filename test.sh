#!/usr/bin/env bash
# Sets up what is missing, builds and runs every test.
#   ./test.sh            release build, all tests
#   ./test.sh asan|tsan  the same under the sanitizers
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:-release}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
