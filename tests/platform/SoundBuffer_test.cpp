/*
 * Tests sound buffers on a virtual sound card whose clock the test moves by hand with advance, or
 * lets run flat out. Each test compares what the card records with the PCM written through lock
 * and unlock. The helpers build a device on the virtual card, create buffers, and write 16-bit
 * samples through both lock regions. The cases cover lock wrapping, notification positions, play,
 * stop and the cursor, resampling, pan and volume, range checks, device loss and restore, refill
 * loops on the flat-out clock, and how the backend choice is parsed.
 */
#include "platform/audio/SoundBuffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/audio/SoundDevice.h"
#include "platform/audio/VirtualSoundCard.h"
#include "platform/thread/Event.h"
#include "platform/thread/Thread.h"

using namespace repetora::platform;
using namespace std::chrono_literals;

namespace {

// Flags for buffers whose frequency, pan, volume and notification calls are exercised; with flags
// 0 those calls return kSoundControlUnavailable.
constexpr uint32_t kAllControls = 0x181E0;

std::unique_ptr<SoundDevice> makeCard(const VirtualCardOptions& options = {}) {
  AudioBackendChoice choice;
  choice.kind = AudioBackendChoice::Kind::kVirtual;
  choice.virtualCard = options;
  std::unique_ptr<SoundDevice> device;
  EXPECT_EQ(SoundDevice::create(choice, PcmFormat::make(2, 22050, 16), &device), kSoundOk);
  return device;
}

std::unique_ptr<SoundBuffer> makeBuffer(SoundDevice& device, const PcmFormat& format, uint32_t bytes,
                                        uint32_t flags = kAllControls) {
  std::unique_ptr<SoundBuffer> buffer;
  EXPECT_EQ(device.createBuffer(format, bytes, flags, &buffer), kSoundOk);
  return buffer;
}

// Locks exactly two bytes per sample at offset and stores each sample low byte first. The first
// bytes1 bytes go to data1 and the rest to data2, so a write that crosses the end of the buffer
// carries on at its start. A failed ASSERT here returns only from this helper.
void writeSamples(SoundBuffer& buffer, uint32_t offset, const std::vector<int16_t>& samples) {
  LockedRegions r;
  auto bytes = static_cast<uint32_t>(samples.size() * 2);
  ASSERT_EQ(buffer.lock(offset, bytes, &r), kSoundOk);
  std::vector<uint8_t> raw(bytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    raw[2 * i] = static_cast<uint8_t>(samples[i]);
    raw[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  std::memcpy(r.data1, raw.data(), r.bytes1);
  if (r.bytes2) std::memcpy(r.data2, raw.data() + r.bytes1, r.bytes2);
  ASSERT_EQ(buffer.unlock(r), kSoundOk);
}

// A fixed seed makes a failing case repeat; values span the whole int16 range.
std::vector<int16_t> randomSamples(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-32768, 32767);
  std::vector<int16_t> v(n);
  for (auto& s : v) s = static_cast<int16_t>(d(rng));
  return v;
}

// Returns the play cursor in bytes; callers rely on the virtual card reporting the write cursor at
// the same place.
uint32_t cursorOf(const SoundBuffer& b) {
  uint32_t play = 0, write = 0;
  EXPECT_EQ(b.getCurrentPosition(&play, &write), kSoundOk);
  EXPECT_EQ(play, write);
  return play;
}

}  // namespace

struct LayoutCase {
  int bufferChannels;
  int cardChannels;  // 0: follow the buffer
};

class RecordingMatchesPcm : public ::testing::TestWithParam<LayoutCase> {};

// At the buffer's own rate, with centre pan and full volume, the card must give back the samples
// bit-exactly; a mono buffer is copied to each card channel.
TEST_P(RecordingMatchesPcm, AtNormalSpeedCentrePanFullVolume) {
  const LayoutCase c = GetParam();
  VirtualCardOptions o;
  o.channels = c.cardChannels;
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(c.bufferChannels, 22050, 16);
  const uint32_t frames = 3000;
  auto buffer = makeBuffer(*device, f, frames * f.blockAlign);
  auto pcm = randomSamples(frames * c.bufferChannels, 7);
  writeSamples(*buffer, 0, pcm);
  VirtualSoundCard* card = device->virtualCard();
  ASSERT_NE(card, nullptr);
  // The card runs at the buffer's rate, so no resampling takes place.
  EXPECT_EQ(device->outputRate(), 22050u);

  ASSERT_EQ(buffer->play(kPlayLooping), kSoundOk);
  // One and a half laps, in uneven steps.
  size_t total = 0;
  // 1 + 700 + 1299 + 2500 = 4500 frames, which is 1.5 laps of 3000; the 2500 step wraps inside one
  // call, and advance returns the frames it produced.
  for (size_t step : {1u, 700u, 1299u, 2500u}) total += card->advance(step);
  ASSERT_EQ(total, 4500u);

  const int outCh = device->outputChannels();
  auto rec = card->recording();
  ASSERT_EQ(rec.size(), 4500u * outCh);
  for (size_t i = 0; i < 4500; ++i) {
    // Looping wraps the source frame, e.g. output frame 3200 comes from frame 200.
    size_t src = i % frames;
    for (int ch = 0; ch < outCh; ++ch) {
      // For a mono buffer the offset is always 0, so every output channel gets the same sample.
      int16_t want = pcm[src * c.bufferChannels + (c.bufferChannels == 2 ? ch : 0)];
      ASSERT_EQ(rec[i * outCh + ch], want) << "frame " << i << " channel " << ch;
    }
  }
  // 4500 mod 3000 = 1500 frames; for a stereo 16-bit buffer that is 6000 bytes.
  EXPECT_EQ(cursorOf(*buffer), 1500u * f.blockAlign);
}

INSTANTIATE_TEST_SUITE_P(Layouts, RecordingMatchesPcm,
                         ::testing::Values(LayoutCase{1, 0}, LayoutCase{2, 0}, LayoutCase{1, 2}),
                         [](const auto& info) {
                           // Gives names such as buffer1card2, taken from the two channel counts.
                           return "buffer" + std::to_string(info.param.bufferChannels) + "card" +
                                  std::to_string(info.param.cardChannels);
                         });

// 8-bit samples are unsigned around 128, so 192 is (192 - 128) << 8 = 16384 once widened to 16
// bits.
TEST(SoundBuffer, EightBitBufferPlaysAtItsLevel) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(1, 8000, 8);
  auto buffer = makeBuffer(*device, f, 100);
  LockedRegions r;
  // kLockEntireBuffer ignores the offset and size and hands back the whole 100 bytes.
  ASSERT_EQ(buffer->lock(0, 0, &r, kLockEntireBuffer), kSoundOk);
  ASSERT_EQ(r.bytes1, 100u);
  std::memset(r.data1, 128 + 64, 100);
  ASSERT_EQ(buffer->unlock(r), kSoundOk);
  buffer->play(kPlayLooping);
  device->virtualCard()->advance(10);
  for (int16_t s : device->virtualCard()->recording()) EXPECT_EQ(s, 16384);
}

