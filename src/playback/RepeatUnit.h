#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace repetora::playback {

inline constexpr std::uint32_t UNIT_CAPACITY = 16000000;
inline constexpr std::uint32_t REPEAT_CAPACITY = 8000000;

// One buffer of captured PCM (16-bit, interleaved, in the format of the file
// it came from): an audio unit, or the sentence-repeat buffer. The play
// thread appends and replays; the window thread empties it and moves the
// replay position, so both of those are atomic.
struct RepeatUnit {
  std::unique_ptr<std::uint8_t[]> samples;  // nullptr when allocation failed
  std::uint32_t capacity = 0;
  std::atomic<std::uint32_t> length{0};
  std::atomic<std::uint32_t> replayPosition{0};

  // Where the latest capture span came from; kept by the play thread when a
  // span closes and read by the save commands.
  std::int32_t sourceStart = 0;
  std::int32_t sourceEnd = 0;
  char sourcePath[256] = {};
  std::int32_t sampleRate = -1;
  std::int32_t channels = 0;
  std::int32_t versionIndex = 0;
  std::int32_t vbrKind = 0;

  bool allocated() const { return samples != nullptr; }

  // The capture step: appends the bytes when they fit below the capacity;
  // otherwise fills the buffer up to its capacity and returns false (the
  // rest is dropped, and so is everything a full buffer is offered).
  bool append(const std::uint8_t* pcm, std::uint32_t bytes);
};

// The three audio units (0..2) and the sentence-repeat buffer (3), allocated
// once for the life of the window.
class UnitBuffers {
 public:
  static constexpr int kCount = 4;

  explicit UnitBuffers(std::uint32_t unitCapacity = UNIT_CAPACITY,
                       std::uint32_t repeatCapacity = REPEAT_CAPACITY);
  UnitBuffers(const UnitBuffers&) = delete;
  UnitBuffers& operator=(const UnitBuffers&) = delete;

  RepeatUnit& operator[](int index) { return units_[index]; }
  const RepeatUnit& operator[](int index) const { return units_[index]; }
  // False when a buffer could not be allocated.
  bool allAllocated() const;

 private:
  std::array<RepeatUnit, kCount> units_;
};

}  // namespace repetora::playback
