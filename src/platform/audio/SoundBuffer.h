#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundResult.h"

namespace repetora::platform {

class AudioBackend;
class Event;
struct SoundBufferState;

// The memory handed out by SoundBuffer::lock: the second region is used
// only when the locked span wraps past the end of the buffer.
struct LockedRegions {
  uint8_t* data1 = nullptr;
  uint32_t bytes1 = 0;
  uint8_t* data2 = nullptr;
  uint32_t bytes2 = 0;
};

// One secondary sound buffer: a ring of PCM that the device plays from its
// play cursor, looping if asked, at the buffer's frequency, with pan and
// volume. The application writes into it between lock() and unlock().
// Every call returns a SoundResult; the calls may come from any thread.
class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  const PcmFormat& format() const;
  uint32_t size() const;
  uint32_t flags() const;

  // Byte offsets (below size(), or kNotifyOnStop) at which `event` is set
  // when the play cursor passes them; each passed position sets it once.
  // Only while stopped; an empty list removes them. Needs
  // kBufferCtrlPositionNotify. The event must outlive the buffer or a
  // later call that removes it.
  int setNotificationPositions(std::span<const uint32_t> positions, Event* event);

  // Hands out `bytes` bytes from `offset` (or from the write cursor, or the
  // whole buffer, by flag) as one or two regions.
  int lock(uint32_t offset, uint32_t bytes, LockedRegions* regions, uint32_t lockFlags = 0);
  // Ends a lock; the regions must be those lock() handed out.
  int unlock(const LockedRegions& regions);

  // Starts playing from the play cursor; kPlayLooping loops, otherwise it
  // stops at the end of the buffer.
  int play(uint32_t playFlags);
  // Stops; the cursor stays where it is.
  int stop();
  int setCurrentPosition(uint32_t playCursor);
  // The play cursor is the next byte the device takes; everything before it
  // has been taken, so the write cursor is the same offset.
  int getCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) const;

  // Playback rate in Hz (kFrequencyMin..kFrequencyMax, or kFrequencyOriginal
  // for the format's rate): speed and pitch change together.
  int setFrequency(uint32_t hertz);
  int getFrequency(uint32_t* hertz) const;
  // -10000..10000 hundredths of a dB: a positive pan attenuates the left
  // side by that much, a negative one the right side.
  int setPan(int32_t pan);
  int getPan(int32_t* pan) const;
  // -10000..0 hundredths of a dB of attenuation; -10000 is silence.
  int setVolume(int32_t volume);
  int getVolume(int32_t* volume) const;

  // kSoundStatus* bits.
  int getStatus(uint32_t* status) const;
  // After the device went away: kSoundBufferLost while it is still gone;
  // once it is back the buffer is usable again and, if it was playing, plays
  // on from its cursor. Its contents should be written again.
  int restore();

 private:
  friend class SoundDevice;
  SoundBuffer(std::shared_ptr<AudioBackend> backend, std::shared_ptr<SoundBufferState> state);

  std::shared_ptr<AudioBackend> backend_;
  std::shared_ptr<SoundBufferState> state_;
};

}  // namespace repetora::platform
