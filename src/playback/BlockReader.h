#pragma once
#include <cstdint>

#include "platform/audio/PcmFormat.h"

namespace repetora::modules {
class CompanionModules;
}

namespace repetora::playback {

struct PlayerContext;

// The fill routine of the sound output: takes decoded PCM from the PcmRing
// and runs the audio processing on it, in place in the sound buffer.
// Runs on notifyThread (and on the window thread while the buffer is
// filled before it plays).
class BlockReader {
 public:
  // Work per call is bounded by taking at most this many bytes.
  static constexpr std::uint32_t kMaxReadBytes = 16000;

  // modules may be nullptr (no sound-mix hook).
  BlockReader(PlayerContext& context, modules::CompanionModules* modules);

  // Takes the format from the context's outputFormat; false when it is not
  // a format the buffer can play.
  bool Open();
  const platform::PcmFormat& format() const { return format_; }
  // Nothing to rewind: the ring is the source.
  void Rewind() {}
  // Silence for this format.
  std::uint8_t silenceByte() const { return format_.bitsPerSample == 8 ? 128 : 0; }

  // Writes up to `requested` bytes (cut to kMaxReadBytes) to dest and
  // reports how many in *delivered; 0 while no session plays or the ring is
  // empty. Returns a SoundResult.
  int Read(std::uint8_t* dest, std::uint32_t requested, std::uint32_t* delivered);

 private:
  std::uint32_t take(std::uint8_t* dest, std::uint32_t requested);

  PlayerContext& context_;
  modules::CompanionModules* modules_;
  platform::PcmFormat format_;
};

}  // namespace repetora::playback
