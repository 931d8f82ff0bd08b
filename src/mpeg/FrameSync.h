#pragma once
#include <cstdint>

namespace repetora::mpeg {

// A possible frame start: 0xFF, then a byte with its top three bits set.
// A second byte of 0xFF is the header of an MPEG-1 Layer I frame without CRC;
// it counts only when the bit-rate index is not the invalid 15, so that runs
// of 0xFF padding never pose as frames. Reads three bytes at p.
inline bool IsFrameSyncCandidate(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  return p[1] != 0xFF || (p[2] >> 4) != 0x0F;
}

}  // namespace repetora::mpeg
