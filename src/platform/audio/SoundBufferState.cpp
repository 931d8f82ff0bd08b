/*
 * Holds the mixer's reading side of a buffer: readLocked converts PCM at the play cursor to float,
 * advanceLocked moves the cursor and sets the event for each notification offset passed, and
 * stoppedLocked fires the stop notification. All of them expect the caller to hold the mutex.
 */
#include "platform/audio/SoundBufferState.h"

#include <algorithm>
#include <cstring>

#include "platform/thread/Event.h"

namespace repetora::platform {

SoundBufferState::SoundBufferState(const PcmFormat& f, uint32_t size, uint32_t fl)
    : format(f), bytes(size), flags(fl), data(new uint8_t[size]), frequency(f.samplesPerSec) {
  // Silence: unsigned 8-bit PCM centres on 128, 16-bit on 0.
  std::memset(data.get(), f.bitsPerSample == 8 ? 128 : 0, size);
}

void SoundBufferState::advanceLocked(uint32_t n) {
  uint32_t from = playCursor;
  // Positions are sorted and [from, from + n) does not wrap, so they fire in
  // the order the cursor meets them.
  auto it = std::lower_bound(positions.begin(), positions.end(), from);
  // An offset p fires when from <= p < from + n: from 400 and n 200 fires 400 and 500 but not 600.
  for (; it != positions.end() && *it < from + n; ++it) {
    notifyPending = true;
    if (event) event->set();
  }
  playCursor = from + n;
  // Wraps to the start; readLocked never passes a span beyond the end, since take is at most
  // availFrames.
  if (playCursor >= bytes) playCursor = 0;
}

void SoundBufferState::readLocked(float* dst, size_t frames) {
  const int ch = format.channels;
  const uint32_t align = format.blockAlign;
  size_t done = 0;
  while (done < frames && playing && !lost) {
    // Each pass reads at most up to the end of the buffer, so a looping buffer continues from 0 in
    // the next pass.
    uint32_t availFrames = (bytes - playCursor) / align;
    size_t take = std::min<size_t>(frames - done, availFrames);
    const uint8_t* src = data.get() + playCursor;
    float* out = dst + done * ch;
    size_t samples = take * ch;
    if (format.bitsPerSample == 16) {
      for (size_t i = 0; i < samples; ++i) {
        // Little-endian 16-bit samples, scaled so -32768 becomes -1.0.
        auto v = static_cast<int16_t>(static_cast<uint16_t>(src[2 * i] | (src[2 * i + 1] << 8)));
        out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
      }
    } else {
      for (size_t i = 0; i < samples; ++i) out[i] = (static_cast<float>(src[i]) - 128.0f) * (1.0f / 128.0f);
    }
    done += take;
    bool atEnd = playCursor + take * align >= bytes;
    advanceLocked(static_cast<uint32_t>(take * align));
    if (atEnd && !looping) {
      playing = false;
      stoppedLocked();
    }
  }
  // Frames after a stop or loss are filled with zeros.
  if (done < frames) std::fill(dst + done * ch, dst + frames * ch, 0.0f);
}

uint32_t SoundBufferState::framesToNextPositionLocked() const {
  if (positions.empty()) return 0;
  auto it = std::lower_bound(positions.begin(), positions.end(), playCursor);
  uint32_t p = it != positions.end() ? *it : positions.front() + bytes;
  // The +1 counts the frame at the offset itself; with none ahead it wraps: bytes 1000, cursor
  // 800, offsets [100], blockAlign 4 gives (1100 - 800) / 4 + 1 = 76.
  return (p - playCursor) / format.blockAlign + 1;
}

void SoundBufferState::stoppedLocked() {
  if (notifyOnStop && event) event->set();
}

}  // namespace repetora::platform
