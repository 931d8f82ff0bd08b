#include "platform/audio/BufferVoice.h"

#include <algorithm>

#include "platform/audio/SoundResult.h"

namespace repetora::platform {
namespace {

// Input frames the resampler may ask for at once: small, so that the play
// cursor runs only a little ahead of what is heard.
constexpr size_t kMaxInputFrames = 256;
// The resampler is built for this io ratio; it also handles larger ones.
constexpr double kMaxIoRatio = 32.0;
// Output frames run through the resampler on silence when it comes back into
// use, to push out whatever it held from an earlier stretch.
constexpr size_t kFlushFrames = 1024;

}  // namespace

BufferVoice::BufferVoice(std::shared_ptr<SoundBufferState> state)
    : state_(std::move(state)), channels_(state_->format.channels) {
  soxr_error_t error = nullptr;
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  resampler_ = soxr_create(kMaxIoRatio, 1.0, channels_, &error, &io, &quality, nullptr);
  if (error || !resampler_) {
    if (resampler_) soxr_delete(resampler_);
    resampler_ = nullptr;
    return;
  }
  input_.reset(new float[kMaxInputFrames * channels_]);
  // Room for a whole block whatever the channel counts on either side.
  converted_.reset(new float[kMaxBlockFrames * 2]);
  if (soxr_set_input_fn(resampler_, &BufferVoice::supplyInput, this, kMaxInputFrames)) {
    soxr_delete(resampler_);
    resampler_ = nullptr;
    return;
  }
  // The resampler grows its internal queues on first use at a given ratio;
  // running it here over a spread of ratios keeps that growth out of the
  // audio callback later.
  for (double ratio : {4.0, 0.25, 2.0, 0.5, 1.5, 0.7, 1.0}) primeWithSilence(ratio, kMaxBlockFrames * 8);
  lastRatio_ = 1.0;
}

BufferVoice::~BufferVoice() {
  if (resampler_) soxr_delete(resampler_);
}

size_t BufferVoice::supplyInput(void* self, soxr_in_t* data, size_t requested) {
  auto* voice = static_cast<BufferVoice*>(self);
  size_t n = std::min(requested, kMaxInputFrames);
  if (voice->feedSilence_) {
    std::fill(voice->input_.get(), voice->input_.get() + n * voice->channels_, 0.0f);
  } else {
    voice->pull(voice->input_.get(), n);
  }
  *data = voice->input_.get();
  return n;
}

void BufferVoice::pull(float* dst, size_t frames) {
  std::lock_guard lock(state_->mutex);
  state_->readLocked(dst, frames);
}

void BufferVoice::primeWithSilence(double ratio, size_t outFrames) {
  feedSilence_ = true;
  soxr_set_io_ratio(resampler_, ratio, 0);
  while (outFrames > 0) {
    size_t n = std::min(outFrames, kMaxBlockFrames * 2 / channels_);
    soxr_output(resampler_, converted_.get(), n);
    outFrames -= n;
  }
  feedSilence_ = false;
}

bool BufferVoice::render(float* out, size_t frames, int outChannels, double outRate) {
  if (!resampler_ || frames == 0) return false;
  frames = std::min(frames, kMaxBlockFrames);
  uint32_t frequency;
  int32_t pan, volume;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->playing || state_->lost) return false;
    frequency = state_->frequency;
    pan = state_->pan;
    volume = state_->volume;
  }
  double gain = attenuationGain(volume);
  auto left = static_cast<float>(gain * (pan > 0 ? attenuationGain(-pan) : 1.0));
  auto right = static_cast<float>(gain * (pan < 0 ? attenuationGain(pan) : 1.0));

  double ratio = frequency / outRate;
  if (ratio == 1.0) {
    // Same rate on both sides: the frames go straight through, bit for bit.
    resampling_ = false;
    pull(converted_.get(), frames);
  } else {
    if (!resampling_) {
      // Coming back from the direct path: what the resampler still holds is
      // stale, so flush it with silence first.
      primeWithSilence(1.0, kFlushFrames);
      lastRatio_ = 1.0;
      resampling_ = true;
    }
    // Glide to a new ratio over this block rather than jump.
    soxr_set_io_ratio(resampler_, ratio, ratio == lastRatio_ ? 0 : frames);
    lastRatio_ = ratio;
    size_t got = soxr_output(resampler_, converted_.get(), frames);
    if (got < frames) std::fill(converted_.get() + got * channels_, converted_.get() + frames * channels_, 0.0f);
  }
  addToOutput(out, converted_.get(), frames, outChannels, left, right, static_cast<float>(gain));
  return true;
}

void BufferVoice::addToOutput(float* out, const float* in, size_t frames, int outChannels,
                              float left, float right, float gain) const {
  if (outChannels == 2 && channels_ == 2) {
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] += left * in[2 * i];
      out[2 * i + 1] += right * in[2 * i + 1];
    }
  } else if (outChannels == 2) {
    // A mono buffer is heard on both sides; pan moves it.
    for (size_t i = 0; i < frames; ++i) {
      out[2 * i] += left * in[i];
      out[2 * i + 1] += right * in[i];
    }
  } else if (channels_ == 2) {
    for (size_t i = 0; i < frames; ++i) out[i] += 0.5f * (left * in[2 * i] + right * in[2 * i + 1]);
  } else {
    // Mono into mono: pan has no other side to move to.
    for (size_t i = 0; i < frames; ++i) out[i] += gain * in[i];
  }
}

}  // namespace repetora::platform
