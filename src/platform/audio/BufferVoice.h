#pragma once
#include <soxr.h>

#include <cstddef>
#include <memory>

#include "platform/audio/SoundBufferState.h"

namespace repetora::platform {

// The mixer's side of one secondary buffer: pulls frames from the play
// cursor at the buffer's frequency, converts them to the output rate and adds
// them, with pan and volume, into the output block. Only the thread that
// renders the device (audio callback or virtual clock) calls render(); all
// memory is allocated by the constructor.
class BufferVoice {
 public:
  // Largest block render() accepts, in output frames.
  static constexpr size_t kMaxBlockFrames = 512;

  explicit BufferVoice(std::shared_ptr<SoundBufferState> state);
  ~BufferVoice();
  BufferVoice(const BufferVoice&) = delete;
  BufferVoice& operator=(const BufferVoice&) = delete;

  bool valid() const { return resampler_ != nullptr; }
  const std::shared_ptr<SoundBufferState>& state() const { return state_; }

  // Adds `frames` (<= kMaxBlockFrames) output frames into `out`
  // (interleaved, outChannels 1 or 2) at outRate. False when the buffer is
  // not playing and added nothing.
  bool render(float* out, size_t frames, int outChannels, double outRate);

 private:
  static size_t supplyInput(void* self, soxr_in_t* data, size_t requested);
  void pull(float* dst, size_t frames);
  void primeWithSilence(double ratio, size_t outFrames);
  void addToOutput(float* out, const float* in, size_t frames, int outChannels, float left,
                   float right, float gain) const;

  std::shared_ptr<SoundBufferState> state_;
  int channels_;
  soxr_t resampler_ = nullptr;
  std::unique_ptr<float[]> input_;     // what the resampler is fed
  std::unique_ptr<float[]> converted_; // resampler output or direct frames
  bool feedSilence_ = false;
  bool resampling_ = false;  // the resampler holds signal from earlier blocks
  double lastRatio_ = 0.0;
};

}  // namespace repetora::platform
