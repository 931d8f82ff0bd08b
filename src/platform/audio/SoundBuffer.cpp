/*
 * Implements the application handle of a secondary buffer on top of the SoundBufferState it shares
 * with the mixer. Each call checks its arguments and capability flags first, then changes the
 * shared state under its mutex; calls that change what should be played (unlock, play, stop,
 * setCurrentPosition, restore and destruction) then call bufferChanged on the backend outside the
 * lock. Frequency, pan and volume only store values for the mixer to read. Device loss shows as
 * the state's lost flag, and restore() asks the backend to reopen before clearing it.
 */
#include "platform/audio/SoundBuffer.h"

#include <algorithm>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SoundBufferState.h"

namespace repetora::platform {
namespace {

// Upper limit on the number of notification offsets one call may pass.
constexpr size_t kMaxPositions = 4096;

}  // namespace

SoundBuffer::SoundBuffer(std::shared_ptr<AudioBackend> backend, std::shared_ptr<SoundBufferState> state)
    : backend_(std::move(backend)), state_(std::move(state)) {}

SoundBuffer::~SoundBuffer() {
  backend_->detach(state_.get());
  backend_->bufferChanged();
}

const PcmFormat& SoundBuffer::format() const { return state_->format; }
uint32_t SoundBuffer::size() const { return state_->bytes; }
uint32_t SoundBuffer::flags() const { return state_->flags; }

int SoundBuffer::setNotificationPositions(std::span<const uint32_t> positions, Event* event) {
  if (!(state_->flags & kBufferCtrlPositionNotify)) return kSoundControlUnavailable;
  // An empty list with a null event is accepted and clears all notifications; a non-empty list
  // needs an event.
  if (positions.size() > kMaxPositions || (!positions.empty() && !event)) return kSoundInvalidParam;
  std::vector<uint32_t> sorted;
  bool onStop = false;
  for (uint32_t p : positions) {
    // kNotifyOnStop becomes a flag, not an offset, so it may appear anywhere in the list.
    if (p == kNotifyOnStop) {
      onStop = true;
    } else if (p < state_->bytes) {
      sorted.push_back(p);
    } else {
      return kSoundInvalidParam;
    }
  }
  std::sort(sorted.begin(), sorted.end());
  // Duplicates are dropped, so [300, 100, 300] becomes [100, 300] and each offset fires once per
  // pass.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::lock_guard lock(state_->mutex);
  // Checked under the mutex so the playing flag cannot change between the test and the update; a
  // rejected call changes nothing.
  if (state_->playing) return kSoundInvalidCall;
  state_->positions = std::move(sorted);
  state_->notifyOnStop = onStop;
  state_->event = positions.empty() ? nullptr : event;
  state_->notifyPending = false;
  return kSoundOk;
}

int SoundBuffer::lock(uint32_t offset, uint32_t bytes, LockedRegions* regions, uint32_t lockFlags) {
  if (!regions) return kSoundInvalidParam;
  *regions = LockedRegions{};
  // bytes is const, so it can be read before the mutex is taken.
  const uint32_t size = state_->bytes;
  std::lock_guard lock(state_->mutex);
  if (state_->lost) return kSoundBufferLost;
  if (lockFlags & kLockEntireBuffer) {
    offset = 0;
    bytes = size;
  } else if (lockFlags & kLockFromWriteCursor) {
    offset = state_->playCursor;
  }
  // bytes may reach size from any offset, and the span then wraps: size 1000, offset 800, bytes
  // 500 gives 200 bytes at 800 and 300 at the start.
  if (offset >= size || bytes == 0 || bytes > size) return kSoundInvalidParam;
  uint8_t* base = state_->data.get();
  regions->data1 = base + offset;
  regions->bytes1 = std::min(bytes, size - offset);
  if (regions->bytes1 < bytes) {
    regions->data2 = base;
    regions->bytes2 = bytes - regions->bytes1;
  }
  return kSoundOk;
}

int SoundBuffer::unlock(const LockedRegions& regions) {
  const uint8_t* base = state_->data.get();
  const uint32_t size = state_->bytes;
  // The first region must start inside the buffer and not run past its end; a second one must
  // start at the base.
  bool firstOk = regions.data1 >= base && regions.data1 < base + size &&
                 regions.bytes1 <= static_cast<uint32_t>(base + size - regions.data1);
  bool secondOk = (regions.data2 == nullptr && regions.bytes2 == 0) ||
                  (regions.data2 == base && regions.bytes2 <= size);
  if (!firstOk || !secondOk) return kSoundInvalidParam;
  {
    // Taking the lock publishes what was written to the mixer.
    std::lock_guard lock(state_->mutex);
    // An unlock acknowledges any fired notification, so a clock held by notifyPending may run on.
    state_->notifyPending = false;
  }
  backend_->bufferChanged();
  return kSoundOk;
}

int SoundBuffer::play(uint32_t playFlags) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->lost) return kSoundBufferLost;
    // The cursor is not reset, so play on a playing buffer only changes looping and playback
    // continues where it is.
    state_->playing = true;
    state_->looping = (playFlags & kPlayLooping) != 0;
  }
  backend_->bufferChanged();
  return kSoundOk;
}

