#pragma once

namespace repetora::mpeg {

// Alias reduction across the subband borders 1..borders of 18-line subbands.
void Layer3Antialias(float* xr, int borders);

// Inverse MDCT of one subband: 18 lines in, 18 output values out (first half
// of the windowed transform plus the overlap), the second half stored as the
// new overlap. blockType 0 long, 1 start, 2 short (lines in window-interleaved
// order, 3j + w), 3 stop.
void Layer3ImdctSubband(const float* lines, int blockType, float* overlap, float* out);

// Layer3ImdctSubband for the eight subbands whose lines start at lines (18
// each), all with the same long-type window (blockType 0, 1 or 3); subbands
// from count on transform zeros. overlap and out hold one row of 32 subbands
// per sample (row stride 32, pointing at the group's first subband, which is
// even); out gets the odd samples of odd subbands negated.
void Layer3ImdctLongGroup(const float* lines, int count, int blockType, float* overlap, float* out);

// 36-point inverse MDCT without the window (exposed for tests).
void Imdct36(const float* in, float* out);
// 12-point inverse MDCT without the window.
void Imdct12(const float* in, float* out);

}  // namespace repetora::mpeg
