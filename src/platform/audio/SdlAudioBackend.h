#pragma once
#include <SDL.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/audio/AudioBackend.h"

namespace repetora::platform {

// The default playback device through SDL2 audio. SDL's audio thread calls
// back for float stereo blocks; the callback mixes the buffers (resampling
// them to the device rate) and does nothing else.
class SdlAudioBackend final : public AudioBackend {
 public:
  // Opens the default device, asking for at least 44100 Hz or the primary
  // rate if higher; the device may choose another rate. Returns kSoundOk or
  // kSoundNoDevice.
  static int open(uint32_t primaryRate, std::shared_ptr<SdlAudioBackend>* backend);
  ~SdlAudioBackend() override;

  const char* name() const override { return "sdl"; }
  uint32_t outputRate() const override { return rate_.load(); }
  int outputChannels() const override { return 2; }
  void checkDevice() override;
  bool reopen() override;

  SDL_AudioDeviceID deviceId() const { return device_.load(); }

 private:
  SdlAudioBackend() = default;
  bool openDevice();
  void closeDevice();
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  static int SDLCALL watchEvents(void* self, SDL_Event* event);

  uint32_t wantedRate_ = 44100;
  std::atomic<uint32_t> rate_{0};
  std::atomic<SDL_AudioDeviceID> device_{0};
  bool subsystemUp_ = false;
  std::mutex deviceMutex_;  // open/close of the SDL device
};

}  // namespace repetora::platform
