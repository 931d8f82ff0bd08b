/*
 * Creates the playback device over either a virtual sound card or the SDL backend, and makes
 * secondary buffers that share a SoundBufferState with that backend. create() checks the primary
 * format and picks the backend from an AudioBackendChoice, by default read from the environment.
 * createBuffer() checks the buffer's format and size, refuses while the backend reports the device
 * lost, and attaches the new state before handing out the SoundBuffer. Each buffer holds its own
 * shared pointer to the backend.
 */
#include "platform/audio/SoundDevice.h"

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SdlAudioBackend.h"
#include "platform/audio/SoundBufferState.h"
#include "platform/audio/VirtualSoundCard.h"

namespace repetora::platform {
namespace {

constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

}  // namespace

int SoundDevice::create(const PcmFormat& primary, std::unique_ptr<SoundDevice>* device) {
  AudioBackendChoice choice;
  // A choice the environment does not yield is reported as an invalid parameter rather than
  // falling back to SDL.
  if (!AudioBackendChoice::fromEnvironment(&choice)) return kSoundInvalidParam;
  return create(choice, primary, device);
}

int SoundDevice::create(const AudioBackendChoice& choice, const PcmFormat& primary,
                        std::unique_ptr<SoundDevice>* device) {
  if (!device) return kSoundInvalidParam;
  // Emptied first, so every failure below leaves *device empty.
  device->reset();
  if (!primary.isValid()) return kSoundInvalidParam;
  if (choice.kind == AudioBackendChoice::Kind::kVirtual) {
    auto card = std::make_shared<VirtualSoundCard>(choice.virtualCard);
    // Kept for virtualCard(); the card lives as long as the device or any buffer holds the shared
    // pointer.
    VirtualSoundCard* raw = card.get();
    device->reset(new SoundDevice(std::move(card), raw, primary));
    return kSoundOk;
  }
  std::shared_ptr<SdlAudioBackend> sdl;
  int result = SdlAudioBackend::open(primary.samplesPerSec, &sdl);
  if (result != kSoundOk) return result;
  // An SDL device has no virtual card, so card_ is null.
  device->reset(new SoundDevice(std::move(sdl), nullptr, primary));
  return kSoundOk;
}

SoundDevice::SoundDevice(std::shared_ptr<AudioBackend> backend, VirtualSoundCard* card,
                         const PcmFormat& primary)
    : backend_(std::move(backend)), card_(card), primary_(primary) {}

SoundDevice::~SoundDevice() = default;

int SoundDevice::setPrimaryFormat(int channels, uint32_t rate, int bits) {
  PcmFormat f = PcmFormat::make(channels, rate, bits);
  if (!f.isValid()) return kSoundInvalidParam;
  // Only stored; the backend is not told and buffers keep the device rate.
  primary_ = f;
  return kSoundOk;
}

int SoundDevice::createBuffer(const PcmFormat& format, uint32_t bytes, uint32_t flags,
                              std::unique_ptr<SoundBuffer>* buffer) {
  if (!buffer) return kSoundInvalidParam;
  buffer->reset();
  if (!format.isValid() || bytes < kMinBufferBytes || bytes > kMaxBufferBytes ||
      bytes % format.blockAlign != 0) {
    return kSoundInvalidParam;
  }
  if (backend_->deviceLost()) return kSoundNoDevice;
  auto state = std::make_shared<SoundBufferState>(format, bytes, flags);
  backend_->prepareFor(format);
  int result = backend_->attach(state);
  // On failure the new state is released with the local pointer and *buffer stays empty.
  if (result != kSoundOk) return result;
  buffer->reset(new SoundBuffer(backend_, std::move(state)));
  return kSoundOk;
}

const char* SoundDevice::backendName() const { return backend_->name(); }
uint32_t SoundDevice::outputRate() const { return backend_->outputRate(); }
int SoundDevice::outputChannels() const { return backend_->outputChannels(); }
VirtualSoundCard* SoundDevice::virtualCard() const { return card_; }

}  // namespace repetora::platform
