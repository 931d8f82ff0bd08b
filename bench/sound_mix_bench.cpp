// What the audio callback does for one block of 1024 output frames: take
// frames from the play cursor, resample them to the device rate, apply pan
// and volume. Measured through the virtual card, which runs the same mixer
// as the SDL callback (plus a conversion to 16 bits). Real time needs
// 48000 items per second; one block has a budget of 21.3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/audio/SoundDevice.h"
#include "platform/audio/VirtualSoundCard.h"
#include "platform/thread/Event.h"

using namespace repetora::platform;

namespace {

constexpr size_t kBlock = 1024;
constexpr uint32_t kDeviceRate = 48000;

// Args: buffer rate, channels, speed in percent (the buffer's frequency is
// rate * speed / 100).
void BM_CallbackBlock(benchmark::State& state) {
  const auto rate = static_cast<uint32_t>(state.range(0));
  const int channels = static_cast<int>(state.range(1));
  const auto frequency = static_cast<uint32_t>(rate * state.range(2) / 100);
  AudioBackendChoice choice;
  choice.kind = AudioBackendChoice::Kind::kVirtual;
  choice.virtualCard.rate = kDeviceRate;
  choice.virtualCard.channels = 2;
  choice.virtualCard.recordInMemory = false;
  std::unique_ptr<SoundDevice> device;
  if (SoundDevice::create(choice, PcmFormat::make(2, 22050, 16), &device) != kSoundOk) {
    state.SkipWithError("no device");
    return;
  }
  PcmFormat f = PcmFormat::make(channels, rate, 16);
  const uint32_t notifySize = (rate * f.blockAlign >> 4) / 2 / f.blockAlign * f.blockAlign;
  Event event;
  std::unique_ptr<SoundBuffer> buffer;
  device->createBuffer(f, 16 * notifySize, 0x181E0, &buffer);
  LockedRegions r;
  buffer->lock(0, 0, &r, kLockEntireBuffer);
  for (uint32_t i = 0; i + 1 < r.bytes1; i += 2) {
    auto v = static_cast<int16_t>(12000 * std::sin(i * 0.01));
    r.data1[i] = static_cast<uint8_t>(v);
    r.data1[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
  }
  buffer->unlock(r);
  uint32_t positions[16];
  for (uint32_t i = 0; i < 16; ++i) positions[i] = (i + 1) * notifySize - 1;
  buffer->setNotificationPositions(positions, &event);
  buffer->setFrequency(frequency);
  buffer->setPan(-300);
  buffer->setVolume(-200);
  buffer->play(kPlayLooping);
  VirtualSoundCard* card = device->virtualCard();
  card->advance(kBlock * 8);  // past the first use of each ratio
  for (auto _ : state) {
    card->advance(kBlock);
    event.tryWait();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

}  // namespace

BENCHMARK(BM_CallbackBlock)
    ->ArgNames({"rate", "ch", "speed%"})
    ->Args({48000, 2, 100})   // no resampling
    ->Args({44100, 2, 100})   // 44.1 kHz file on a 48 kHz device
    ->Args({44100, 2, 62})    // slowest speed
    ->Args({44100, 2, 141})   // fastest speed
    ->Args({22050, 1, 100})
    ->Args({22050, 2, 141})
    ->Unit(benchmark::kMicrosecond);
