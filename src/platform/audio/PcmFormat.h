#pragma once
#include <cstdint>

namespace repetora::platform {

// The classic PCM wave format record: tag 1, channels, rate, bytes per
// second, block align and bits per sample.
struct PcmFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t samplesPerSec = 44100;
  uint32_t avgBytesPerSec = 176400;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;

  // A consistent record for the given channels, rate and bits.
  static PcmFormat make(int channels, uint32_t rate, int bits);
  // Tag 1, 1 or 2 channels, 8 or 16 bits, a rate of 100..200000 Hz and the
  // derived fields matching.
  bool isValid() const;

  bool operator==(const PcmFormat&) const = default;
};

}  // namespace repetora::platform
