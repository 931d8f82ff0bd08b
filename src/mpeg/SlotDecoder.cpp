/*
 * Runs several independent MPEG audio decoders in a fixed array of slots addressed by index.
 * SlotDecoderOpen parses a first frame, allocates the slot's output buffer and its Layer III or
 * Layer I/II decoder, and reads any Xing or VBRI counts. SlotDecoderDecodeFrames then decodes
 * frame records into that buffer and appends each frame's PCM to the caller's buffer, while Reset
 * and Close wipe the slot. The last error is one global value shared by all slots; these calls
 * overwrite it on failure and never clear it. Reset, Open, DecodeFrames and Close record the slot
 * as current once their argument checks pass.
 */
#include "mpeg/SlotDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "mpeg/BitReader.h"
#include "mpeg/Layer12Decoder.h"
#include "mpeg/Layer3Decoder.h"
#include "mpeg/Layer3SideInfo.h"
#include "mpeg/MpegFrameHeader.h"
#include "mpeg/MpegTables.h"

namespace repetora::mpeg {

namespace {

constexpr int kReservoirBytes = 8192;
// At this fill level the reservoir is compacted before appending, even when the new bytes would
// still fit.
constexpr int kCompactAt = 6693;
constexpr int kBandwidthHz = 24000;

struct Slot {
  bool open = false;
  MpegFrameHeader header;
  int downShift = 0;
  int mono = 0;
  int eightBit = 0;
  int layer = 0;
  int subbandLimit = 32;
  int frameBytes = 0;
  int outputBytesPerFrame = 0;
  int outputCapacity = 0;
  std::unique_ptr<std::uint8_t[]> output;
  std::unique_ptr<Layer3Decoder> layer3;
  std::unique_ptr<Layer12Decoder> layer12;
  std::unique_ptr<std::uint8_t[]> reservoir;
  int reservoirFill = 0;
  std::uint32_t vbrFrames = 0;
  std::uint32_t vbrBytes = 0;
};

Slot gSlots[kSlotCount];
int gCurrentSlot = 0;
int gLastError = kSlotErrorNone;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The header test of a record: returns 0 or the last-error value.
int parseRecordHeader(const std::uint8_t* d, MpegFrameHeader& h) {
  // The first byte and the top three bits of the second byte are sync. A wrong first byte is
  // reported as lost sync, and any other failure as a bad header.
  if (d[0] != 0xFF) return kSlotErrorNoSync;
  if (d[1] < 0xE0) return kSlotErrorBadHeader;
  if (!ParseMpegFrameHeader(bigEndian32(d), h)) return kSlotErrorBadHeader;
  return kSlotErrorNone;
}

int frameLengthBytes(const MpegFrameHeader& h) {
  if (h.layer == 1) return (12000 * h.bitRateKbps / h.sampleRate + h.padding) * 4;
  // MPEG-2/2.5 Layer III frames carry half the samples.
  const int factor = (h.layer == 3 && h.lsf()) ? 72000 : 144000;
  // Integer division drops the fraction: MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 417
  // bytes, or 418 with padding.
  return factor * h.bitRateKbps / h.sampleRate + h.padding;
}

int outputBytes(const MpegFrameHeader& h) {
  // Bytes of interleaved 16-bit PCM per frame: MPEG-1 Layer III stereo gives 1152 * 2 * 2 = 4608.
  return kSamplesPerFrame[h.versionIndex][h.layer - 1] * h.channels * 2;
}

void clearSlot(Slot& s) { s = Slot{}; }

// Frame and byte counts of a Xing or VBRI header right after the side information.
void readVbrHeader(Slot& s, const std::uint8_t* frame, std::size_t length) {
  const MpegFrameHeader& h = s.header;
  if (h.layer != 3) return;
  // The tag follows the header, the CRC and the side information: 36 bytes in for MPEG-1 stereo
  // without CRC, 21 for MPEG-1 mono.
  const std::size_t xingAt = 4 + (h.hasCrc ? 2 : 0) + static_cast<std::size_t>(Layer3SideInfoBytes(h));
  if (xingAt + 16 <= length &&
      (std::memcmp(frame + xingAt, "Xing", 4) == 0 || std::memcmp(frame + xingAt, "Info", 4) == 0)) {
    const std::uint32_t flags = bigEndian32(frame + xingAt + 4);
    std::size_t at = xingAt + 8;
    if (flags & 1) {
      s.vbrFrames = bigEndian32(frame + at);
      at += 4;
    }
    if ((flags & 2) && at + 4 <= length) s.vbrBytes = bigEndian32(frame + at);
    // A tag carrying neither count sets the shared last error, yet opening still succeeds.
    if (!(flags & 3)) gLastError = kSlotErrorBadHeader;
    return;
  }
  // VBRI is looked for at a fixed offset of 36, whatever the channel mode.
  constexpr std::size_t vbriAt = 36;
  if (vbriAt + 18 <= length && std::memcmp(frame + vbriAt, "VBRI", 4) == 0) {
    s.vbrBytes = bigEndian32(frame + vbriAt + 10);
    s.vbrFrames = bigEndian32(frame + vbriAt + 14);
  }
}

void decodeLayer3(Slot& s, const MpegFrameHeader& h, const std::uint8_t* frame, int frameBytes,
                  const PcmOutput& out) {
  const int headerBytes = 4 + (h.hasCrc ? 2 : 0);
  const int sideBytes = Layer3SideInfoBytes(h);
  Layer3SideInfo si;
  BitReader br(frame + headerBytes, static_cast<std::size_t>(std::max(0, frameBytes - headerBytes)));
  ReadLayer3SideInfo(br, h, si);
  // Clamping keeps newBytes from going negative when a frame is shorter than its header plus side
  // information.
  const int mainStart = std::min(frameBytes, headerBytes + sideBytes);
  const int newBytes = frameBytes - mainStart;

  std::uint8_t* res = s.reservoir.get();
  if (s.reservoirFill >= kCompactAt || s.reservoirFill + newBytes > kReservoirBytes) {
    // Compaction keeps only the last main_data_begin bytes, which is the part this frame reaches
    // back into, and moves them to the front.
    const int keep = std::min(si.main_data_begin, s.reservoirFill);
    std::memmove(res, res + s.reservoirFill - keep, static_cast<std::size_t>(keep));
    s.reservoirFill = keep;
  }
  // This frame's main data starts main_data_begin bytes before the end of what is stored: a fill
  // of 500 and a begin of 200 give 300.
  const int dataStart = s.reservoirFill - si.main_data_begin;
  std::memcpy(res + s.reservoirFill, frame + mainStart, static_cast<std::size_t>(newBytes));
  s.reservoirFill += newBytes;
  Layer3Options options;
  options.bandLimitLines = 18 * s.subbandLimit;
  if (dataStart < 0) {
    // Main data from before the first frame we saw: let the previous
    // granules' tails fade out rather than repeat old output.
    s.layer3->decodeFrame(h, si, nullptr, 0, true, options, out);
    return;
  }
  s.layer3->decodeFrame(h, si, res + dataStart, static_cast<std::size_t>(s.reservoirFill - dataStart), false,
                        options, out);
}

}  // namespace

int SlotDecoderReset(int slot) {
  if (slot < 0 || slot >= kSlotCount) return slot;
  gCurrentSlot = slot;
  // Reset and Close both wipe the slot, freeing its buffers and decoders; an out-of-range slot
  // number is returned as it stands.
  clearSlot(gSlots[slot]);
  return 0;
}

int SlotDecoderOpen(int slot, const std::uint8_t* frame, std::size_t length) {
  if (slot < 0 || slot >= kSlotCount || frame == nullptr || length < 4) return -1;
  gCurrentSlot = slot;
  Slot& s = gSlots[slot];
  MpegFrameHeader h;
  // A failed parse returns before clearSlot, so a slot that is already open stays usable.
  const int error = parseRecordHeader(frame, h);
  if (error != kSlotErrorNone) {
    gLastError = error;
    return -1;
  }
  clearSlot(s);
  s.header = h;
  s.layer = h.layer;
  s.frameBytes = frameLengthBytes(h);
  s.outputBytesPerFrame = outputBytes(h);
  // Room for the largest frame of any header the slot may meet.
  s.outputCapacity = 2 * 1152 * 2 * 2;
  // 9216 bytes, twice the 4608 of a 1152-sample stereo 16-bit frame, zero-filled.
  s.output.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(s.outputCapacity)]());
  if (h.layer == 3) {
    s.layer3.reset(new (std::nothrow) Layer3Decoder);
    s.reservoir.reset(new (std::nothrow) std::uint8_t[kReservoirBytes]());
  } else {
    s.layer12.reset(new (std::nothrow) Layer12Decoder);
  }
  // Any failed allocation leaves the slot cleared and closed and returns -2.
  if (!s.output || (h.layer == 3 && (!s.layer3 || !s.reservoir)) || (h.layer != 3 && !s.layer12)) {
    clearSlot(s);
    return -2;
  }
  // Bandwidth limit; the top subband is never decoded at full rate.
  int full = 32 >> s.downShift;
  if (full > 8) full -= 1;
  // Each subband spans sampleRate/64 Hz, so this counts the subbands below 24000 Hz, rounded. At
  // 44100 Hz that gives 35, capped to 31, and Layer III then limits itself to 18 * 31 = 558 lines.
  s.subbandLimit = std::min(full, (kBandwidthHz * 64 + h.sampleRate / 2) / h.sampleRate);
  readVbrHeader(s, frame, length);
  s.open = true;
  return 0;
}