int SoundBuffer::stop() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->playing) {
      state_->playing = false;
      // The stop notification fires only when the buffer was actually playing.
      state_->stoppedLocked();
    }
    // An explicit stop also cancels resuming after a later restore.
    state_->resumeAfterRestore = false;
    state_->notifyPending = false;
  }
  backend_->bufferChanged();
  return kSoundOk;
}

int SoundBuffer::setCurrentPosition(uint32_t playCursor) {
  if (playCursor >= state_->bytes) return kSoundInvalidParam;
  {
    std::lock_guard lock(state_->mutex);
    // Rounded down to a frame boundary: with blockAlign 4, 1023 becomes 1020.
    state_->playCursor = playCursor - playCursor % state_->format.blockAlign;
  }
  backend_->bufferChanged();
  return kSoundOk;
}

int SoundBuffer::getCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) const {
  std::lock_guard lock(state_->mutex);
  if (playCursor) *playCursor = state_->playCursor;
  if (writeCursor) *writeCursor = state_->playCursor;
  return kSoundOk;
}

int SoundBuffer::setFrequency(uint32_t hertz) {
  if (!(state_->flags & kBufferCtrlFrequency)) return kSoundControlUnavailable;
  // The format's rate goes through the same range check as any other value.
  if (hertz == kFrequencyOriginal) hertz = state_->format.samplesPerSec;
  if (hertz < kFrequencyMin || hertz > kFrequencyMax) return kSoundInvalidParam;
  std::lock_guard lock(state_->mutex);
  state_->frequency = hertz;
  return kSoundOk;
}

int SoundBuffer::getFrequency(uint32_t* hertz) const {
  if (!(state_->flags & kBufferCtrlFrequency)) return kSoundControlUnavailable;
  std::lock_guard lock(state_->mutex);
  if (hertz) *hertz = state_->frequency;
  return kSoundOk;
}

int SoundBuffer::setPan(int32_t pan) {
  if (!(state_->flags & kBufferCtrlPan)) return kSoundControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return kSoundInvalidParam;
  std::lock_guard lock(state_->mutex);
  state_->pan = pan;
  return kSoundOk;
}

int SoundBuffer::getPan(int32_t* pan) const {
  if (!(state_->flags & kBufferCtrlPan)) return kSoundControlUnavailable;
  std::lock_guard lock(state_->mutex);
  if (pan) *pan = state_->pan;
  return kSoundOk;
}

int SoundBuffer::setVolume(int32_t volume) {
  if (!(state_->flags & kBufferCtrlVolume)) return kSoundControlUnavailable;
  if (volume < kVolumeMin || volume > kVolumeMax) return kSoundInvalidParam;
  std::lock_guard lock(state_->mutex);
  state_->volume = volume;
  return kSoundOk;
}

int SoundBuffer::getVolume(int32_t* volume) const {
  if (!(state_->flags & kBufferCtrlVolume)) return kSoundControlUnavailable;
  std::lock_guard lock(state_->mutex);
  if (volume) *volume = state_->volume;
  return kSoundOk;
}

int SoundBuffer::getStatus(uint32_t* status) const {
  if (!status) return kSoundInvalidParam;
  // The device is polled before the flags are read.
  backend_->checkDevice();
  std::lock_guard lock(state_->mutex);
  *status = 0;
  if (state_->playing) *status |= kSoundStatusPlaying;
  // Looping is reported only together with playing.
  if (state_->playing && state_->looping) *status |= kSoundStatusLooping;
  if (state_->lost) *status |= kSoundStatusBufferLost;
  return kSoundOk;
}

int SoundBuffer::restore() {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->lost) return kSoundOk;
  }
  // The mutex is not held while the backend closes and reopens the device.
  if (!backend_->reopen()) return kSoundBufferLost;
  {
    std::lock_guard lock(state_->mutex);
    state_->lost = false;
    // Playback resumes, from the unchanged cursor, only if it was playing when the device was
    // lost.
    state_->playing = state_->resumeAfterRestore;
    state_->resumeAfterRestore = false;
    state_->notifyPending = false;
  }
  backend_->bufferChanged();
  return kSoundOk;
}

}  // namespace repetora::platform
