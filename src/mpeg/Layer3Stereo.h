#pragma once

#include "mpeg/Layer3ScaleFactors.h"
#include "mpeg/Layer3SideInfo.h"
#include "mpeg/MpegFrameHeader.h"

namespace repetora::mpeg {

// Mid/side and intensity stereo of a joint-stereo granule, in place on the two
// requantised spectra (short blocks in transmission order). nonzero holds each
// channel's count of possibly nonzero lines and is updated.
void Layer3Stereo(float (*xr)[576], int* nonzero, const MpegFrameHeader& h, const Layer3GranuleChannel& gcRight,
                  const Layer3ScaleFactors& sfRight);

}  // namespace repetora::mpeg
