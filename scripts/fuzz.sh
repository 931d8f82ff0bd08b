#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer for a given time.
#   scripts/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]
# TARGET is a tests/fuzz/<name>_fuzz.cpp name, with or without "_fuzz".
# Builds in build/fuzz with clang, seeds build/fuzz/corpus/<target> from the
# generated fixtures, keeps what libFuzzer adds there, and writes crashing
# inputs to build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]" >&2
  ls tests/fuzz/*_fuzz.cpp 2>/dev/null | sed 's|.*/||; s|\.cpp$||; s|^|  |' >&2
  exit 2
fi
target=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
[[ $target == *_fuzz ]] || target=${target}_fuzz
if [ ! -e "tests/fuzz/$target.cpp" ]; then
  echo "fuzz: no tests/fuzz/$target.cpp" >&2
  exit 2
fi
for tool in clang clang++; do
  command -v $tool >/dev/null || { echo "fuzz: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
done

build=build/fuzz
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DREPETORA_LIBFUZZER=ON -DREPETORA_BENCH=OFF >/dev/null
cmake --build "$build" --target "$target" -j2

bash scripts/make-fixtures.sh "$build/fixtures" >/dev/null
corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$corpus" "$artifacts"
# Seeds: the fixtures (small ones; libFuzzer cuts inputs to -max_len anyway).
find "$build/fixtures" -type f -size -1024k -exec cp -n {} "$corpus/" \; 2>/dev/null || true

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log="$build/$target.log"
start=$(date +%s)
set +e
"$build/bin/$target" -max_total_time="$seconds" -max_len=24576 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$@" "$corpus" 2>&1 | tee "$log" | grep -E "^#[0-9]+.*(pulse|DONE)|ERROR|SUMMARY|Done"
status=${PIPESTATUS[0]}
set -e
end=$(date +%s)
execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
echo "fuzz: $target ran $((end - start)) s, ${execs:-unknown} executions, exit status $status (log: $log)"
exit "$status"