TEST(SoundBuffer, LockReturnsTwoRegionsAtTheWrap) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  auto buffer = makeBuffer(*device, f, 1000);
  LockedRegions r;
  // 900 + 200 passes the 1000-byte end: 100 bytes at offset 900, then 100 from the start, which is
  // why data1 - data2 is 900.
  ASSERT_EQ(buffer->lock(900, 200, &r), kSoundOk);
  ASSERT_NE(r.data2, nullptr);
  EXPECT_EQ(r.bytes1, 100u);
  EXPECT_EQ(r.bytes2, 100u);
  EXPECT_EQ(r.data1 - r.data2, 900);
  ASSERT_EQ(buffer->unlock(r), kSoundOk);

  ASSERT_EQ(buffer->lock(0, 1000, &r), kSoundOk);
  EXPECT_EQ(r.bytes1, 1000u);
  EXPECT_EQ(r.data2, nullptr);
  EXPECT_EQ(r.bytes2, 0u);
  ASSERT_EQ(buffer->unlock(r), kSoundOk);

  ASSERT_EQ(buffer->lock(100, 900, &r), kSoundOk);
  EXPECT_EQ(r.bytes1, 900u) << "ending exactly at the end needs no second region";
  EXPECT_EQ(r.data2, nullptr);
  ASSERT_EQ(buffer->unlock(r), kSoundOk);

  // An offset at the end, a size past the buffer, and size 0 without kLockEntireBuffer are all
  // rejected.
  EXPECT_EQ(buffer->lock(1000, 4, &r), kSoundInvalidParam);
  EXPECT_EQ(buffer->lock(0, 1004, &r), kSoundInvalidParam);
  EXPECT_EQ(buffer->lock(0, 0, &r), kSoundInvalidParam);
  // Unlocking a region that lock did not hand out is rejected.
  LockedRegions foreign{reinterpret_cast<uint8_t*>(&r), 4, nullptr, 0};
  EXPECT_EQ(buffer->unlock(foreign), kSoundInvalidParam);

  // What goes through both regions is heard in order across the wrap.
  std::vector<int16_t> marks(100);
  for (size_t i = 0; i < marks.size(); ++i) marks[i] = static_cast<int16_t>(1000 + i);
  // 200 bytes from offset 900: 25 stereo frames before the wrap and 25 after it, through both
  // regions.
  writeSamples(*buffer, 900, marks);
  ASSERT_EQ(buffer->setCurrentPosition(900), kSoundOk);
  buffer->play(kPlayLooping);
  // 50 frames on the default two-channel card give the 100 marks back in order, and the cursor
  // ends at (900 + 200) mod 1000 = 100.
  device->virtualCard()->advance(50);
  auto rec = device->virtualCard()->recording();
  ASSERT_EQ(rec.size(), 100u);
  for (size_t i = 0; i < rec.size(); ++i) EXPECT_EQ(rec[i], 1000 + static_cast<int>(i));

  // From the write cursor: starts where the device will take next.
  EXPECT_EQ(cursorOf(*buffer), 100u);
  LockedRegions whole;
  // The whole-buffer lock only supplies the buffer's base pointer, so the write-cursor region can
  // be measured against it.
  ASSERT_EQ(buffer->lock(0, 0, &whole, kLockEntireBuffer), kSoundOk);
  buffer->unlock(whole);
  // kLockFromWriteCursor ignores the offset argument and starts at the cursor, byte 100.
  ASSERT_EQ(buffer->lock(0, 8, &r, kLockFromWriteCursor), kSoundOk);
  EXPECT_EQ(r.data2, nullptr);
  EXPECT_EQ(r.bytes1, 8u);
  EXPECT_EQ(r.data1 - whole.data1, 100) << "the region starts at the cursor";
  buffer->unlock(r);
}

