/*
 * Keeps the voices attached to a device and mixes them under mixMutex_, which rendering, attach,
 * detach and loss marking all take. Each voice's buffer state has its own mutex, locked only while
 * mixMutex_ is already held.
 */
#include "platform/audio/AudioBackend.h"

#include <algorithm>

#include "platform/audio/SoundResult.h"
#include "platform/thread/Event.h"

namespace repetora::platform {

int AudioBackend::attach(const std::shared_ptr<SoundBufferState>& state) {
  // The voice and its resampler are built before the lock is taken, so this setup does not hold up
  // mixing.
  auto voice = std::make_unique<BufferVoice>(state);
  if (!voice->valid()) return kSoundOutOfMemory;
  std::lock_guard lock(mixMutex_);
  voices_.push_back(std::move(voice));
  return kSoundOk;
}

void AudioBackend::detach(const SoundBufferState* state) {
  std::unique_ptr<BufferVoice> gone;
  {
    std::lock_guard lock(mixMutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(),
                           [&](const auto& v) { return v->state().get() == state; });
    if (it == voices_.end()) return;
    // The voice is moved out here and destroyed when the function returns, after mixMutex_ is
    // released, so its teardown does not block rendering.
    gone = std::move(*it);
    voices_.erase(it);
  }
}

bool AudioBackend::renderMix(float* out, size_t frames) {
  const int channels = outputChannels();
  const double rate = outputRate();
  std::fill(out, out + frames * channels, 0.0f);
  // With no known rate (0) the output stays cleared to silence.
  if (rate <= 0) return false;
  bool played = false;
  std::lock_guard lock(mixMutex_);
  for (size_t done = 0; done < frames;) {
    // Blocks are cut to kMaxBlockFrames, the most a voice renders in one call, so any length the
    // backend asks for is mixed in full.
    size_t n = std::min(frames - done, BufferVoice::kMaxBlockFrames);
    for (auto& voice : voices_) played |= voice->render(out + done * channels, n, channels, rate);
    done += n;
  }
  return played;
}

void AudioBackend::markDeviceLost() {
  lost_.store(true);
  std::lock_guard lock(mixMutex_);
  for (auto& voice : voices_) {
    SoundBufferState& s = *voice->state();
    std::lock_guard stateLock(s.mutex);
    // Buffers already lost are skipped, so a second loss cannot overwrite resumeAfterRestore with
    // the false left in playing.
    if (s.lost) continue;
    s.lost = true;
    s.resumeAfterRestore = s.playing;
    s.playing = false;
    if (s.event) s.event->set();
  }
}

}  // namespace repetora::platform
