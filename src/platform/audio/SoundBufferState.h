#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/PcmFormat.h"

namespace repetora::platform {

class Event;

// What the application handle (SoundBuffer) and the mixer share about one
// secondary buffer. Everything after `mutex` is guarded by it; the sample
// memory itself is written by the application between lock() and unlock()
// and read by the mixer under the mutex, so the two meet in the mutex.
struct SoundBufferState {
  SoundBufferState(const PcmFormat& format, uint32_t bytes, uint32_t flags);

  const PcmFormat format;
  const uint32_t bytes;
  const uint32_t flags;
  const std::unique_ptr<uint8_t[]> data;

  mutable std::mutex mutex;
  uint32_t playCursor = 0;  // byte offset of the next frame the mixer takes
  bool playing = false;
  bool looping = false;
  bool lost = false;
  bool resumeAfterRestore = false;  // was playing when the device went away
  uint32_t frequency;
  int32_t pan = 0;
  int32_t volume = 0;
  std::vector<uint32_t> positions;  // sorted byte offsets
  bool notifyOnStop = false;
  Event* event = nullptr;
  // A notification fired and the application has not unlocked the buffer
  // since; a clock that runs flat out holds until it has.
  bool notifyPending = false;

  // Mixer side, called with `mutex` held: converts `frames` frames from the
  // play cursor to float (interleaved, the buffer's channels), advancing the
  // cursor and firing the positions it passes. A stopped or lost buffer
  // yields silence and stays where it is.
  void readLocked(float* dst, size_t frames);
  // Frames from the cursor up to and including the next position; 0 when
  // no position is set.
  uint32_t framesToNextPositionLocked() const;
  // Fires the stop notification if one is set.
  void stoppedLocked();

 private:
  void advanceLocked(uint32_t byteCount);
};

}  // namespace repetora::platform