TEST(SoundBuffer, NotificationPositionsFireOnceEachInOrder) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  const uint32_t notifySize = 40;  // 10 frames per part
  auto buffer = makeBuffer(*device, f, 16 * notifySize);
  std::array<uint32_t, 16> positions;
  // Each position is the last byte of a 40-byte part: 39, 79, …, 639.
  for (uint32_t i = 0; i < 16; ++i) positions[i] = (i + 1) * notifySize - 1;
  Event event;
  ASSERT_EQ(buffer->setNotificationPositions(positions, &event), kSoundOk);
  ASSERT_EQ(buffer->play(kPlayLooping), kSoundOk);
  EXPECT_EQ(buffer->setNotificationPositions(positions, &event), kSoundInvalidCall)
      << "positions can only change while stopped";

  VirtualSoundCard* card = device->virtualCard();
  std::vector<uint32_t> firedAtFrame;
  // 320 single frames make two laps of 16 parts; stepping one frame at a time shows exactly which
  // frame sets the event.
  for (uint32_t frame = 1; frame <= 2 * 160; ++frame) {
    // setCount counts every set, while tryWait consumes the signal, so each frame starts with the
    // event clear.
    uint64_t before = event.setCount();
    card->advance(1);
    uint64_t fired = event.setCount() - before;
    ASSERT_LE(fired, 1u);
    if (fired) {
      EXPECT_TRUE(event.tryWait());
      firedAtFrame.push_back(frame);
    } else {
      EXPECT_FALSE(event.tryWait());
    }
  }
  // Part i ends with byte (i+1)*40-1, in frame (i+1)*10; it fires as soon
  // as that frame has been taken.
  ASSERT_EQ(firedAtFrame.size(), 32u);
  // The k-th firing falls on frame (k+1)*10, e.g. the 17th, the first part of lap two, on frame
  // 170.
  for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(firedAtFrame[k], (k + 1) * 10) << k;

  // Larger steps pass several positions: each still counts once.
  uint64_t before = event.setCount();
  // 160 frames are one full lap, so all 16 positions pass within one call.
  card->advance(160);
  EXPECT_EQ(event.setCount() - before, 16u);
}

// kNotifyOnStop fires only on stop: 300 frames are three laps of this 100-frame buffer, and none
// of them sets the event.
TEST(SoundBuffer, StopNotificationAndNoPositionsWhenCleared) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(1, 8000, 16);
  auto buffer = makeBuffer(*device, f, 200);
  Event event;
  const uint32_t onStop[] = {kNotifyOnStop};
  ASSERT_EQ(buffer->setNotificationPositions(onStop, &event), kSoundOk);
  buffer->play(kPlayLooping);
  device->virtualCard()->advance(300);
  EXPECT_FALSE(event.tryWait());
  buffer->stop();
  EXPECT_TRUE(event.tryWait());

  // 200 equals the buffer size, so it lies past the last byte.
  const uint32_t bad[] = {200};
  EXPECT_EQ(buffer->setNotificationPositions(bad, &event), kSoundInvalidParam);
  const uint32_t some[] = {0};
  // A non-empty position list needs an event.
  EXPECT_EQ(buffer->setNotificationPositions(some, nullptr), kSoundInvalidParam);
  // An empty list with no event clears the notifications, so the second play and stop leave the
  // count at the 1 from the first stop.
  ASSERT_EQ(buffer->setNotificationPositions({}, nullptr), kSoundOk);
  buffer->play(kPlayLooping);
  device->virtualCard()->advance(300);
  buffer->stop();
  EXPECT_EQ(event.setCount(), 1u);
}

