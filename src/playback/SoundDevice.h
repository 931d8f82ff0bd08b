#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundDevice.h"

namespace repetora::playback {

// Makes the playback device for a primary format: the backend REPETORA_AUDIO
// names by default; tests and offline rendering hand in their own.
using SoundDeviceFactory =
    std::function<int(const platform::PcmFormat& primary, std::unique_ptr<platform::SoundDevice>*)>;

SoundDeviceFactory DefaultSoundDeviceFactory();

// The sound device of one play session: owns the platform device for the
// default output.
class SoundDevice {
 public:
  SoundDevice() = default;
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Creates the device, then sets the primary format. A negative
  // SoundResult on any failure; the object then holds no device.
  int Create(const SoundDeviceFactory& factory, int channels, std::uint32_t rate, int bits);
  int SetPrimaryFormat(int channels, std::uint32_t rate, int bits);

  platform::SoundDevice* device() const { return device_.get(); }

 private:
  std::unique_ptr<platform::SoundDevice> device_;
};

}  // namespace repetora::playback
