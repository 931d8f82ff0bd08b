#include "playback/StreamFrameDecoder.h"

namespace repetora::playback {

StreamFrameDecoder::StreamFrameDecoder(mpeg::StreamDecoderHandle* handle) : handle_(handle) {}

StreamFrameDecoder::~StreamFrameDecoder() { mpeg::StreamDecoderDestroy(handle_); }

int StreamFrameDecoder::decodeBytes(const std::uint8_t* bytes, std::size_t length,
                                    std::uint8_t* out, int outSize,
                                    const std::atomic<bool>* isPlaying) {
  const auto playing = [isPlaying] {
    return isPlaying == nullptr || isPlaying->load(std::memory_order_relaxed);
  };
  std::size_t offered = 0;
  int total = 0;
  int stalls = 0;
  bool outputFull = false;
  do {
    std::uint32_t accepted = 0;
    if (offered < length) {
      mpeg::StreamDecoderFeed(handle_, bytes + offered, static_cast<std::uint32_t>(length - offered),
                              &accepted);
      offered += accepted;
    }
    // Drain every frame the input now completes: one decode per feed would
    // leave a growing backlog in the input ring that the end of the file
    // never plays.
    while (!outputFull && playing()) {
      std::uint32_t written = 0;
      const mpeg::Mp3Ssc status = mpeg::StreamDecoderDecode(
          handle_, out + total, static_cast<std::uint32_t>(outSize - total), &written);
      if (mpeg::SscIsSuccess(status) || mpeg::SscIsInfo(status)) {
        if (written > static_cast<std::uint32_t>(outSize - total)) written = 0;  // never trust past the buffer
        total += static_cast<int>(written);
        continue;
      }
      if (status == mpeg::SSC_E_MPGA_BUFFERTOOSMALL) outputFull = true;
      break;
    }
    // With the output full and the ring full nothing can move: leave rather
    // than spin on bytes that will never be accepted.
    stalls = accepted == 0 ? stalls + 1 : 0;
  } while (offered < length && playing() && stalls < 2);
  return total;
}

}  // namespace repetora::playback