TEST(SoundBuffer, PlayStopAndCursor) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(2, 11025, 16);
  auto buffer = makeBuffer(*device, f, 400);  // 100 frames
  VirtualSoundCard* card = device->virtualCard();
  // 200 samples fill all 400 bytes with 1234.
  writeSamples(*buffer, 0, std::vector<int16_t>(200, 1234));

  uint32_t status = 99;
  ASSERT_EQ(buffer->getStatus(&status), kSoundOk);
  EXPECT_EQ(status, 0u);
  // A stopped buffer is not heard, and its cursor stays.
  card->advance(30);
  // A stopped buffer leaves the cursor at 0 and the card records silence.
  EXPECT_EQ(cursorOf(*buffer), 0u);
  for (int16_t s : card->recording()) EXPECT_EQ(s, 0);
  card->clearRecording();

  ASSERT_EQ(buffer->play(kPlayLooping), kSoundOk);
  buffer->getStatus(&status);
  EXPECT_EQ(status, kSoundStatusPlaying | kSoundStatusLooping);
  card->advance(30);
  // 30 frames at 4 bytes each move the cursor 120 bytes.
  EXPECT_EQ(cursorOf(*buffer), 120u);
  ASSERT_EQ(buffer->stop(), kSoundOk);
  buffer->getStatus(&status);
  EXPECT_EQ(status, 0u);
  card->advance(30);
  EXPECT_EQ(cursorOf(*buffer), 120u);

  EXPECT_EQ(buffer->setCurrentPosition(400), kSoundInvalidParam);
  // 203 is rounded down to the 4-byte frame that holds it.
  ASSERT_EQ(buffer->setCurrentPosition(203), kSoundOk);
  EXPECT_EQ(cursorOf(*buffer), 200u) << "the cursor stays on a frame boundary";

  // Without the looping flag the buffer plays to its end and stops there.
  card->clearRecording();
  // Without kPlayLooping, playback from frame 50 has 50 frames left: 100 recorded samples of 1234,
  // then 60 silent samples out of the 80 frames advanced.
  ASSERT_EQ(buffer->play(0), kSoundOk);
  buffer->getStatus(&status);
  EXPECT_EQ(status, kSoundStatusPlaying);
  card->advance(80);
  buffer->getStatus(&status);
  EXPECT_EQ(status, 0u);
  auto rec = card->recording();
  ASSERT_EQ(rec.size(), 160u);
  for (size_t i = 0; i < rec.size(); ++i) EXPECT_EQ(rec[i], i < 100 ? 1234 : 0) << i;
}

namespace {

// Zero crossings per second of one channel of a recording.
double crossingsPerSecond(const std::vector<int16_t>& rec, int channels, size_t from, size_t to,
                          uint32_t rate) {
  // Counts sign changes in channel 0 between frames from and to and scales them by rate / (to -
  // from); zero counts as non-negative.
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    int a = rec[(i - 1) * channels], b = rec[i * channels];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

}  // namespace

struct SpeedCase {
  uint32_t frequency;
  double toneOut;  // Hz heard for a 500 Hz tone written at 16000 Hz
};

class FrequencyChangesSpeedAndPitch : public ::testing::TestWithParam<SpeedCase> {};

// A 16000 Hz mono card and a 4-second 500 Hz tone, so even at 32000 Hz one second of play stays
// within the buffer.
TEST_P(FrequencyChangesSpeedAndPitch, OnAFixedRateCard) {
  const SpeedCase c = GetParam();
  VirtualCardOptions o;
  o.rate = 16000;
  o.channels = 1;
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(1, 16000, 16);
  const uint32_t frames = 64000;
  auto buffer = makeBuffer(*device, f, frames * 2);
  std::vector<int16_t> tone(frames);
  for (uint32_t i = 0; i < frames; ++i) tone[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 500 * i / 16000.0)));
  writeSamples(*buffer, 0, tone);
  // Frequency sets how fast the buffer is read: 32000 plays twice as fast, so the 500 Hz tone is
  // heard at 1000 Hz.
  ASSERT_EQ(buffer->setFrequency(c.frequency), kSoundOk);
  uint32_t got = 0;
  buffer->getFrequency(&got);
  EXPECT_EQ(got, c.frequency);
  buffer->play(kPlayLooping);

  VirtualSoundCard* card = device->virtualCard();
  const size_t out = 16000;  // one second at the card
  card->advance(out);
  // The cursor moved by the buffer's frequency times one second, give or
  // take what the resampler reads ahead.
  double moved = cursorOf(*buffer) / 2.0;
  EXPECT_NEAR(moved, c.frequency, 600.0);

  auto rec = card->recording();
  ASSERT_EQ(rec.size(), out);
  // Measures output samples 2000 to 16000; a sine crosses zero twice per cycle, hence the halving.
  double hz = crossingsPerSecond(rec, 1, 2000, out, 16000) / 2.0;
  EXPECT_NEAR(hz, c.toneOut, c.toneOut * 0.02);
  // The level survives the conversion.
  double sum = 0;
  for (size_t i = 2000; i < out; ++i) sum += double(rec[i]) * rec[i];
  // A sine of amplitude 16000 has an RMS of 16000 / √2 ≈ 11314.
  EXPECT_NEAR(std::sqrt(sum / (out - 2000)), 16000 / std::sqrt(2.0), 600);
}

