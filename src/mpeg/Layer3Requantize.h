#pragma once

#include "mpeg/Layer3ScaleFactors.h"
#include "mpeg/Layer3SideInfo.h"

namespace repetora::mpeg {

// Scales xr[0..nonzero) (sign(x) |x|^(4/3) per line) by the band gains into
// 16-bit sample units, in place; lines from nonzero on become zero. Short
// blocks stay in transmission order. Returns the count of lines that may be
// nonzero.
int Layer3Requantize(int nonzero, const Layer3GranuleChannel& gc, const Layer3ScaleFactors& sf,
                     int rateRow, float* xr);

// Long/short switch line of mixed blocks and the long bands below it.
int Layer3MixedLongBands(int rateRow);

}  // namespace repetora::mpeg
