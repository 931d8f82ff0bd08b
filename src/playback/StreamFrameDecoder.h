#pragma once
#include "mpeg/StreamDecoder.h"
#include "playback/FrameDecoder.h"

namespace repetora::playback {

// MPEG-2 and MPEG-2.5 Layer III through a stream decoder handle.
class StreamFrameDecoder final : public FrameDecoder {
 public:
  // Takes ownership of a created handle.
  explicit StreamFrameDecoder(mpeg::StreamDecoderHandle* handle);
  ~StreamFrameDecoder() override;
  StreamFrameDecoder(const StreamFrameDecoder&) = delete;
  StreamFrameDecoder& operator=(const StreamFrameDecoder&) = delete;

  bool takesRecords() const override { return false; }
  bool openOnFirstFrame(const std::uint8_t*, std::size_t) override { return true; }
  int decodeRecords(const mpeg::FrameRecord*, int, std::uint8_t*, int) override { return -1; }
  int decodeBytes(const std::uint8_t* bytes, std::size_t length, std::uint8_t* out, int outSize,
                  const std::atomic<bool>* isPlaying) override;

 private:
  mpeg::StreamDecoderHandle* handle_;
};

}  // namespace repetora::playback
