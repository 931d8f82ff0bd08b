#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundBuffer.h"
#include "playback/BlockReader.h"

namespace repetora::platform {
class Event;
class SoundDevice;
}  // namespace repetora::platform

namespace repetora::playback {

// What went into the buffer since the last Start, in the order it is played
// (valid while the device is not lost). Offline rendering uses it to find the
// heard PCM among the silence around it.
struct StreamStats {
  std::uint64_t bytesWritten = 0;  // buffer bytes written, PCM and silence
  std::int64_t firstDataAt = -1;   // where the first PCM byte from the ring went; -1 none yet
  std::uint64_t dataEndAt = 0;     // just past the last PCM byte from the ring
  std::uint64_t dataBytes = 0;     // PCM bytes from the ring
};

// One looping sound buffer cut into 16 parts, refilled part by part through
// its BlockReader as the play cursor passes the end of each part.
class StreamingBuffer {
 public:
  static constexpr int kParts = 16;

  // Fills the whole buffer once through the reader and puts the play cursor
  // at 0.
  StreamingBuffer(std::unique_ptr<platform::SoundBuffer> buffer,
                  std::unique_ptr<BlockReader> reader, std::uint32_t notifySize);
  StreamingBuffer(const StreamingBuffer&) = delete;
  StreamingBuffer& operator=(const StreamingBuffer&) = delete;

  // Reset, FillWhole, then play looping. The first failure.
  int Start();
  int Stop();
  // Next part to refill 0; a lost buffer restored and refilled; cursor 0.
  int Reset();
  // Restores a lost buffer, then fills all of it through the reader; what
  // the reader does not deliver is silence.
  int FillWhole();
  // Refills the part after the last one written. A lost buffer is restored
  // (retrying every 10 ms while giveUp, if given, answers false) and refilled
  // whole. Fails when the part would wrap.
  int HandleNotification(const std::function<bool()>& giveUp = {});

  platform::SoundBuffer& buffer() { return *buffer_; }
  std::uint32_t notifySize() const { return notifySize_; }
  std::uint32_t bufferSize() const { return bufferSize_; }
  std::uint32_t nextWriteOffset() const { return nextWriteOffset_.load(std::memory_order_relaxed); }
  StreamStats stats() const;

 private:
  int restoreUntilBack(const std::function<bool()>& giveUp, bool* gaveUp);
  void account(std::uint32_t delivered, std::uint32_t written);

  std::unique_ptr<platform::SoundBuffer> buffer_;
  std::unique_ptr<BlockReader> reader_;
  const std::uint32_t notifySize_;
  const std::uint32_t bufferSize_;
  std::atomic<std::uint32_t> nextWriteOffset_{0};

  std::atomic<std::uint64_t> bytesWritten_{0};
  std::atomic<std::int64_t> firstDataAt_{-1};
  std::atomic<std::uint64_t> dataEndAt_{0};
  std::atomic<std::uint64_t> dataBytes_{0};
};

// Bytes per part for a format: (rate x block align) >> 4, times 0.4 from
// 30000 Hz up and 0.6 below, truncated, then brought down to whole frames.
std::uint32_t NotifySizeFor(const platform::PcmFormat& format);

// Creates the streaming buffer of a session on `device`, in the format of
// the context's outputFormat, with 16 notification positions signalling
// notifyEvent. An existing *result is destroyed first. Returns notifySize,
// -1 when the reader cannot be opened, -2 when the buffer or its
// notifications cannot be set up. *sampleRate gets the reader's rate.
int CreateStreamingBuffer(platform::SoundDevice& device, PlayerContext& context,
                          modules::CompanionModules* modules, platform::Event& notifyEvent,
                          std::unique_ptr<StreamingBuffer>* result, std::uint32_t* sampleRate);

}  // namespace repetora::playback
