#pragma once
#include <cstddef>
#include <cstdint>

#include "mpeg/Layer3ScaleFactors.h"
#include "mpeg/Layer3SideInfo.h"
#include "mpeg/MpegFrameHeader.h"
#include "mpeg/PcmOutput.h"
#include "mpeg/Synthesis.h"

namespace repetora::mpeg {

struct Layer3Options {
  int bandLimitLines = 576;  // lines at or above are zeroed
  bool monoMix = false;      // stereo down-mixed to one channel
};

// The Layer III granule pipeline and the state it carries between frames
// (scale factors for scfsi, overlap, synthesis). Allocates nothing.
class Layer3Decoder {
 public:
  Layer3Decoder() { reset(); }
  void reset();

  // Decodes one frame's granules. mainData points at the first byte of the
  // frame's granule data and holds bytes bytes. conceal: no main data, the
  // spectra are zero so every subband emits its overlap and then silence.
  void decodeFrame(const MpegFrameHeader& h, Layer3SideInfo& si, const std::uint8_t* mainData, std::size_t bytes,
                   bool conceal, const Layer3Options& options, const PcmOutput& out);

 private:
  void granuleChannelToSubbands(const Layer3GranuleChannel& gc, int rateRow, int ch, int nonzero);

  Layer3ScaleFactors sf_[2];
  alignas(32) float xr_[2][576];
  alignas(32) float reorder_[576];
  alignas(32) float subbands_[18][32];
  alignas(32) float pcm_[2][576];
  alignas(32) float overlap_[2][18][32];  // [sample][subband]
  Synthesis synthesis_[2];
};

}  // namespace repetora::mpeg
