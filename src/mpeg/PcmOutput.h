#pragma once
#include <cstdint>

#include "mpeg/Synthesis.h"

namespace repetora::mpeg {

// Where and how a decoder writes one frame of samples: interleaved channels,
// 16-bit signed or 8-bit unsigned, every 2^downShift-th sample.
struct PcmOutput {
  std::uint8_t* bytes = nullptr;
  int channels = 1;
  bool eightBit = false;
  int downShift = 0;
  float clipLow = -32768.0f;  // -32768 or -32767

  // Writes count full-rate samples of channel ch that start at full-rate
  // sample index first of the frame.
  void write(const float* samples, int count, int ch, int first) const {
    const int step = 1 << downShift;
    const int outFirst = first >> downShift;
    if (!eightBit && downShift == 0) {
      auto* dst = reinterpret_cast<std::int16_t*>(bytes) + outFirst * channels + ch;
      ConvertToPcm16(samples, count, dst, channels, clipLow);
      return;
    }
    int k = 0;
    for (int i = 0; i < count; i += step, ++k) {
      float v = samples[i];
      v = v < clipLow ? clipLow : v;
      v = v > 32767.0f ? 32767.0f : v;
      int s = static_cast<int>(v);
      const int index = (outFirst + k) * channels + ch;
      if (eightBit) {
        bytes[index] = static_cast<std::uint8_t>((s >> 8) + 128);
      } else {
        reinterpret_cast<std::int16_t*>(bytes)[index] = static_cast<std::int16_t>(s);
      }
    }
  }
};

}  // namespace repetora::mpeg
