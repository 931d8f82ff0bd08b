#pragma once
#include <cstddef>
#include <cstdint>

#include "mpeg/MpegFrameHeader.h"
#include "mpeg/PcmOutput.h"
#include "mpeg/Synthesis.h"

namespace repetora::mpeg {

// Layer I and Layer II frames of MPEG-1: allocation, scale factors,
// requantised subband samples, then the synthesis filterbank.
class Layer12Decoder {
 public:
  Layer12Decoder() { reset(); }
  void reset();

  // frame holds bytes bytes from the header on. Subbands at or above
  // subbandLimit are not decoded. False when the frame cannot be decoded
  // (a Layer II bit-rate and mode combination without an allocation table).
  bool decodeFrame(const MpegFrameHeader& h, const std::uint8_t* frame, std::size_t bytes, int subbandLimit,
                   const PcmOutput& out);

  // The Layer II allocation table for a header, or -1.
  static int layer2Table(const MpegFrameHeader& h);

 private:
  void synthesize(int channels, int slots, int firstSlot, const PcmOutput& out);

  Synthesis synthesis_[2];
  alignas(32) float samples_[2][36][32];
  alignas(32) float pcm_[32 * 36];
};

}  // namespace repetora::mpeg