// The last case expects 500 * 22050 / 16000 ≈ 689 Hz.
INSTANTIATE_TEST_SUITE_P(Rates, FrequencyChangesSpeedAndPitch,
                         ::testing::Values(SpeedCase{32000, 1000.0}, SpeedCase{8000, 250.0},
                                           SpeedCase{22050, 500.0 * 22050 / 16000}),
                         [](const auto& info) { return "Hz" + std::to_string(info.param.frequency); });

// Resampling at 30000 Hz, then kFrequencyOriginal while playing; from then on the card must hear
// the frame at the cursor next, bit-exactly.
TEST(SoundBuffer, BackToTheOriginalFrequencyIsBitExactAgain) {
  VirtualCardOptions o;
  o.channels = 2;
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  const uint32_t frames = 4000;
  auto buffer = makeBuffer(*device, f, frames * 4);
  auto pcm = randomSamples(frames * 2, 11);
  writeSamples(*buffer, 0, pcm);
  VirtualSoundCard* card = device->virtualCard();
  buffer->play(kPlayLooping);
  buffer->setFrequency(30000);
  card->advance(1000);
  ASSERT_EQ(buffer->setFrequency(kFrequencyOriginal), kSoundOk);
  // Stereo 16-bit: 4 bytes per frame.
  uint32_t start = cursorOf(*buffer) / 4;
  card->clearRecording();
  card->advance(2000);
  auto rec = card->recording();
  for (size_t i = 0; i < 2000; ++i) {
    size_t src = (start + i) % frames;
    ASSERT_EQ(rec[2 * i], pcm[2 * src]) << i;
    ASSERT_EQ(rec[2 * i + 1], pcm[2 * src + 1]) << i;
  }
}

struct GainCase {
  int32_t volume;
  int32_t pan;
  int expectLeft;
  int expectRight;
};

class PanAndVolume : public ::testing::TestWithParam<GainCase> {};

// A mono buffer of 16384 on a two-channel card. Volume and pan are in hundredths of a decibel:
// positive pan lowers the left side and negative pan the right. The last case stacks both: 16384 *
// 10^(-900/2000) ≈ 5813 on the left.
TEST_P(PanAndVolume, ScaleEachSide) {
  const GainCase c = GetParam();
  VirtualCardOptions o;
  o.channels = 2;
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(1, 22050, 16);
  auto buffer = makeBuffer(*device, f, 200);
  writeSamples(*buffer, 0, std::vector<int16_t>(100, 16384));
  ASSERT_EQ(buffer->setVolume(c.volume), kSoundOk);
  ASSERT_EQ(buffer->setPan(c.pan), kSoundOk);
  // Set to 1 so the check fails unless the getters write the values.
  int32_t v = 1, p = 1;
  buffer->getVolume(&v);
  buffer->getPan(&p);
  EXPECT_EQ(v, c.volume);
  EXPECT_EQ(p, c.pan);
  buffer->play(kPlayLooping);
  device->virtualCard()->advance(50);
  auto rec = device->virtualCard()->recording();
  ASSERT_EQ(rec.size(), 100u);
  for (size_t i = 0; i < 50; ++i) {
    // ±1 allows for rounding in the gain.
    EXPECT_NEAR(rec[2 * i], c.expectLeft, 1);
    EXPECT_NEAR(rec[2 * i + 1], c.expectRight, 1);
  }
}

// 16384 * 10^(-600/2000) = 8211; 10^(-300/2000) = 0.708 -> 11599.
INSTANTIATE_TEST_SUITE_P(Gains, PanAndVolume,
                         ::testing::Values(GainCase{0, 0, 16384, 16384}, GainCase{-600, 0, 8211, 8211},
                                           GainCase{-10000, 0, 0, 0}, GainCase{0, 10000, 0, 16384},
                                           GainCase{0, -10000, 16384, 0}, GainCase{0, 600, 8211, 16384},
                                           GainCase{0, -600, 16384, 8211},
                                           GainCase{-600, 300, 5813, 8211}),
                         [](const auto& info) {
                           // Negative values get "m" and others "p", since a test name cannot hold
                           // '-', e.g. volumem600panp300.
                           auto n = [](int32_t v) { return (v < 0 ? "m" : "p") + std::to_string(std::abs(v)); };
                           return "volume" + n(info.param.volume) + "pan" + n(info.param.pan);
                         });

