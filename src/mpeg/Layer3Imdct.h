#pragma once

namespace repetora::mpeg {

// Alias reduction across the subband borders 1..borders of 18-line subbands.
void Layer3Antialias(float* xr, int borders);

// Inverse MDCT of one subband: 18 lines in, 18 output values out (first half
// of the windowed transform plus the overlap), the second half stored as the
// new overlap. blockType 0 long, 1 start, 2 short (lines in window-interleaved
// order, 3j + w), 3 stop.
void Layer3ImdctSubband(const float* lines, int blockType, float* overlap, float* out);

// 36-point inverse MDCT without the window (exposed for tests).
void Imdct36(const float* in, float* out);
// 12-point inverse MDCT without the window.
void Imdct12(const float* in, float* out);

}  // namespace repetora::mpeg
