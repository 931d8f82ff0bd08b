#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "mpeg/SlotDecoder.h"

namespace repetora::playback {

// The decoder a play session opened for its file. MPEG-1 frames go in as
// whole-frame records (slot decoder); MPEG-2 and MPEG-2.5 frames go in as a
// plain byte run (stream decoder).
class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;

  // True when frames are handed over as FrameRecords.
  virtual bool takesRecords() const = 0;
  // Called with the first frame of a session. False when the decoder cannot
  // start on it; the next first frame is offered again then.
  virtual bool openOnFirstFrame(const std::uint8_t* frame, std::size_t length) = 0;
  // Decodes the records in order into out. Bytes of PCM written, or -1 when
  // the whole call's output is to be discarded.
  virtual int decodeRecords(const mpeg::FrameRecord* records, int count, std::uint8_t* out,
                            int outSize) = 0;
  // Offers the byte run and decodes every frame it completes while the
  // output has room. Stops early when isPlaying (if given) clears. Bytes of
  // PCM written.
  virtual int decodeBytes(const std::uint8_t* bytes, std::size_t length, std::uint8_t* out,
                          int outSize, const std::atomic<bool>* isPlaying) = 0;
};

// The decoder for a version index: 0 the slot decoder (slot 0 reset), 1 and 2
// the stream decoder (full rate, 16-bit, channels kept). nullptr when the
// stream decoder cannot be created or the index is unknown.
std::unique_ptr<FrameDecoder> OpenFrameDecoder(int versionIndex);

}  // namespace repetora::playback
