#pragma once
#include <cstdint>

namespace repetora::mpeg {

// A possible frame start: 0xFF, then a byte with its top three bits set.
// A second byte of 0xFF is the header of an MPEG-1 Layer I frame without CRC;
// it counts only with a usable bit-rate index (1..14) and sampling-frequency
// index (0..2), so that runs of 0xFF padding and look-alikes inside audio
// data never pose as frames. Reads three bytes at p.
inline bool IsFrameSyncCandidate(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  if (p[1] != 0xFF) return true;
  const int bitRateIndex = p[2] >> 4;
  const int sampleRateIndex = (p[2] >> 2) & 3;
  return bitRateIndex != 0 && bitRateIndex != 15 && sampleRateIndex != 3;
}

}  // namespace repetora::mpeg
