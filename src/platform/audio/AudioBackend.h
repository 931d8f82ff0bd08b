#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/BufferVoice.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundBufferState.h"

namespace repetora::platform {

// A playback device that mixes the secondary buffers attached to it. The
// concrete backends decide who calls render() and when: the SDL audio
// callback, or the virtual card's clock.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  virtual const char* name() const = 0;
  // Output rate and channels; 0 while not yet known (a virtual card that
  // takes them from its first buffer).
  virtual uint32_t outputRate() const = 0;
  virtual int outputChannels() const = 0;
  // Called before a buffer of this format is attached.
  virtual void prepareFor(const PcmFormat& format) {}
  // Looks whether the device is still there; marks the buffers lost if not.
  virtual void checkDevice() {}
  // Tries to get a lost device back; true when it is (or was never) lost.
  virtual bool reopen() { return !lost_.load(); }
  // A buffer was unlocked, started, stopped or moved.
  virtual void bufferChanged() {}

  // Returns kSoundOk or kSoundOutOfMemory.
  int attach(const std::shared_ptr<SoundBufferState>& state);
  void detach(const SoundBufferState* state);

  bool deviceLost() const { return lost_.load(); }

 protected:
  // Mixes `frames` frames of every playing buffer into `out` (cleared
  // first), interleaved with outputChannels() channels. Any block length.
  // False when no buffer was playing.
  bool renderMix(float* out, size_t frames);
  // The device went away: every buffer is marked lost and its notification
  // event signalled, so that the thread serving it notices.
  void markDeviceLost();
  // The device is back: buffers stay lost until each is restored.
  void clearDeviceLost() { lost_.store(false); }

  // Held for a whole render and while the list changes; the buffers' own
  // mutexes are taken inside it, never the other way round.
  std::mutex mixMutex_;
  std::vector<std::unique_ptr<BufferVoice>> voices_;
  std::atomic<bool> lost_{false};
};

}  // namespace repetora::platform
