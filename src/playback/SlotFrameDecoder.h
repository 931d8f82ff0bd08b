#pragma once
#include "playback/FrameDecoder.h"

namespace repetora::playback {

// MPEG-1 frames through slot 0 of the slot decoder. Slot 0 is process-wide:
// only one of these may exist at a time.
class SlotFrameDecoder final : public FrameDecoder {
 public:
  SlotFrameDecoder();
  ~SlotFrameDecoder() override;
  SlotFrameDecoder(const SlotFrameDecoder&) = delete;
  SlotFrameDecoder& operator=(const SlotFrameDecoder&) = delete;

  bool takesRecords() const override { return true; }
  bool openOnFirstFrame(const std::uint8_t* frame, std::size_t length) override;
  int decodeRecords(const mpeg::FrameRecord* records, int count, std::uint8_t* out,
                    int outSize) override;
  int decodeBytes(const std::uint8_t* bytes, std::size_t length, std::uint8_t* out, int outSize,
                  const std::atomic<bool>* isPlaying) override;

 private:
  static constexpr int kSlot = 0;
  bool open_ = false;
};

}  // namespace repetora::playback
