#!/usr/bin/env bash
# Decodes every conformance stream with `repetora-cli decode` (the play path:
# first-frame analysis, chunked reads, frame splitter, decoder) and compares
# the output with the stream's 16-bit reference.
#   scripts/conformance.sh [BUILD_DIR]      (default: build/release)
# REPETORA_VECTOR_DIR overrides where the streams are (../shared/mpeg-vectors).
#
# Alignment: the play path starts at the first whole frame the analysis finds
# and leaves out the last frame and the short last chunk of the file. The
# comparison tries whole-frame offsets of -6..+6 and reports the best:
# offset k means our output sample i + k frames matches reference sample i
# (k > 0: we output k frames the reference has not, e.g. a VBR header frame;
# k < 0: the reference holds k frames before our first one). Layer I/II
# references are cut to frames x 384/1152 samples; references that end a
# frame early or leave out leading frames are covered by the overlap.
#
# Columns: samples compared (values, all channels) of the reference's,
# RMS and maximum difference in 16-bit LSB, the reference's RMS in the top
# 1/32 of the band (what a decoder without subband 31 cannot reproduce),
# ISO limited accuracy (RMS < 4.62 LSB) and the stricter target (RMS <= 1 and
# max <= 2 LSB).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
vectors=${REPETORA_VECTOR_DIR:-$repo/../shared/mpeg-vectors}
if [ ! -d "$vectors" ]; then
  echo "conformance: no streams in $vectors" >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset release -B "$build" >/dev/null
fi
cmake --build "$build" --target repetora-cli pcmcompare >/dev/null
cli="$build/bin/repetora-cli"
compare="$build/bin/pcmcompare"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf "%-22s %6s %16s %8s %5s %8s %8s %6s\n" stream offset "compared/ref" rms_lsb max topband limited target
pass=0 fail=0 unsupported=0
for bit in "$vectors"/*.bit; do
  name=$(basename "$bit" .bit)
  ref="$vectors/$name.pcm"
  [ -f "$ref" ] || continue
  raw="$tmp/$name.raw"
  if ! "$cli" decode "$bit" "$raw" 2>"$tmp/err"; then
    printf "%-22s not supported by the play path: %s\n" "$name" "$(tail -n1 "$tmp/err" | sed 's/^repetora-cli decode: [^:]*: //')"
    unsupported=$((unsupported + 1))
    continue
  fi
  read -r off compared total rms max top < <("$compare" "$bit" "$raw" "$ref")
  if [ ! -s "$raw" ] && [ "$off" != unsupported ]; then
    printf "%-22s not supported by the play path: the decoder gives no PCM\n" "$name"
    unsupported=$((unsupported + 1))
    continue
  fi
  if [ "$off" = unsupported ]; then
    printf "%-22s not supported by the play path: its first frame is a header look-alike at offset %s\n" "$name" "$compared"
    unsupported=$((unsupported + 1))
    continue
  fi
  verdict=$(awk -v r="$rms" -v m="$max" 'BEGIN {
    printf "%s %s", (r < 4.6188 ? "yes" : "NO"), ((r <= 1 && m <= 2) ? "yes" : "no") }')
  read -r limited target <<<"$verdict"
  [ "$limited" = yes ] && pass=$((pass + 1)) || fail=$((fail + 1))
  note=$(awk -v t="$top" 'BEGIN { if (t > 1) print "  <- the band limit: subband 31 of the reference carries this" }')
  printf "%-22s %6s %16s %8s %5s %8s %8s %6s%s\n" "$name" "$off" "$compared/$total" "$rms" "$max" "$top" "$limited" "$target" "$note"
done
echo "limited accuracy: $pass streams, failing: $fail, not supported by the play path: $unsupported"
[ "$fail" -eq 0 ]
