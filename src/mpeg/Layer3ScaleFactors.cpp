/*
 * Reads one granule and channel's scale factors from main data; br must sit at the start of that
 * granule's part 2. MPEG-1 reads fixed slen1/slen2 widths by band, and in granule 1 it can keep
 * whole band groups from granule 0. MPEG-2/2.5 decodes scalefac_compress into up to four widths
 * and a table of per-part counts. It reads the values into a flat list, then spreads them over
 * long and short bands. Both paths also fill the max values that intensity stereo treats as
 * illegal positions.
 */
#include "mpeg/Layer3ScaleFactors.h"

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

void ReadLayer3ScaleFactorsMpeg1(BitReader& br, const Layer3GranuleChannel& gc, const int* scfsi, int granule,
                                 Layer3ScaleFactors& sf) {
  const int slen1 = tables::kSlen[gc.scalefac_compress & 15][0];
  const int slen2 = tables::kSlen[gc.scalefac_compress & 15][1];
  // In MPEG-1 every band's illegal position is the fixed value 7.
  for (auto& m : sf.maxL) m = 7;
  for (auto& m : sf.maxS) m = 7;
  if (gc.block_type == 2) {
    int sfb = 0;
    if (gc.mixed_block_flag) {
      for (; sfb < 8; ++sfb) sf.l[sfb] = static_cast<std::uint8_t>(br.read(slen1));
      // Mixed blocks read 8 long bands, then short bands from 3 upward.
      sfb = 3;
    }
    for (; sfb < 6; ++sfb) {
      for (int w = 0; w < 3; ++w) sf.s[sfb][w] = static_cast<std::uint8_t>(br.read(slen1));
    }
    for (; sfb < 12; ++sfb) {
      for (int w = 0; w < 3; ++w) sf.s[sfb][w] = static_cast<std::uint8_t>(br.read(slen2));
    }
    // Band 12 carries no transmitted factor.
    for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
    return;
  }
  static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int g = 0; g < 4; ++g) {
    // scfsi groups are bands 0-5, 6-10, 11-15 and 16-20. A skipped group keeps whatever sf already
    // holds, so the same sf must have been filled for granule 0.
    if (granule == 1 && scfsi[g]) continue;  // kept from granule 0
    const int bits = g < 2 ? slen1 : slen2;
    for (int sfb = kGroupStart[g]; sfb < kGroupStart[g + 1]; ++sfb) {
      sf.l[sfb] = static_cast<std::uint8_t>(br.read(bits));
    }
  }
  sf.l[21] = 0;
  sf.l[22] = 0;
}

void ReadLayer3ScaleFactorsLsf(BitReader& br, Layer3GranuleChannel& gc, bool intensityRight,
                               Layer3ScaleFactors& sf) {
  int slen[4] = {0, 0, 0, 0};
  int table = 0;
  int sfc = gc.scalefac_compress;
  if (intensityRight) {
    // The low bit of scalefac_compress is the intensity scale, which Layer3Stereo reads
    // separately. Example: sfc 200 gives isc 100, so slen = 2, 4, 4 (100 / 36, 28 / 6, 28 % 6).
    int isc = sfc >> 1;
    gc.preflag = 0;
    if (isc < 180) {
      slen[0] = isc / 36;
      slen[1] = (isc % 36) / 6;
      slen[2] = (isc % 36) % 6;
      table = 3;
    } else if (isc < 244) {
      isc -= 180;
      slen[0] = (isc % 64) >> 4;
      slen[1] = (isc % 16) >> 2;
      slen[2] = isc % 4;
      table = 4;
    } else {
      isc -= 244;
      slen[0] = isc / 3;
      slen[1] = isc % 3;
      table = 5;
    }
  } else if (sfc < 400) {
    // Example: sfc 250 gives 250 >> 4 = 15, so slen0 = 3 and slen1 = 0; (250 & 15) >> 2 = 2 and
    // 250 & 3 = 2.
    slen[0] = (sfc >> 4) / 5;
    slen[1] = (sfc >> 4) % 5;
    slen[2] = (sfc & 15) >> 2;
    slen[3] = sfc & 3;
    gc.preflag = 0;
    table = 0;
  } else if (sfc < 500) {
    sfc -= 400;
    slen[0] = (sfc >> 2) / 5;
    slen[1] = (sfc >> 2) % 5;
    slen[2] = sfc & 3;
    gc.preflag = 0;
    table = 1;
  } else {
    sfc -= 500;
    slen[0] = sfc / 3;
    slen[1] = sfc % 3;
    // Only the range from 500 upward turns preflag on.
    gc.preflag = 1;
    table = 2;
  }
  // kind is the column of kLsfNrOfSfb: 0 for long, 1 for short, 2 for mixed.
  const int kind = gc.block_type == 2 ? (gc.mixed_block_flag ? 2 : 1) : 0;
  const std::uint8_t* counts = tables::kLsfNrOfSfb[table][kind];

  // The values in transmission order, with the max value of each.
  std::uint8_t values[40];
  std::uint8_t maxima[40];
  int n = 0;
  for (int part = 0; part < 4; ++part) {
    const int bits = slen[part];
    for (int i = 0; i < counts[part] && n < 40; ++i, ++n) {
      values[n] = static_cast<std::uint8_t>(br.read(bits));
      // A width of 0 gives a max of 0, so the zero value read is also the illegal position.
      maxima[n] = static_cast<std::uint8_t>((1 << bits) - 1);
    }
  }
  for (int i = n; i < 40; ++i) {
    values[i] = 0;
    maxima[i] = 0;
  }

  int k = 0;
  if (kind == 0) {
    for (int sfb = 0; sfb < 21; ++sfb, ++k) {
      sf.l[sfb] = values[k];
      sf.maxL[sfb] = maxima[k];
    }
    sf.l[21] = sf.l[22] = 0;
    // Bands 21 and 22 borrow band 20's max for the intensity check.
    sf.maxL[21] = sf.maxL[22] = sf.maxL[20];
    return;
  }
  int sfb = 0;
  if (kind == 2) {
    for (; sfb < 6; ++sfb, ++k) {
      sf.l[sfb] = values[k];
      sf.maxL[sfb] = maxima[k];
    }
    sfb = 3;
  }
  for (; sfb < 12; ++sfb) {
    // Indices are clamped to 39. A band's max is taken from the last value read for it, the third
    // window.
    for (int w = 0; w < 3; ++w, ++k) sf.s[sfb][w] = values[k < 40 ? k : 39];
    sf.maxS[sfb] = maxima[k - 1 < 40 ? k - 1 : 39];
  }
  for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
  sf.maxS[12] = sf.maxS[11];
}

}  // namespace repetora::mpeg
