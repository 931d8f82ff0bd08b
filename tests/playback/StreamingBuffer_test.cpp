/*
 * Tests the playback output path. NotifySizeFor picks a part size from the PCM format,
 * CreateStreamingBuffer builds a sixteen-part sound buffer that signals an event at each part's
 * end, and BlockReader moves PCM from the context's six-slot ring into that buffer. The tests
 * drive a virtual card whose clock moves only through advance(). They fill ring slots with bytes
 * that encode their own slot and offset, then check the buffer's contents, cursor and write
 * offset, and its handling of device loss and return.
 */
#include "playback/StreamingBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/SoundResult.h"
#include "platform/audio/VirtualSoundCard.h"
#include "platform/thread/Event.h"
#include "playback/BlockReader.h"
#include "playback/PlayerContext.h"

namespace repetora::playback {
namespace {

using platform::PcmFormat;

// Byte i of slot s holds (s * 37 + i) & 0xFF, so every byte says where it
// came from.
std::uint8_t patternByte(int slot, int i) { return static_cast<std::uint8_t>((slot * 37 + i) & 0xFF); }

// Fills the first bytes of a ring slot with its pattern and sets the slot's count to that many; a
// count of 0 marks a free slot.
void fillSlot(PlayerContext& context, int slot, int bytes) {
  PcmSlot& s = context.ring.slots[slot];
  for (int i = 0; i < bytes; ++i) s.data[i] = patternByte(slot, i);
  s.count.store(bytes);
}

// Creates a virtual card whose clock moves only when a test calls advance(). It is made for 22050
// Hz stereo, while buffers created on it may use other formats.
std::unique_ptr<platform::SoundDevice> manualDevice() {
  platform::AudioBackendChoice choice;
  choice.kind = platform::AudioBackendChoice::Kind::kVirtual;
  choice.virtualCard.clock = platform::VirtualCardOptions::Clock::kManual;
  std::unique_ptr<platform::SoundDevice> device;
  EXPECT_EQ(platform::SoundDevice::create(choice, PcmFormat::make(2, 22050, 16), &device),
            platform::kSoundOk);
  return device;
}

// The bytes of a sound buffer, read through a lock of the whole buffer.
std::vector<std::uint8_t> contents(platform::SoundBuffer& buffer) {
  platform::LockedRegions regions;
  // The lock takes kLockEntireBuffer, so the whole buffer is expected in the first region.
  EXPECT_EQ(buffer.lock(0, buffer.size(), &regions, platform::kLockEntireBuffer), platform::kSoundOk);
  std::vector<std::uint8_t> bytes(regions.data1, regions.data1 + regions.bytes1);
  buffer.unlock(regions);
  return bytes;
}

TEST(NotifySize, FollowsTheRateRule) {
  struct Case {
    std::uint32_t rate;
    int channels;
    std::uint32_t notifySize;
  } cases[] = {
      {44100, 2, 4408},  // 11025 x 0.4 = 4410, down to whole frames
      {22050, 2, 3304},  // 5512 x 0.6 = 3307.2
      {30000, 2, 3000},  // from 30000 Hz on: 0.4
      {29999, 2, 4496},  // below: 0.6 (7499 x 0.6 = 4499.4)
      {48000, 2, 4800},
      {8000, 1, 600},
      {11025, 1, 826},
  };
  // As a worked case, 8000 Hz mono is 16000 bytes a second; a sixteenth of that is 1000, and times
  // 0.6 gives 600, already whole 2-byte frames.
  for (const Case& c : cases) {
    EXPECT_EQ(NotifySizeFor(PcmFormat::make(c.channels, c.rate, 16)), c.notifySize)
        << c.rate << " Hz, " << c.channels << " channels";
  }
}

class StreamingBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = manualDevice();
    card = device->virtualCard();
    ASSERT_NE(card, nullptr);
  }

  // A streaming buffer for a file of this format, created as a session does.
  void create(int channels, std::uint32_t rate) {
    context.outputFormat = PcmFormat::make(channels, rate, 16);
    std::uint32_t bufferRate = 0;
    // The returned part size is positive on success, and the buffer's rate must equal the file's
    // rate.
    const int notify = CreateStreamingBuffer(*device, context, nullptr, event, &buffer, &bufferRate);
    ASSERT_GT(notify, 0);
    EXPECT_EQ(bufferRate, rate);
    part = static_cast<std::uint32_t>(notify);
  }

  PlayerContext context;
  platform::Event event;
  std::unique_ptr<platform::SoundDevice> device;
  platform::VirtualSoundCard* card = nullptr;
  std::unique_ptr<StreamingBuffer> buffer;
  std::uint32_t part = 0;
};

