#pragma once
#include <cstdint>

#include "mpeg/BitReader.h"
#include "mpeg/Layer3SideInfo.h"
#include "mpeg/MpegFrameHeader.h"

namespace repetora::mpeg {

// Scale factors of one granule and channel. The max values mark each band's
// illegal intensity position (7 in MPEG-1, 2^slen - 1 in MPEG-2/2.5).
struct Layer3ScaleFactors {
  std::uint8_t l[23] = {};
  std::uint8_t s[13][3] = {};
  std::uint8_t maxL[23] = {};
  std::uint8_t maxS[13] = {};
};

// MPEG-1: slen1/slen2 from scalefac_compress; in granule 1 the bands that
// scfsi marks are kept from granule 0 (prev).
void ReadLayer3ScaleFactorsMpeg1(BitReader& br, const Layer3GranuleChannel& gc, const int* scfsi, int granule,
                                 Layer3ScaleFactors& sf);

// MPEG-2/2.5: scalefac_compress split into slen values and band-group counts.
// intensityRight: the right channel of a frame with intensity stereo on. May
// set gc.preflag.
void ReadLayer3ScaleFactorsLsf(BitReader& br, Layer3GranuleChannel& gc, bool intensityRight,
                               Layer3ScaleFactors& sf);

}  // namespace repetora::mpeg