// With a stereo buffer, pan -600 leaves the left at 10000 and scales the right by 10^(-0.3):
// -20000 → about -10024.
TEST(SoundBuffer, StereoPanAttenuatesOnlyTheOtherSide) {
  VirtualCardOptions o;
  o.channels = 2;
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  auto buffer = makeBuffer(*device, f, 400);
  std::vector<int16_t> pcm;
  for (int i = 0; i < 100; ++i) {
    pcm.push_back(10000);
    pcm.push_back(-20000);
  }
  writeSamples(*buffer, 0, pcm);
  buffer->setPan(-600);
  buffer->play(kPlayLooping);
  device->virtualCard()->advance(10);
  auto rec = device->virtualCard()->recording();
  EXPECT_EQ(rec[0], 10000);
  EXPECT_NEAR(rec[1], -10024, 1);
}

// Accepted ranges: frequency 100 to 200000 Hz, pan ±10000, volume -10000 to 0.
TEST(SoundBuffer, ControlsCheckTheirRangeAndCapabilities) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  std::unique_ptr<SoundBuffer> plain;
  ASSERT_EQ(device->createBuffer(f, 400, 0, &plain), kSoundOk);
  EXPECT_EQ(plain->setFrequency(44100), kSoundControlUnavailable);
  EXPECT_EQ(plain->setPan(0), kSoundControlUnavailable);
  EXPECT_EQ(plain->setVolume(0), kSoundControlUnavailable);
  Event e;
  const uint32_t pos[] = {3};
  EXPECT_EQ(plain->setNotificationPositions(pos, &e), kSoundControlUnavailable);

  auto buffer = makeBuffer(*device, f, 400);
  EXPECT_EQ(buffer->setFrequency(99), kSoundInvalidParam);
  EXPECT_EQ(buffer->setFrequency(200001), kSoundInvalidParam);
  EXPECT_EQ(buffer->setFrequency(100), kSoundOk);
  EXPECT_EQ(buffer->setFrequency(200000), kSoundOk);
  EXPECT_EQ(buffer->setPan(10001), kSoundInvalidParam);
  EXPECT_EQ(buffer->setPan(-10001), kSoundInvalidParam);
  EXPECT_EQ(buffer->setVolume(1), kSoundInvalidParam);
  EXPECT_EQ(buffer->setVolume(-10001), kSoundInvalidParam);

  std::unique_ptr<SoundBuffer> bad;
  // 402 is not a whole number of 4-byte frames; size 0 and a blockAlign of 3 for stereo 16-bit
  // fail too.
  EXPECT_EQ(device->createBuffer(f, 402, kAllControls, &bad), kSoundInvalidParam);
  EXPECT_EQ(device->createBuffer(f, 0, kAllControls, &bad), kSoundInvalidParam);
  PcmFormat odd = f;
  odd.blockAlign = 3;
  EXPECT_EQ(device->createBuffer(odd, 400, kAllControls, &bad), kSoundInvalidParam);
  // A failed create leaves the output null.
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(device->setPrimaryFormat(2, 22050, 16), kSoundOk);
  EXPECT_EQ(device->primaryFormat(), PcmFormat::make(2, 22050, 16));
  EXPECT_EQ(device->setPrimaryFormat(3, 22050, 16), kSoundInvalidParam);
}

TEST(SoundBuffer, LostWhileTheDeviceIsGoneAndRestoredAfter) {
  auto device = makeCard();
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  Event event;
  auto buffer = makeBuffer(*device, f, 400);
  // One position, at the last byte, so a set after only 10 frames can come from the loss alone.
  const uint32_t pos[] = {399};
  buffer->setNotificationPositions(pos, &event);
  writeSamples(*buffer, 0, std::vector<int16_t>(200, 500));
  buffer->play(kPlayLooping);
  VirtualSoundCard* card = device->virtualCard();
  card->advance(10);

  // While the device is gone, status shows only kSoundStatusBufferLost, the buffer calls return
  // kSoundBufferLost, the card produces nothing and new buffers get kSoundNoDevice.
  card->simulateDeviceLoss();
  EXPECT_TRUE(event.tryWait()) << "the refill thread is woken to notice the loss";
  uint32_t status = 0;
  buffer->getStatus(&status);
  EXPECT_EQ(status, kSoundStatusBufferLost);
  LockedRegions r;
  EXPECT_EQ(buffer->lock(0, 4, &r), kSoundBufferLost);
  EXPECT_EQ(buffer->play(kPlayLooping), kSoundBufferLost);
  EXPECT_EQ(buffer->restore(), kSoundBufferLost);
  EXPECT_EQ(card->advance(10), 0u) << "nothing is heard while the device is gone";
  std::unique_ptr<SoundBuffer> another;
  EXPECT_EQ(device->createBuffer(f, 400, kAllControls, &another), kSoundNoDevice);

  card->simulateDeviceReturn();
  // After the device returns, restore brings back the old play state and contents; a second
  // restore also succeeds.
  EXPECT_EQ(buffer->restore(), kSoundOk);
  buffer->getStatus(&status);
  EXPECT_EQ(status, kSoundStatusPlaying | kSoundStatusLooping) << "it plays on from its cursor";
  EXPECT_EQ(buffer->restore(), kSoundOk);
  ASSERT_EQ(buffer->lock(0, 4, &r), kSoundOk);
  buffer->unlock(r);
  uint32_t before = cursorOf(*buffer);
  card->clearRecording();
  EXPECT_EQ(card->advance(10), 10u);
  // 10 frames of 4 bytes each move the cursor 40 bytes.
  EXPECT_EQ(cursorOf(*buffer), before + 40);
  EXPECT_EQ(card->recording()[0], 500);
}

