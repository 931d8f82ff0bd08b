#pragma once
#include <cstddef>

#include "mpeg/BitReader.h"
#include "mpeg/Layer3SideInfo.h"

namespace repetora::mpeg {

// Decodes the big-values and count1 regions of one granule and channel,
// reading no further than endBit (a position of br), into xr[0..575] as
// sign(x) |x|^(4/3), ready for the band gains. Lines past what was decoded are
// zero. Returns the count of lines that may be nonzero.
int DecodeLayer3Huffman(BitReader& br, std::size_t endBit, const Layer3GranuleChannel& gc, float* xr);

}  // namespace repetora::mpeg
