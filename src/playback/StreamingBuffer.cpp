/*
 * Streams PCM from a BlockReader into a looping sound buffer made of kParts equal parts.
 * CreateStreamingBuffer probes the reader for the rate, sizes a part with NotifySizeFor, creates
 * the buffer and sets one notification at the last byte of each part; the constructor prefills it.
 * Start clears the counters, rewinds, refills and plays looping. Each HandleNotification then
 * refills the next part in turn, or restores and refills the whole buffer when the device was
 * lost. account keeps the byte counts that stats reads.
 */
#include "playback/StreamingBuffer.h"

#include <array>
#include <cstring>

#include "platform/audio/SoundDevice.h"
#include "platform/audio/SoundResult.h"
#include "platform/thread/Sleep.h"
#include "playback/PlayerContext.h"

namespace repetora::playback {
namespace {

// Frequency, pan, volume, notification, global focus, precise cursor.
constexpr std::uint32_t kStreamingBufferFlags = 0x181E0;
// The pause between restore attempts while the device stays lost.
constexpr int kRestoreRetryMs = 10;

// A failed status read counts as not lost; only a successful read with the lost bit set does.
bool isLost(platform::SoundBuffer& buffer) {
  std::uint32_t status = 0;
  return buffer.getStatus(&status) == platform::kSoundOk &&
         (status & platform::kSoundStatusBufferLost) != 0;
}

}  // namespace

StreamingBuffer::StreamingBuffer(std::unique_ptr<platform::SoundBuffer> buffer,
                                 std::unique_ptr<BlockReader> reader, std::uint32_t notifySize)
    : buffer_(std::move(buffer)),
      reader_(std::move(reader)),
      notifySize_(notifySize),
      bufferSize_(notifySize * kParts) {
  FillWhole();
  buffer_->setCurrentPosition(0);
}

int StreamingBuffer::Start() {
  // The counters restart with each play; a firstDataAt of -1 means no real PCM has been written
  // yet.
  bytesWritten_.store(0, std::memory_order_relaxed);
  firstDataAt_.store(-1, std::memory_order_relaxed);
  dataEndAt_.store(0, std::memory_order_relaxed);
  dataBytes_.store(0, std::memory_order_relaxed);
  int result = Reset();
  if (result < 0) return result;
  result = FillWhole();
  if (result < 0) return result;
  return buffer_->play(platform::kPlayLooping);
}

int StreamingBuffer::Stop() { return buffer_->stop(); }

int StreamingBuffer::Reset() {
  // The next refill targets part 0, matching the play position set at the end.
  nextWriteOffset_.store(0, std::memory_order_relaxed);
  if (isLost(*buffer_)) {
    int result = buffer_->restore();
    if (result < 0) return result;
    result = FillWhole();
    if (result < 0) return result;
  }
  reader_->Rewind();
  return buffer_->setCurrentPosition(0);
}

void StreamingBuffer::account(std::uint32_t delivered, std::uint32_t written) {
  // fetch_add returns the earlier total, so at is the stream offset where this write begins. For
  // example, with 8000 written and a 2000-byte write that holds 500 delivered bytes, dataEndAt
  // becomes 8500.
  const std::uint64_t at = bytesWritten_.fetch_add(written, std::memory_order_relaxed);
  // A write of pure silence only advances bytesWritten.
  if (delivered == 0) return;
  std::int64_t none = -1;
  // The exchange succeeds only while the value is still -1, so the offset of the first data is
  // kept.
  firstDataAt_.compare_exchange_strong(none, static_cast<std::int64_t>(at),
                                       std::memory_order_relaxed);
  dataEndAt_.store(at + delivered, std::memory_order_relaxed);
  dataBytes_.fetch_add(delivered, std::memory_order_relaxed);
}

StreamStats StreamingBuffer::stats() const {
  StreamStats s;
  s.bytesWritten = bytesWritten_.load(std::memory_order_relaxed);
  s.firstDataAt = firstDataAt_.load(std::memory_order_relaxed);
  s.dataEndAt = dataEndAt_.load(std::memory_order_relaxed);
  s.dataBytes = dataBytes_.load(std::memory_order_relaxed);
  return s;
}

int StreamingBuffer::FillWhole() {
  if (isLost(*buffer_)) {
    const int result = buffer_->restore();
    if (result < 0) return result;
  }
  platform::LockedRegions regions;
  const int result = buffer_->lock(0, bufferSize_, &regions, platform::kLockEntireBuffer);
  if (result < 0) return result;
  std::uint32_t delivered = 0;
  reader_->Read(regions.data1, regions.bytes1, &delivered);
  // Any shortfall from the reader is padded with its silence byte.
  if (delivered < regions.bytes1) {
    std::memset(regions.data1 + delivered, reader_->silenceByte(), regions.bytes1 - delivered);
  }
  if (regions.data2 != nullptr) std::memset(regions.data2, reader_->silenceByte(), regions.bytes2);
  // Silence counts toward bytesWritten but not toward dataBytes.
  account(delivered, regions.bytes1 + regions.bytes2);
  return buffer_->unlock(regions);
}

int StreamingBuffer::restoreUntilBack(const std::function<bool()>& giveUp, bool* gaveUp) {
  *gaveUp = false;
  for (;;) {
    const int result = buffer_->restore();
    // Anything other than lost ends the loop, whether it is success or another failure.
    if (result != platform::kSoundBufferLost) return result;
    // Without this the thread could not be asked to quit while the device
    // stays away.
    if (giveUp && giveUp()) {
      *gaveUp = true;
      // Giving up reports success with gaveUp set, and the caller then returns without refilling.
      return platform::kSoundOk;
    }
    platform::sleepMs(kRestoreRetryMs);
  }
}

int StreamingBuffer::HandleNotification(const std::function<bool()>& giveUp) {
  bool lost = isLost(*buffer_);
  platform::LockedRegions regions;
  const std::uint32_t offset = nextWriteOffset_.load(std::memory_order_relaxed);
  int result = platform::kSoundBufferLost;
  if (!lost) {
    result = buffer_->lock(offset, notifySize_, &regions);
    // The device may go away between the status and the lock.
    lost = result == platform::kSoundBufferLost;
  }
  if (lost) {
    bool gaveUp = false;
    result = restoreUntilBack(giveUp, &gaveUp);
    // After a restore the whole buffer is refilled, and nextWriteOffset is left where it was.
    if (result < 0 || gaveUp) return result;
    return FillWhole();
  }
  if (result < 0) return result;
  // The refill writes a single contiguous region; a lock split at the buffer end is released and
  // reported as a failure.
  if (regions.data2 != nullptr) {
    buffer_->unlock(regions);
    return platform::kSoundFailed;
  }
  std::uint32_t delivered = 0;
  reader_->Read(regions.data1, regions.bytes1, &delivered);
  if (delivered < regions.bytes1) {
    std::memset(regions.data1 + delivered, reader_->silenceByte(), regions.bytes1 - delivered);
  }
  account(delivered, regions.bytes1);
  result = buffer_->unlock(regions);
  // This wraps modulo the buffer size, so a refill of the last part sets the next offset back to
  // 0.
  nextWriteOffset_.store((offset + regions.bytes1) % bufferSize_, std::memory_order_relaxed);
  return result;
}

std::uint32_t NotifySizeFor(const platform::PcmFormat& format) {
  const std::uint32_t blockAlign = format.blockAlign == 0 ? 1 : format.blockAlign;
  // At 44100 Hz with blockAlign 4, 176400 >> 4 gives 11025, times 0.4 gives 4410, and dropping
  // 4410 % 4 gives 4408.
  const std::uint32_t x = (format.samplesPerSec * blockAlign) >> 4;
  const double factor = format.samplesPerSec >= 30000 ? 0.4 : 0.6;
  const auto size = static_cast<std::uint32_t>(x * factor);
  // The size is rounded down to whole frames; a blockAlign of 0 was treated as 1 above.
  return size - size % blockAlign;
}

int CreateStreamingBuffer(platform::SoundDevice& device, PlayerContext& context,
                          modules::CompanionModules* modules, platform::Event& notifyEvent,
                          std::unique_ptr<StreamingBuffer>* result, std::uint32_t* sampleRate) {
  {
    // The probe reader lives only long enough to learn the rate; -1 means the source could not be
    // opened.
    BlockReader probe(context, modules);
    if (!probe.Open()) return -1;
    if (sampleRate) *sampleRate = probe.format().samplesPerSec;
  }
  const std::uint32_t notifySize = NotifySizeFor(context.outputFormat);
  result->reset();

  auto reader = std::make_unique<BlockReader>(context, modules);
  // Every failure after the probe returns -2, including a part size of 0.
  if (!reader->Open() || notifySize == 0) return -2;
  std::unique_ptr<platform::SoundBuffer> buffer;
  if (device.createBuffer(reader->format(), notifySize * StreamingBuffer::kParts,
                          kStreamingBufferFlags, &buffer) < 0) {
    return -2;
  }
  std::array<std::uint32_t, StreamingBuffer::kParts> positions{};
  for (int i = 0; i < StreamingBuffer::kParts; ++i) {
    // A part size of 4408 puts the notifications at byte 4407, byte 8815, and so on.
    positions[i] = static_cast<std::uint32_t>(i + 1) * notifySize - 1;
  }
  if (buffer->setNotificationPositions(positions, &notifyEvent) < 0) return -2;
  *result = std::make_unique<StreamingBuffer>(std::move(buffer), std::move(reader), notifySize);
  // On success the result is the positive part size.
  return static_cast<int>(notifySize);
}

}  // namespace repetora::playback
