#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundResult.h"

namespace repetora::platform {

class AudioBackend;
class VirtualSoundCard;

// The playback device: creates the secondary buffers and mixes them to the
// default output. A device whose backend finds no output cannot be created
// (kSoundNoDevice), which is how "no wave output device" shows.
class SoundDevice {
 public:
  // Opens the backend REPETORA_AUDIO names (default sdl) with the given
  // primary format. On success *device is set and kSoundOk returned; else a
  // negative SoundResult and *device is left empty.
  static int create(const PcmFormat& primary, std::unique_ptr<SoundDevice>* device);
  static int create(const AudioBackendChoice& choice, const PcmFormat& primary,
                    std::unique_ptr<SoundDevice>* device);
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // The primary format is kept for the record; buffers are converted to the
  // device's own rate whatever it says.
  int setPrimaryFormat(int channels, uint32_t rate, int bits);
  const PcmFormat& primaryFormat() const { return primary_; }

  // One secondary buffer of `bytes` bytes (a whole number of frames, at
  // least 4) of `format`, with the kBuffer* capabilities in `flags`. Its
  // contents start as silence and its frequency is the format's rate.
  int createBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags,
                   std::unique_ptr<SoundBuffer>* buffer);

  const char* backendName() const;
  // The rate the device plays at (0 for a virtual card still waiting for
  // its first buffer).
  uint32_t outputRate() const;
  int outputChannels() const;
  // The virtual card behind this device, or nullptr for a real one. Valid
  // while the device or any of its buffers lives.
  VirtualSoundCard* virtualCard() const;

 private:
  SoundDevice(std::shared_ptr<AudioBackend> backend, VirtualSoundCard* card, const PcmFormat& primary);

  std::shared_ptr<AudioBackend> backend_;
  VirtualSoundCard* card_;
  PcmFormat primary_;
};

}  // namespace repetora::platform