TEST_F(StreamingBufferTest, HasSixteenPartsEachSignallingAtItsEnd) {
  create(2, 44100);
  EXPECT_EQ(part, 4408u);
  // 16 parts of 4408 bytes make 70528 bytes.
  EXPECT_EQ(buffer->bufferSize(), 16u * 4408u);
  EXPECT_EQ(buffer->buffer().size(), 16u * 4408u);
  ASSERT_EQ(buffer->Start(), platform::kSoundOk);
  EXPECT_FALSE(event.tryWait());
  card->advance(part / 4 - 1);  // the cursor stops one frame short of the first position
  EXPECT_FALSE(event.tryWait());
  card->advance(1);
  EXPECT_TRUE(event.tryWait());
  // Each further part's worth of frames signals the event again.
  card->advance(part / 4);
  EXPECT_TRUE(event.tryWait());
}

TEST_F(StreamingBufferTest, ReaderThatCannotOpenGivesMinusOne) {
  context.outputFormat = PcmFormat{};
  // Zero channels make the reader fail to open, so creation returns -1 and leaves no buffer.
  context.outputFormat.channels = 0;
  EXPECT_EQ(CreateStreamingBuffer(*device, context, nullptr, event, &buffer, nullptr), -1);
  EXPECT_EQ(buffer, nullptr);
}

class BlockReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context.outputFormat = PcmFormat::make(2, 44100, 16);
    ASSERT_TRUE(reader.Open());
    context.isPlaying.store(true);
    // The 0xEE filler shows any byte written beyond what Read reports.
    out.assign(20000, 0xEE);
  }

  std::uint32_t read(std::uint32_t requested) {
    // Preset to a value no call should return, so a Read that leaves it unset fails the check.
    std::uint32_t delivered = 12345;
    EXPECT_EQ(reader.Read(out.data(), requested, &delivered), platform::kSoundOk);
    return delivered;
  }

  PlayerContext context;
  BlockReader reader{context, nullptr};
  std::vector<std::uint8_t> out;
};

TEST_F(BlockReaderTest, DeliversNothingWhileNotPlaying) {
  fillSlot(context, 0, 8000);
  // Even a full slot is left untouched while isPlaying is false.
  context.isPlaying.store(false);
  EXPECT_EQ(read(4408), 0u);
  EXPECT_EQ(context.ring.slots[0].count.load(), 8000);
}

TEST_F(BlockReaderTest, DeliversNothingFromAnEmptyRing) { EXPECT_EQ(read(4408), 0u); }

TEST_F(BlockReaderTest, SmallerRequestLeavesTheSlotTailAtItsStart) {
  fillSlot(context, 0, 10000);
  EXPECT_EQ(read(4408), 4408u);
  for (int i = 0; i < 4408; ++i) ASSERT_EQ(out[i], patternByte(0, i)) << i;
  // A partial take moves the slot's remaining bytes to its start and leaves the read index on that
  // slot.
  EXPECT_EQ(context.ring.slots[0].count.load(), 10000 - 4408);
  for (int i = 0; i < 10000 - 4408; ++i) {
    ASSERT_EQ(context.ring.slots[0].data[i], patternByte(0, 4408 + i)) << i;
  }
  EXPECT_EQ(context.ring.ringReadIndex.load(), 0);
}

TEST_F(BlockReaderTest, TakesWholeSlotsThenPartOfTheNext) {
  fillSlot(context, 0, 3000);
  fillSlot(context, 1, 3000);
  fillSlot(context, 2, 5000);
  // The read takes 3000 + 3000 bytes from the first two slots, then 2000 of slot 2's 5000; the
  // index stops on the slot that still holds bytes.
  EXPECT_EQ(read(8000), 8000u);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(out[i], patternByte(0, i));
    ASSERT_EQ(out[3000 + i], patternByte(1, i));
  }
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(out[6000 + i], patternByte(2, i));
  EXPECT_EQ(context.ring.slots[0].count.load(), 0);
  EXPECT_EQ(context.ring.slots[1].count.load(), 0);
  EXPECT_EQ(context.ring.slots[2].count.load(), 3000);
  EXPECT_EQ(context.ring.slots[2].data[0], patternByte(2, 2000));
  EXPECT_EQ(context.ring.ringReadIndex.load(), 2);
}

TEST_F(BlockReaderTest, StopsAtAFreeSlot) {
  fillSlot(context, 0, 3000);
  // Slot 1 is free, so delivery ends at 3000 bytes and the index moves past the drained slot 0.
  EXPECT_EQ(read(4408), 3000u);
  EXPECT_EQ(context.ring.ringReadIndex.load(), 1);
  EXPECT_EQ(out[3000], 0xEE);  // nothing written past what was delivered
}

