#pragma once
#include <cstdint>

namespace repetora::mpeg {

// One MPEG audio frame header decoded field by field.
struct MpegFrameHeader {
  int versionIndex = 0;    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layer = 0;           // 1..3
  bool hasCrc = false;     // protection bit 0: a 16-bit CRC follows the header
  int bitRateIndex = 0;
  int sampleRateIndex = 0;
  int padding = 0;
  int privateBit = 0;
  int mode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;
  int channels = 0;
  int sampleRate = 0;      // Hz
  int bitRateKbps = 0;
  // Row of the per-rate tables: versionIndex * 3 + sampleRateIndex.
  int rateRow() const { return versionIndex * 3 + sampleRateIndex; }
  bool lsf() const { return versionIndex != 0; }
  // 0..2 for Layers I..III, as the file record stores it.
  int layerIndex() const { return layer - 1; }
};

// Decodes every field of a big-endian header word. False only for a missing
// sync or the reserved version and layer codes; bit-rate index 0 or 15 and
// sampling index 3 decode to a rate of 0.
bool DecodeMpegFrameHeader(std::uint32_t word, MpegFrameHeader& out);

// As DecodeMpegFrameHeader, and also false unless the bit-rate index is
// 1..14 and the sampling-frequency index 0..2: a header a decoder can use.
bool ParseMpegFrameHeader(std::uint32_t word, MpegFrameHeader& out);

// Layer II bit-rate and mode combinations that the standard forbids.
bool Layer2ModeAllowed(const MpegFrameHeader& h);

// Side-information bytes of a Layer III frame.
inline int Layer3SideInfoBytes(const MpegFrameHeader& h) {
  if (h.versionIndex == 0) return h.channels == 1 ? 17 : 32;
  return h.channels == 1 ? 9 : 17;
}

}  // namespace repetora::mpeg
