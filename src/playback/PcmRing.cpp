/*
 * Lifetime and inspection helpers for the single-producer, single-consumer PCM ring; each one
 * reads or clears the slot counts that hand buffers from the play thread to the sound output.
 */
#include "playback/PcmRing.h"

namespace repetora::playback {

void PcmRing::reset() {
  freeAll();
  ringWriteIndex.store(0, std::memory_order_relaxed);
  ringReadIndex.store(0, std::memory_order_relaxed);
}

void PcmRing::freeAll() {
  for (PcmSlot& slot : slots) slot.count.store(0, std::memory_order_release);
}

std::uint32_t PcmRing::queuedBytes() const {
  int index = ringReadIndex.load(std::memory_order_relaxed);
  if (index < 0 || index >= kSlots) return 0;
  std::uint32_t total = 0;
  // Sums filled slots in reading order and stops at the first free one, so at most kSlots slots
  // are counted.
  for (int i = 0; i < kSlots; ++i) {
    const std::int32_t count = slots[index].count.load(std::memory_order_acquire);
    if (count < 1) break;
    total += static_cast<std::uint32_t>(count);
    index = next(index);
  }
  return total;
}

bool PcmRing::empty() const {
  for (const PcmSlot& slot : slots) {
    if (slot.count.load(std::memory_order_acquire) != 0) return false;
  }
  return true;
}

}  // namespace repetora::playback
