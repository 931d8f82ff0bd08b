#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace repetora::playback {

// One slot of decoded PCM handed from the play thread to the sound output.
// count 0: free, the producer may fill it; count > 0: that many bytes of
// interleaved 16-bit PCM, owned by the consumer until it stores 0 again.
// The count is stored with release after the bytes and loaded with acquire
// before them.
struct PcmSlot {
  static constexpr std::int32_t kBytes = 15000;

  PcmSlot() : data(new std::uint8_t[kBytes]()) {}

  const std::unique_ptr<std::uint8_t[]> data;
  std::atomic<std::int32_t> count{0};
};

// Six slots used in turn by one producer (ringWriteIndex) and one consumer
// (ringReadIndex). The buffers live as long as the ring, so a thread that is
// late to see a session end never touches freed memory.
struct PcmRing {
  static constexpr int kSlots = 6;

  std::array<PcmSlot, kSlots> slots;
  std::atomic<std::int32_t> ringWriteIndex{0};
  std::atomic<std::int32_t> ringReadIndex{0};

  static int next(int index) { return (index + 1) % kSlots; }

  // Every slot free, both indices 0. Only while neither side runs.
  void reset();
  // Every slot free; the indices stay.
  void freeAll();
  // Bytes the consumer would find from ringReadIndex on without a gap.
  std::uint32_t queuedBytes() const;
  bool empty() const;
};

}  // namespace repetora::playback
