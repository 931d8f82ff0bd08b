/*
 * Opens the default SDL output device for float stereo, hands each block that SDL's audio thread
 * asks for to renderMix, and tracks whether the device has gone away. open() starts the audio and
 * events subsystems, opens the device and only then registers an event watch that marks the device
 * lost when SDL reports its removal. checkDevice() also marks it lost when polling finds no device
 * or a stopped one. reopen() replaces the device only after it was marked lost, and openDevice and
 * closeDevice serialise on deviceMutex_.
 */
#include "platform/audio/SdlAudioBackend.h"

#include <algorithm>

#include "platform/audio/SoundResult.h"

namespace repetora::platform {
namespace {

constexpr int kCallbackFrames = 1024;

}  // namespace

int SdlAudioBackend::open(uint32_t primaryRate, std::shared_ptr<SdlAudioBackend>* backend) {
  std::shared_ptr<SdlAudioBackend> b(new SdlAudioBackend());
  // Ctrl+C must keep ending the program; SDL would turn it into an event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return kSoundNoDevice;
  // Set before openDevice can fail, so destroying b on that path still quits the subsystems in the
  // destructor.
  b->subsystemUp_ = true;
  // A low primary rate would only narrow the sound: every buffer is
  // resampled to the device rate anyway.
  b->wantedRate_ = std::max<uint32_t>(primaryRate, 44100);
  if (!b->openDevice()) return kSoundNoDevice;
  // Registered with a raw pointer; the destructor removes the watch before it closes the device.
  SDL_AddEventWatch(&SdlAudioBackend::watchEvents, b.get());
  *backend = std::move(b);
  return kSoundOk;
}

SdlAudioBackend::~SdlAudioBackend() {
  if (!subsystemUp_) return;
  SDL_DelEventWatch(&SdlAudioBackend::watchEvents, this);
  closeDevice();
  SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
}

bool SdlAudioBackend::openDevice() {
  std::lock_guard lock(deviceMutex_);
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(wantedRate_);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = &SdlAudioBackend::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Only the rate and block length may differ; SDL converts anything else.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) return false;
  // The frequency-change flag lets the device grant another rate than wantedRate_, and
  // outputRate() reports the granted one.
  rate_.store(static_cast<uint32_t>(have.freq));
  device_.store(id);
  // Unpausing starts the callbacks at once, so device_ and rate_ are stored before it.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void SdlAudioBackend::closeDevice() {
  std::lock_guard lock(deviceMutex_);
  // Clearing device_ first makes a second close a no-op and stops watchEvents matching the old id.
  SDL_AudioDeviceID id = device_.exchange(0);
  if (id != 0) SDL_CloseAudioDevice(id);
}

void SDLCALL SdlAudioBackend::callback(void* self, Uint8* stream, int len) {
  auto* backend = static_cast<SdlAudioBackend*>(self);
  auto* out = reinterpret_cast<float*>(stream);
  // len is in bytes and each stereo float frame is 8 bytes, so a 8192-byte block is 1024 frames.
  size_t frames = static_cast<size_t>(len) / (sizeof(float) * 2);
  backend->renderMix(out, frames);
  // Mixed voices are summed and may exceed the float range, so each sample is clamped to -1..1
  // here.
  for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int SDLCALL SdlAudioBackend::watchEvents(void* self, SDL_Event* event) {
  auto* backend = static_cast<SdlAudioBackend*>(self);
  // Only removal of this playback device counts, and the deviceLost() test keeps it from being
  // marked twice.
  if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture &&
      event->adevice.which == backend->device_.load() && !backend->deviceLost()) {
    backend->markDeviceLost();
  }
  return 1;
}

void SdlAudioBackend::checkDevice() {
  SDL_AudioDeviceID id = device_.load();
  if (!deviceLost() && (id == 0 || SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED)) {
    markDeviceLost();
  }
}

bool SdlAudioBackend::reopen() {
  // A healthy device needs nothing; true means it is usable.
  if (!deviceLost()) return true;
  closeDevice();
  if (!openDevice()) return false;
  // Cleared only once the new device is open, so a failed attempt leaves it lost for the next
  // restore.
  clearDeviceLost();
  return true;
}

}  // namespace repetora::platform
