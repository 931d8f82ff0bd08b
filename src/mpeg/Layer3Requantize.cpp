/*
 * Turns the decoded sign(x)|x|^(4/3) lines into 16-bit sample units by multiplying each
 * scale-factor band by a power-of-two gain. The gain index combines global_gain, the scalefactor,
 * the pretab entry when preflag is set, and each short window's subblock gain. Long bands are
 * walked first, then short bands window by window, stopping at nonzero; everything after that is
 * cleared.
 */
#include "mpeg/Layer3Requantize.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

struct RequantTables {
  float gain[128];  // 32768 * 2^(-n/4)
  RequantTables() {
    for (int n = 0; n < 128; ++n) gain[n] = static_cast<float>(32768.0 * std::pow(2.0, -n / 4.0));
  }
};

const RequantTables kTables;

inline void scaleBand(float* xr, int from, int to, int n) {
  // A gain index outside the table silences the band.
  const float g = (n < 0 || n > 127) ? 0.0f : kTables.gain[n];
  for (int i = from; i < to; ++i) xr[i] *= g;
}

}  // namespace

int Layer3MixedLongBands(int rateRow) { return rateRow < 3 ? 8 : 6; }

int Layer3Requantize(int nonzero, const Layer3GranuleChannel& gc, const Layer3ScaleFactors& sf,
                     int rateRow, float* xr) {
  const std::int16_t* sfbLong = tables::kSfbLong[rateRow];
  const std::int16_t* sfbShort = tables::kSfbShort[rateRow];
  const int shift = 1 + gc.scalefac_scale;  // 2 * multiplier
  // The exponent is n = 2 * shift * (sf + pre) + 210 - global_gain. For example, global_gain 200,
  // sf 1 and scalefac_scale 0 give n = 2 + 10 = 12, so the gain is 32768 * 2^-3 = 4096.
  const int base = 210 - gc.global_gain;
  int line = 0;
  if (gc.block_type != 2 || gc.mixed_block_flag) {
    const int longBands = gc.block_type == 2 ? Layer3MixedLongBands(rateRow) : 22;
    for (int sfb = 0; sfb < longBands && line < nonzero; ++sfb) {
      int end = sfbLong[sfb + 1];
      if (end > nonzero) end = nonzero;
      int pre = gc.preflag ? tables::kPretab[sfb] : 0;
      int n = 2 * shift * (sf.l[sfb] + pre) + base;
      scaleBand(xr, line, end, n);
      line = end;
    }
    // A mixed block's short part always starts at the switch line, even when the long loop stopped
    // early at nonzero.
    if (gc.block_type == 2) line = sfbLong[longBands];
  }
  if (gc.block_type == 2) {
    for (int sfb = gc.mixed_block_flag ? 3 : 0; sfb < 13 && line < nonzero; ++sfb) {
      const int width = sfbShort[sfb + 1] - sfbShort[sfb];
      for (int w = 0; w < 3; ++w) {
        int end = line + width;
        if (end > nonzero) end = nonzero;
        // Each subblock_gain step adds 8 to n, which scales the window by 2^-2.
        int n = 2 * shift * sf.s[sfb][w] + 8 * gc.subblock_gain[w] + base;
        if (line < end) scaleBand(xr, line, end, n);
        line += width;
      }
    }
  }
  // Short windows advance line by a full width, so line can pass nonzero and is clamped back here.
  if (line > nonzero) line = nonzero;
  if (line < 576) std::memset(xr + line, 0, sizeof(float) * static_cast<std::size_t>(576 - line));
  return line;
}

}  // namespace repetora::mpeg
