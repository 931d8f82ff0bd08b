#pragma once

#include "mpeg/Layer3ScaleFactors.h"
#include "mpeg/Layer3SideInfo.h"

namespace repetora::mpeg {

// Requantises ix[0..nonzero) into xr[0..576) in 16-bit sample units (lines
// from nonzero on are zero). Short blocks stay in transmission order.
// Returns the count of lines that may be nonzero.
int Layer3Requantize(const int* ix, int nonzero, const Layer3GranuleChannel& gc, const Layer3ScaleFactors& sf,
                     int rateRow, float* xr);

// Long/short switch line of mixed blocks and the long bands below it.
int Layer3MixedLongBands(int rateRow);

}  // namespace repetora::mpeg
