/*
 * Drives slot 0 of the slot decoder. The constructor resets the slot, openOnFirstFrame opens it
 * from the first frame, decodeRecords decodes frame records only after a successful open, and the
 * destructor closes the slot.
 */
#include "playback/SlotFrameDecoder.h"

namespace repetora::playback {

SlotFrameDecoder::SlotFrameDecoder() { mpeg::SlotDecoderReset(kSlot); }

SlotFrameDecoder::~SlotFrameDecoder() { mpeg::SlotDecoderClose(kSlot); }

bool SlotFrameDecoder::openOnFirstFrame(const std::uint8_t* frame, std::size_t length) {
  // Only a return of 0 counts as open.
  open_ = mpeg::SlotDecoderOpen(kSlot, frame, length) == 0;
  return open_;
}

int SlotFrameDecoder::decodeRecords(const mpeg::FrameRecord* records, int count, std::uint8_t* out,
                                    int outSize) {
  // A slot that never opened has no tables to decode with.
  if (!open_) return -1;
  return mpeg::SlotDecoderDecodeFrames(kSlot, records, count, out, outSize);
}

// This decoder is fed records (takesRecords is true), so raw bytes produce no PCM.
int SlotFrameDecoder::decodeBytes(const std::uint8_t*, std::size_t, std::uint8_t*, int,
                                  const std::atomic<bool>*) {
  return 0;
}

}  // namespace repetora::playback