// What a refill thread does: after each notification, write the part just
// played. On the flat-out clock every part must come out, in order, with
// nothing dropped or repeated.
TEST(VirtualSoundCard, FlatOutClockWaitsForEachRefill) {
  // The process id keeps parallel runs from sharing a file.
  const std::string wav = (std::filesystem::temp_directory_path() /
                           ("repetora-flat-" + std::to_string(getpid()) + ".wav")).string();
  VirtualCardOptions o;
  // The flat-out clock runs without advance; wavPath makes the card also write its output to a WAV
  // file.
  o.clock = VirtualCardOptions::Clock::kFlatOut;
  o.wavPath = wav;
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(2, 8000, 16);
  const uint32_t notifySize = 600;  // 150 frames per part
  // 600 bytes at 4 bytes per frame are 150 frames.
  const uint32_t partFrames = notifySize / 4;
  Event event;
  auto buffer = makeBuffer(*device, f, 16 * notifySize);
  std::array<uint32_t, 16> positions;
  for (uint32_t i = 0; i < 16; ++i) positions[i] = (i + 1) * notifySize - 1;
  ASSERT_EQ(buffer->setNotificationPositions(positions, &event), kSoundOk);
  auto fillPart = [&](uint32_t offset, int16_t value) {
    writeSamples(*buffer, offset, std::vector<int16_t>(notifySize / 2, value));
  };
  // The first lap is labelled 1 to 16, so the recording shows which part each frame came from.
  for (uint32_t i = 0; i < 16; ++i) fillPart(i * notifySize, static_cast<int16_t>(i + 1));

  const int kParts = 100;
  Thread refill;
  refill.start(
      [&](MessageQueue& q) {
        // Each notification means the next slot was just played, so it is refilled with the next
        // value, 17 up to 100. If the wait ends without the event, the thread returns without
        // stopping the buffer.
        uint32_t nextWrite = 0;
        int16_t nextValue = 17;
        while (nextValue <= kParts) {
          WaitResult r = q.waitEventOrMessage(event, 10s);
          if (r != WaitResult::kEvent) return;
          fillPart(nextWrite, nextValue++);
          nextWrite = (nextWrite + notifySize) % buffer->size();
        }
        buffer->stop();
      },
      ThreadPriority::kTimeCritical);
  ASSERT_EQ(buffer->play(kPlayLooping), kSoundOk);
  refill.join();
  VirtualSoundCard* card = device->virtualCard();
  // Both steps are done after join, so the recording and the WAV file are read only once play has
  // ended.
  card->waitForBlock();
  card->finishRecording();

  auto rec = card->recording();
  const size_t heard = rec.size() / 2;
  // At least 84 parts of 150 frames: the last parts written may be stopped before they are heard.
  ASSERT_GE(heard, (kParts - 16) * partFrames);
  for (size_t i = 0; i < heard; ++i) {
    // Frame i belongs to part i / 150, labelled one more, e.g. frame 2400 → 17.
    int16_t want = static_cast<int16_t>(i / partFrames + 1);
    ASSERT_EQ(rec[2 * i], want) << "frame " << i;
    ASSERT_EQ(rec[2 * i + 1], want) << "frame " << i;
  }

  // The WAV file holds the same samples behind a 44-byte header.
  std::ifstream in(wav, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(wav);
  ASSERT_EQ(bytes.size(), 44 + rec.size() * 2);
  // Reads a little-endian 32-bit field. By the WAV layout, offset 4 holds the RIFF size, 22 the
  // channels, 24 the rate and 40 the data length.
  auto u32 = [&](size_t p) { return bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16 | uint32_t(bytes[p + 3]) << 24; };
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32(24), 8000u);
  EXPECT_EQ(bytes[22], 2);
  EXPECT_EQ(u32(40), rec.size() * 2);
  for (size_t i = 0; i < rec.size(); ++i) {
    ASSERT_EQ(static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8), rec[i]) << i;
  }
}