TEST_F(BlockReaderTest, WrapsAroundTheSixSlots) {
  context.ring.ringReadIndex.store(5);
  fillSlot(context, 5, 1000);
  fillSlot(context, 0, 1000);
  // The read takes 1000 bytes from slot 5, then 500 from slot 0, wrapping the index from 5 to 0.
  EXPECT_EQ(read(1500), 1500u);
  EXPECT_EQ(out[999], patternByte(5, 999));
  EXPECT_EQ(out[1000], patternByte(0, 0));
  EXPECT_EQ(context.ring.ringReadIndex.load(), 0);
  EXPECT_EQ(context.ring.slots[0].count.load(), 500);
}

TEST_F(BlockReaderTest, TakesAtMost16000Bytes) {
  for (int s = 0; s < PcmRing::kSlots; ++s) fillSlot(context, s, PcmSlot::kBytes);
  // Each slot holds 15000 bytes here, since slot 1 keeps 14000 after giving 1000. So the 16000
  // cap, not the request or the ring, ends the read.
  EXPECT_EQ(read(20000), 16000u);
  EXPECT_EQ(out[14999], patternByte(0, 14999));
  EXPECT_EQ(out[15999], patternByte(1, 999));
  EXPECT_EQ(out[16000], 0xEE);
  EXPECT_EQ(context.ring.slots[1].count.load(), 14000);
}

