/*
 * Builds the session's sound device. The factory creates the platform device, and Create keeps it
 * only once the primary format has also been set.
 */
#include "playback/SoundDevice.h"

namespace repetora::playback {

SoundDeviceFactory DefaultSoundDeviceFactory() {
  return [](const platform::PcmFormat& primary, std::unique_ptr<platform::SoundDevice>* device) {
    return platform::SoundDevice::create(primary, device);
  };
}

int SoundDevice::Create(const SoundDeviceFactory& factory, int channels, std::uint32_t rate,
                        int bits) {
  // The old device is dropped first, so any failure below leaves none behind.
  device_.reset();
  const platform::PcmFormat primary = platform::PcmFormat::make(channels, rate, bits);
  std::unique_ptr<platform::SoundDevice> device;
  const int result = factory ? factory(primary, &device) : platform::kSoundFailed;
  // A factory that reports success without a device counts as kSoundFailed; a negative factory
  // result passes through as it is.
  if (result < 0 || !device) return result < 0 ? result : platform::kSoundFailed;
  device_ = std::move(device);
  // The device is stored first because SetPrimaryFormat works on device_.
  const int format = SetPrimaryFormat(channels, rate, bits);
  if (format < 0) {
    device_.reset();
    return format;
  }
  return platform::kSoundOk;
}

int SoundDevice::SetPrimaryFormat(int channels, std::uint32_t rate, int bits) {
  if (!device_) return platform::kSoundInvalidCall;
  return device_->setPrimaryFormat(channels, rate, bits);
}

}  // namespace repetora::playback