int SlotDecoderDecodeFrames(int slot, const FrameRecord* records, int count, std::uint8_t* output, int outputSize) {
  // A count below 1 returns 0 before any other check, even for a bad slot.
  if (count < 1) return 0;
  if (slot < 0 || slot >= kSlotCount || records == nullptr) return -1;
  gCurrentSlot = slot;
  Slot& s = gSlots[slot];
  if (!s.open) return -1;
  int total = 0;
  bool failed = output == nullptr;
  for (int r = 0; r < count; ++r) {
    const FrameRecord& record = records[r];
    MpegFrameHeader h;
    int error = parseRecordHeader(record.data, h);
    // Every frame must keep the layer the slot was opened with, and a Layer II frame also needs a
    // non-negative layer2Table.
    if (error == kSlotErrorNone && (h.layer != s.layer || (h.layer == 2 && Layer12Decoder::layer2Table(h) < 0))) {
      error = kSlotErrorBadHeader;
    }
    if (error != kSlotErrorNone) {
      gLastError = error;
      failed = true;
      // A bad header marks the call as failed, but later records are still decoded.
      continue;
    }
    const int length = std::clamp(record.length, 0, kFrameRecordData);
    // A record of 4 bytes or fewer keeps the previous frame length instead of recomputing it.
    if (record.length > 4) s.frameBytes = frameLengthBytes(h);
    if (length < s.frameBytes) {
      // A cut frame gives no output at all rather than the previous frame again.
      gLastError = kSlotErrorShortFrame;
      // A short frame is skipped without failing the call, so it adds no bytes to the output.
      continue;
    }
    s.header = h;
    s.outputBytesPerFrame = outputBytes(h);
    PcmOutput out;
    out.bytes = s.output.get();
    out.channels = h.channels;
    if (h.layer == 3) {
      decodeLayer3(s, h, record.data, s.frameBytes, out);
    } else {
      s.layer12->decodeFrame(h, record.data, static_cast<std::size_t>(s.frameBytes), s.subbandLimit, out);
    }
    // Decoding goes on after the caller's buffer is full or null, so the reservoir stays in step.
    // Nothing more is copied, though, and the call returns -1.
    if (!failed && total + s.outputBytesPerFrame < outputSize) {
      std::memcpy(output + total, s.output.get(), static_cast<std::size_t>(s.outputBytesPerFrame));
      total += s.outputBytesPerFrame;
    } else {
      failed = true;
    }
  }
  return failed ? -1 : total;
}

int SlotDecoderClose(int slot) {
  if (slot < 0 || slot >= kSlotCount) return slot;
  gCurrentSlot = slot;
  clearSlot(gSlots[slot]);
  return 0;
}

// Reads the one error value shared by all slots, left by the most recent failure.
int SlotDecoderLastError() { return gLastError; }

}  // namespace repetora::mpeg
