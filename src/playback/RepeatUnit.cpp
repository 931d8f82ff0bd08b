/*
 * Holds the four capture buffers. The constructor allocates each buffer, leaving capacity 0 when
 * an allocation fails. append copies PCM into one buffer until it is full, and allAllocated
 * reports whether every buffer got its memory.
 */
#include "playback/RepeatUnit.h"

#include <cstring>
#include <new>

namespace repetora::playback {

bool RepeatUnit::append(const std::uint8_t* pcm, std::uint32_t bytes) {
  if (!samples) return false;
  const std::uint32_t length0 = length.load(std::memory_order_relaxed);
  const std::uint32_t used = length0 < capacity ? length0 : capacity;
  // The sum is taken in 64 bits so that a large count cannot wrap. A block that exactly reaches
  // the capacity takes the fill branch. For example, with capacity 100, 90 used and 10 bytes
  // offered, all 10 bytes are copied, length becomes 100 and the call answers false.
  if (static_cast<std::uint64_t>(used) + bytes < capacity) {
    std::memcpy(samples.get() + used, pcm, bytes);
    length.store(used + bytes, std::memory_order_relaxed);
    return true;
  }
  std::memcpy(samples.get() + used, pcm, capacity - used);
  length.store(capacity, std::memory_order_relaxed);
  return false;
}

UnitBuffers::UnitBuffers(std::uint32_t unitCapacity, std::uint32_t repeatCapacity) {
  for (int i = 0; i < kCount; ++i) {
    // The last index is the sentence-repeat buffer, so it gets the repeat capacity.
    const std::uint32_t capacity = i == kCount - 1 ? repeatCapacity : unitCapacity;
    units_[i].samples.reset(new (std::nothrow) std::uint8_t[capacity]);
    // A capacity of 0 after a failed allocation keeps append from writing anywhere.
    units_[i].capacity = units_[i].samples ? capacity : 0;
  }
}

bool UnitBuffers::allAllocated() const {
  for (const RepeatUnit& unit : units_) {
    if (!unit.allocated()) return false;
  }
  return true;
}

}  // namespace repetora::playback