// With a frequency other than the card's, the resampler reads ahead of what
// is heard; the clock must still stop at each notification and go on after
// the refill, never waiting for one that will not come.
TEST(VirtualSoundCard, FlatOutClockKeepsGoingWhenResampling) {
  VirtualCardOptions o;
  o.clock = VirtualCardOptions::Clock::kFlatOut;
  o.rate = 48000;
  o.channels = 2;
  o.stallTimeout = std::chrono::milliseconds(60000);
  auto device = makeCard(o);
  PcmFormat f = PcmFormat::make(2, 22050, 16);
  const uint32_t notifySize = 3304;
  Event event;
  auto buffer = makeBuffer(*device, f, 16 * notifySize);
  std::array<uint32_t, 16> positions;
  for (uint32_t i = 0; i < 16; ++i) positions[i] = (i + 1) * notifySize - 1;
  ASSERT_EQ(buffer->setNotificationPositions(positions, &event), kSoundOk);
  // 22050 * 141 / 100 = 31090 Hz in integer arithmetic.
  ASSERT_EQ(buffer->setFrequency(22050 * 141 / 100), kSoundOk);
  // Atomic because the refill thread updates it while the main thread waits.
  std::atomic<int> refills{0};
  Thread refill;
  refill.start([&](MessageQueue& q) {
    uint32_t nextWrite = 0;
    while (refills.load() < 64) {
      if (q.waitEventOrMessage(event, 10s) != WaitResult::kEvent) return;
      writeSamples(*buffer, nextWrite, std::vector<int16_t>(notifySize / 2, 3000));
      nextWrite = (nextWrite + notifySize) % buffer->size();
      refills.fetch_add(1);
    }
    buffer->stop();
  });
  ASSERT_EQ(buffer->play(kPlayLooping), kSoundOk);
  refill.join();
  EXPECT_EQ(refills.load(), 64);
  // One notification per part: the clock may have finished one more part
  // before the refill thread stopped the buffer.
  const uint64_t notified = event.setCount();
  EXPECT_GE(notified, 64u);
  EXPECT_LE(notified, 65u);
  // That many parts at 1.41 times 22050 Hz, heard at 48000 Hz, give or take
  // what the resampler reads ahead.
  // It may also have gone part of the way into the next part.
  const double perPart = (notifySize / 4) * 48000.0 / (22050 * 141 / 100);
  const auto played = static_cast<double>(device->virtualCard()->framesPlayed());
  EXPECT_GE(played, notified * perPart - 1000);
  EXPECT_LE(played, (notified + 1) * perPart + 1000);
}

TEST(AudioBackendChoice, ParsesTheEnvironmentValue) {
  AudioBackendChoice s;
  // An empty value selects SDL; "virtual" gives the flat-out clock with in-memory recording and no
  // file. "virtual:path" records to the file instead.
  ASSERT_TRUE(AudioBackendChoice::parse("", &s));
  EXPECT_EQ(s.kind, AudioBackendChoice::Kind::kSdl);
  ASSERT_TRUE(AudioBackendChoice::parse("virtual", &s));
  EXPECT_EQ(s.kind, AudioBackendChoice::Kind::kVirtual);
  EXPECT_EQ(s.virtualCard.clock, VirtualCardOptions::Clock::kFlatOut);
  EXPECT_TRUE(s.virtualCard.wavPath.empty());
  EXPECT_TRUE(s.virtualCard.recordInMemory);
  ASSERT_TRUE(AudioBackendChoice::parse("virtual:/tmp/out.wav", &s));
  EXPECT_EQ(s.virtualCard.wavPath, "/tmp/out.wav");
  EXPECT_FALSE(s.virtualCard.recordInMemory);
  ASSERT_TRUE(AudioBackendChoice::parse("sdl", &s));
  EXPECT_EQ(s.kind, AudioBackendChoice::Kind::kSdl);
  EXPECT_FALSE(AudioBackendChoice::parse("alsa", &s));
  // A longer word is not taken as "virtual", and a failed parse leaves the previous kind in place.
  EXPECT_FALSE(AudioBackendChoice::parse("virtuals", &s));
  EXPECT_EQ(s.kind, AudioBackendChoice::Kind::kSdl);

  // The test main selects the virtual card.
  std::unique_ptr<SoundDevice> device;
  // This overload takes no choice and uses the one the test main selected.
  ASSERT_EQ(SoundDevice::create(PcmFormat::make(2, 22050, 16), &device), kSoundOk);
  EXPECT_STREQ(device->backendName(), "virtual");
  EXPECT_NE(device->virtualCard(), nullptr);
}
