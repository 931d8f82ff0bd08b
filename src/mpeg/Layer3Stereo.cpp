/*
 * Applies joint stereo to the two requantised spectra, and only for mode 1 frames with two
 * channels. Mid/side alone rotates every line up to the larger nonzero count. With intensity on,
 * the right channel's last nonzero band is found, separately for each short window. Bands above it
 * copy the left signal into both channels, scaled by the position's factors. Illegal positions and
 * bands below fall back to mid/side when it is on. The nonzero counts are then recomputed from the
 * trailing zeros of both channels.
 */
#include "mpeg/Layer3Stereo.h"

#include <algorithm>
#include <cmath>

#include "mpeg/Layer3Requantize.h"
#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

struct StereoTables {
  // MPEG-1 factors: r = tan(p pi / 12), left = r / (1 + r), right = 1 / (1 + r). p = 0 gives 0 and
  // 1; p = 3 gives 0.5 each. p = 6 would need tan(pi/2), so it is set directly.
  float mpeg1[7][2];      // left, right factors for is_pos 0..6
  float lsf[2][32][2];    // by intensity scale and is_pos
  StereoTables() {
    for (int p = 0; p < 7; ++p) {
      if (p == 6) {
        mpeg1[p][0] = 1.0f;
        mpeg1[p][1] = 0.0f;
        continue;
      }
      double r = std::tan(p * M_PI / 12.0);
      mpeg1[p][0] = static_cast<float>(r / (1.0 + r));
      mpeg1[p][1] = static_cast<float>(1.0 / (1.0 + r));
    }
    for (int s = 0; s < 2; ++s) {
      // Scale 0 uses 2^-1/4 and scale 1 uses 2^-1/2. Odd positions attenuate the left channel, and
      // even nonzero positions attenuate the right. For example, p = 3 with scale 1 gives left
      // (1/√2)^2 = 0.5 and right 1.
      double io = s ? 1.0 / std::sqrt(2.0) : 1.0 / std::sqrt(std::sqrt(2.0));
      for (int p = 0; p < 32; ++p) {
        double l = 1.0;
        double r = 1.0;
        if (p & 1) {
          l = std::pow(io, (p + 1) / 2);
        } else if (p) {
          r = std::pow(io, p / 2);
        }
        lsf[s][p][0] = static_cast<float>(l);
        lsf[s][p][1] = static_cast<float>(r);
      }
    }
  }
};

const StereoTables kTables;

inline const StereoTables& stereoTables() { return kTables; }

constexpr float kInvSqrt2 = 0.70710678118654752f;

inline void midSide(float* l, float* r, int from, int to) {
  for (int i = from; i < to; ++i) {
    float m = l[i];
    float s = r[i];
    l[i] = (m + s) * kInvSqrt2;
    r[i] = (m - s) * kInvSqrt2;
  }
}

inline bool anyNonzero(const float* x, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (x[i] != 0.0f) return true;
  }
  return false;
}

struct BandStereo {
  bool ms;
  bool lsf;
  int intensityScale;
  const StereoTables* t;

  // One band: intensity when pos is legal, else mid/side or nothing.
  void apply(float* l, float* r, int from, int to, bool intensityRegion, int pos, int maxPos) const {
    if (intensityRegion) {
      bool legal = lsf ? pos != maxPos : pos < 7;
      if (legal) {
        const float* k = lsf ? t->lsf[intensityScale][pos & 31] : t->mpeg1[pos];
        for (int i = from; i < to; ++i) {
          float v = l[i];
          l[i] = v * k[0];
          r[i] = v * k[1];
        }
        return;
      }
    }
    if (ms) midSide(l, r, from, to);
  }
};

}  // namespace