TEST_F(StreamingBufferTest, WholeFillTakes16000BytesAndSilencesTheRest) {
  create(2, 44100);
  for (int s = 0; s < PcmRing::kSlots; ++s) fillSlot(context, s, PcmSlot::kBytes);
  context.isPlaying.store(true);
  // FillWhole writes from the buffer's start: 16000 bytes of ring data, then zeros up to 70528.
  ASSERT_EQ(buffer->FillWhole(), platform::kSoundOk);
  const std::vector<std::uint8_t> bytes = contents(buffer->buffer());
  ASSERT_EQ(bytes.size(), 70528u);
  for (int i = 0; i < 15000; ++i) ASSERT_EQ(bytes[i], patternByte(0, i)) << i;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[15000 + i], patternByte(1, i)) << i;
  for (std::size_t i = 16000; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(StreamingBufferTest, NotificationRefillsThePartAfterTheLastOne) {
  create(2, 44100);
  ASSERT_EQ(buffer->Start(), platform::kSoundOk);
  context.isPlaying.store(true);
  fillSlot(context, 0, PcmSlot::kBytes);
  // The first notification fills part 0 and moves the write offset to the start of part 1.
  ASSERT_EQ(buffer->HandleNotification(), platform::kSoundOk);
  EXPECT_EQ(buffer->nextWriteOffset(), part);
  // Only 1000 bytes left for the second part: the rest of it is silence.
  context.ring.slots[0].count.store(0);
  // Emptying slot 0 and moving the index to slot 1 leaves exactly 1000 bytes queued.
  context.ring.ringReadIndex.store(1);
  fillSlot(context, 1, 1000);
  ASSERT_EQ(buffer->HandleNotification(), platform::kSoundOk);
  const std::vector<std::uint8_t> bytes = contents(buffer->buffer());
  for (std::uint32_t i = 0; i < part; ++i) ASSERT_EQ(bytes[i], patternByte(0, i)) << i;
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(bytes[part + i], patternByte(1, i)) << i;
  for (std::uint32_t i = 1000; i < part; ++i) ASSERT_EQ(bytes[part + i], 0) << i;
  // The write offset comes round to 0 after 16 parts.
  for (int n = 2; n < StreamingBuffer::kParts; ++n) ASSERT_EQ(buffer->HandleNotification(), platform::kSoundOk);
  EXPECT_EQ(buffer->nextWriteOffset(), 0u);
}

TEST_F(StreamingBufferTest, PartThatWouldWrapFails) {
  context.outputFormat = PcmFormat::make(2, 44100, 16);
  const std::uint32_t notify = NotifySizeFor(context.outputFormat);
  // A buffer four bytes short of sixteen parts: the last part wraps.
  std::unique_ptr<platform::SoundBuffer> platformBuffer;
  // Sixteen parts would need 16 x 4408 bytes, so a buffer four bytes smaller makes the sixteenth
  // part run past the end.
  ASSERT_EQ(device->createBuffer(context.outputFormat, 16 * notify - 4, 0x181E0, &platformBuffer),
            platform::kSoundOk);
  auto reader = std::make_unique<BlockReader>(context, nullptr);
  ASSERT_TRUE(reader->Open());
  StreamingBuffer odd(std::move(platformBuffer), std::move(reader), notify);
  for (int n = 0; n < StreamingBuffer::kParts - 1; ++n) ASSERT_EQ(odd.HandleNotification(), platform::kSoundOk);
  // Parts 0 to 14 fit; the sixteenth would cross the buffer's end, and its refill fails instead of
  // wrapping.
  EXPECT_EQ(odd.HandleNotification(), platform::kSoundFailed);
}

TEST_F(StreamingBufferTest, EmptyRingWritesSilenceWhileTheCursorMoves) {
  create(2, 22050);
  ASSERT_EQ(buffer->Start(), platform::kSoundOk);
  context.isPlaying.store(true);
  // 22050 Hz stereo gives 3304-byte parts of 826 four-byte frames each.
  const std::size_t partFrames = part / 4;
  for (int n = 1; n <= 20; ++n) {
    card->advance(partFrames);
    ASSERT_TRUE(event.tryWait()) << n;
    ASSERT_EQ(buffer->HandleNotification(), platform::kSoundOk);
    std::uint32_t cursor = 0;
    buffer->buffer().getCurrentPosition(&cursor, nullptr);
    // After each handled part the cursor and write offset agree, and both come back to 0 at n =
    // 16.
    ASSERT_EQ(cursor, (n * part) % buffer->bufferSize()) << n;
    ASSERT_EQ(buffer->nextWriteOffset(), (n * part) % buffer->bufferSize()) << n;
  }
  std::uint32_t status = 0;
  buffer->buffer().getStatus(&status);
  EXPECT_TRUE(status & platform::kSoundStatusPlaying);
  // With nothing queued only silence reaches the card, yet the card keeps playing and records 20 x
  // 826 frames.
  for (std::int16_t s : card->recording()) ASSERT_EQ(s, 0);
  EXPECT_EQ(card->recordedFrames(), 20 * partFrames);
  const StreamStats stats = buffer->stats();
  // No ring bytes were written, so firstDataAt stays at -1.
  EXPECT_EQ(stats.dataBytes, 0u);
  EXPECT_EQ(stats.firstDataAt, -1);
}

TEST_F(StreamingBufferTest, LostBufferIsRestoredAndRefilledWhenTheDeviceReturns) {
  create(2, 44100);
  ASSERT_EQ(buffer->Start(), platform::kSoundOk);
  card->simulateDeviceLoss();
  EXPECT_TRUE(event.tryWait());  // the loss wakes the thread serving the buffer
  std::uint32_t status = 0;
  buffer->buffer().getStatus(&status);
  ASSERT_TRUE(status & platform::kSoundStatusBufferLost);

  context.isPlaying.store(true);
  fillSlot(context, 0, 6000);
  int tries = 0;
  // The device comes back on another thread after 60 ms, while HandleNotification keeps retrying.
  std::thread back([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    card->simulateDeviceReturn();
  });
  // The callback is asked between restore attempts, and false means keep trying.
  const int result = buffer->HandleNotification([&] {
    ++tries;
    return false;
  });
  back.join();
  EXPECT_EQ(result, platform::kSoundOk);
  EXPECT_GE(tries, 2);  // it kept retrying while the device was away
  buffer->buffer().getStatus(&status);
  EXPECT_FALSE(status & platform::kSoundStatusBufferLost);
  EXPECT_TRUE(status & platform::kSoundStatusPlaying);
  // Refilled as a whole: the queued PCM from the start, silence after it.
  const std::vector<std::uint8_t> bytes = contents(buffer->buffer());
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(bytes[i], patternByte(0, i)) << i;
  for (std::size_t i = 6000; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  // And it plays on.
  card->advance(part / 4);
  EXPECT_TRUE(event.tryWait());
  EXPECT_EQ(buffer->HandleNotification(), platform::kSoundOk);
}

TEST_F(StreamingBufferTest, RestoreGivesUpWhenAskedToQuit) {
  create(2, 44100);
  ASSERT_EQ(buffer->Start(), platform::kSoundOk);
  card->simulateDeviceLoss();
  int tries = 0;
  // The callback answers true on its third call, which ends the retries; the result is still
  // kSoundOk and the buffer stays lost.
  EXPECT_EQ(buffer->HandleNotification([&] { return ++tries >= 3; }), platform::kSoundOk);
  EXPECT_EQ(tries, 3);
  std::uint32_t status = 0;
  buffer->buffer().getStatus(&status);
  EXPECT_TRUE(status & platform::kSoundStatusBufferLost);
}

}  // namespace
}  // namespace repetora::playback
