#include "platform/audio/SdlAudioBackend.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>

#include "platform/audio/SoundDevice.h"
#include "platform/thread/Event.h"

using namespace repetora::platform;
using namespace std::chrono_literals;

// The real backend on SDL's dummy driver: its callback runs on SDL's own
// thread at the pace of a sound card.
TEST(SdlAudioBackend, PlaysOnTheDummyDriverAndNotifies) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioBackendChoice choice;
  ASSERT_TRUE(AudioBackendChoice::parse("sdl", &choice));
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(SoundDevice::create(choice, PcmFormat::make(2, 22050, 16), &device), kSoundOk);
  EXPECT_STREQ(device->backendName(), "sdl");
  EXPECT_EQ(device->virtualCard(), nullptr);
  EXPECT_GE(device->outputRate(), 8000u);
  EXPECT_EQ(device->outputChannels(), 2);

  PcmFormat f = PcmFormat::make(2, 22050, 16);
  const uint32_t notifySize = 3304;
  Event event;
  std::unique_ptr<SoundBuffer> buffer;
  ASSERT_EQ(device->createBuffer(f, 16 * notifySize, 0x181E0, &buffer), kSoundOk);
  std::array<uint32_t, 16> positions;
  for (uint32_t i = 0; i < 16; ++i) positions[i] = (i + 1) * notifySize - 1;
  ASSERT_EQ(buffer->setNotificationPositions(positions, &event), kSoundOk);
  // A different speed, so the resampler is in the path.
  ASSERT_EQ(buffer->setFrequency(27000), kSoundOk);
  ASSERT_EQ(buffer->setPan(-300), kSoundOk);
  ASSERT_EQ(buffer->play(kPlayLooping), kSoundOk);

  // About 200 ms of play is enough for two parts; the wait is generous
  // because a loaded machine may be slow.
  int notifications = 0;
  for (int i = 0; i < 100 && notifications < 2; ++i) {
    if (event.waitFor(100ms)) ++notifications;
  }
  uint32_t status = 0;
  ASSERT_EQ(buffer->getStatus(&status), kSoundOk);
  EXPECT_EQ(status, kSoundStatusPlaying | kSoundStatusLooping);
  uint32_t play = 0, write = 0;
  buffer->getCurrentPosition(&play, &write);
  ASSERT_EQ(buffer->stop(), kSoundOk);
  EXPECT_EQ(notifications, 2);
  EXPECT_GT(play, notifySize) << "the cursor advanced past the first part";
  buffer.reset();
  device.reset();
}

TEST(SdlAudioBackend, OpensAtLeastAtCdRate) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::shared_ptr<SdlAudioBackend> backend;
  ASSERT_EQ(SdlAudioBackend::open(22050, &backend), kSoundOk);
  EXPECT_GE(backend->outputRate(), 44100u) << "a low primary rate does not narrow the output";
}