void Layer3Stereo(float (*xr)[576], int* nonzero, const MpegFrameHeader& h, const Layer3GranuleChannel& gcRight,
                  const Layer3ScaleFactors& sf) {
  if (h.mode != 1 || h.channels != 2) return;
  const bool ms = (h.modeExtension & 2) != 0;
  const bool is = (h.modeExtension & 1) != 0;
  if (!ms && !is) return;
  float* l = xr[0];
  float* r = xr[1];
  if (!is) {
    // Lines past each channel's own count are already zero, so rotating up to the larger count is
    // exact.
    int n = std::max(nonzero[0], nonzero[1]);
    midSide(l, r, 0, n);
    nonzero[0] = nonzero[1] = n;
    return;
  }
  const int row = h.rateRow();
  const std::int16_t* sfbLong = tables::kSfbLong[row];
  const std::int16_t* sfbShort = tables::kSfbShort[row];
  // The intensity scale is the low bit of the right channel's scalefac_compress.
  BandStereo band{ms, h.lsf(), gcRight.scalefac_compress & 1, &stereoTables()};
  const int nzRight = nonzero[1];

  if (gcRight.block_type == 2) {
    const int firstShort = gcRight.mixed_block_flag ? 3 : 0;
    int isStart[3];
    bool shortNonzero = false;
    // For each window, the scan runs from band 12 down to the highest band holding a nonzero right
    // line; intensity starts one band above it. If no such band exists, intensity covers every
    // short band from firstShort.
    for (int w = 0; w < 3; ++w) {
      isStart[w] = firstShort;
      for (int sfb = 12; sfb >= firstShort; --sfb) {
        const int width = sfbShort[sfb + 1] - sfbShort[sfb];
        // Short lines are in transmission order: window w of band sfb starts w * width after 3 *
        // sfbShort[sfb].
        const int from = 3 * sfbShort[sfb] + w * width;
        if (from < nzRight && anyNonzero(r, from, std::min(from + width, nzRight))) {
          isStart[w] = sfb + 1;
          shortNonzero = true;
          break;
        }
      }
    }
    if (gcRight.mixed_block_flag) {
      const int longBands = Layer3MixedLongBands(row);
      int longStart = 0;
      // Any nonzero short line on the right puts every long band of the mixed block below the
      // intensity region.
      if (shortNonzero) {
        longStart = longBands;
      } else {
        for (int sfb = longBands - 1; sfb >= 0; --sfb) {
          if (anyNonzero(r, sfbLong[sfb], std::min<int>(sfbLong[sfb + 1], nzRight))) {
            longStart = sfb + 1;
            break;
          }
        }
      }
      for (int sfb = 0; sfb < longBands; ++sfb) {
        band.apply(l, r, sfbLong[sfb], sfbLong[sfb + 1], sfb >= longStart, sf.l[sfb], sf.maxL[sfb]);
      }
    }
    for (int sfb = firstShort; sfb < 13; ++sfb) {
      const int width = sfbShort[sfb + 1] - sfbShort[sfb];
      // Band 12 has no factor of its own and uses band 11's; long band 21 likewise uses band 20's.
      const int src = std::min(sfb, 11);
      for (int w = 0; w < 3; ++w) {
        const int from = 3 * sfbShort[sfb] + w * width;
        band.apply(l, r, from, from + width, sfb >= isStart[w], sf.s[src][w], sf.maxS[src]);
      }
    }
  } else {
    // lastRight is -1 when the right channel is all zero, so isStart stays 0 and every long band
    // is an intensity band.
    int lastRight = nzRight - 1;
    while (lastRight >= 0 && r[lastRight] == 0.0f) --lastRight;
    int isStart = 0;
    while (isStart < 22 && sfbLong[isStart] <= lastRight) ++isStart;
    for (int sfb = 0; sfb < 22; ++sfb) {
      const int src = std::min(sfb, 20);
      band.apply(l, r, sfbLong[sfb], sfbLong[sfb + 1], sfb >= isStart, sf.l[src], sf.maxL[src]);
    }
  }
  nonzero[0] = nonzero[1] = 576;
  // Intensity can fill left lines into the right channel, so the count is found again by trimming
  // lines where both channels are zero.
  int n = 576;
  while (n > 0 && l[n - 1] == 0.0f && r[n - 1] == 0.0f) --n;
  nonzero[0] = nonzero[1] = n;
}

}  // namespace repetora::mpeg
