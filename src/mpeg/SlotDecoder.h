#pragma once
#include <cstddef>
#include <cstdint>

namespace repetora::mpeg {

// Frame decoder for MPEG-1 Layers I, II and III. Its state lives in one of 12
// process-wide numbered slots; the caller splits the stream into whole frames.
// Not thread-safe: all calls come from one thread (the play session's decoder).
inline constexpr int kSlotCount = 12;
inline constexpr int kFrameRecordData = 1600;

// One frame from its header on, and the count of bytes that belong to it.
struct FrameRecord {
  std::uint8_t data[kFrameRecordData];
  std::int32_t length;
};
static_assert(sizeof(FrameRecord) == 1604);

// Why the last frame was refused or not decoded.
enum SlotDecoderError : int {
  kSlotErrorNone = 0,
  kSlotErrorNoSync = 3,        // byte 0 is not 0xFF
  kSlotErrorBadHeader = 4,     // invalid header or Xing flags without counts
  kSlotErrorShortFrame = 5,    // fewer bytes than the frame length
};

// Slots 0..11: clears the slot and returns 0; a larger number is returned unchanged.
int SlotDecoderReset(int slot);
// Opens the slot on the first frame (length bytes at frame). 0, or -2 when the
// output buffer cannot be allocated; -1 for a slot number or frame it cannot use.
int SlotDecoderOpen(int slot, const std::uint8_t* frame, std::size_t length);
// Decodes the records in order and appends each frame's PCM while the running
// total plus that frame's output stays strictly below outputSize. Returns the
// bytes appended, or -1 when any header was refused or any output did not fit.
int SlotDecoderDecodeFrames(int slot, const FrameRecord* records, int count, std::uint8_t* output,
                            int outputSize);
int SlotDecoderClose(int slot);
// The process-wide last-error value (SlotDecoderError).
int SlotDecoderLastError();

}  // namespace repetora::mpeg
