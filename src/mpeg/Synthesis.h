#pragma once
#include <cstdint>

namespace repetora::mpeg {

// Polyphase synthesis filterbank of one channel: 32 subband samples in, 32
// PCM samples out per time slot, in the same units as the input.
class Synthesis {
 public:
  Synthesis() { reset(); }
  void reset();
  // One time slot.
  void slot(const float* subbands, float* out);
  // count time slots in a row, 32 PCM samples each into out.
  void slots(const float (*subbands)[32], int count, float* out);

 private:
  // The two halves of each matrixed 64-value vector, newest at index head_.
  alignas(32) float first_[16][32];
  alignas(32) float second_[16][32];
  int head_ = 0;
};

// Float samples to 16-bit: clamp to low..32767, then truncate toward zero.
void ConvertToPcm16(const float* in, int count, std::int16_t* out, int stride, float low);
// The same for two channels, interleaved left, right into out.
void ConvertToPcm16Stereo(const float* left, const float* right, int count, std::int16_t* out, float low);

}  // namespace repetora::mpeg
