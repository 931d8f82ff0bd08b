/*
 * Decodes MPEG Layer III frames out of an unframed byte stream behind a magic-tagged handle.
 * Callers push bytes with StreamDecoderFeed into an 8192-byte bit ring, then call
 * StreamDecoderDecode. It runs one sync step, copies the locked frame into scratch, reads and
 * CRC-checks the side info, joins the main data with a 2048-byte reservoir of earlier frames and
 * hands the result to Layer3Decoder. A frame leaves the ring only after it is decoded, so a
 * refused output buffer can be retried. Lost sync clears the reservoir and the Layer III state and
 * restarts the bit-by-bit search.
 */
#include "mpeg/StreamDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mpeg/BitReader.h"
#include "mpeg/Crc16.h"
#include "mpeg/Layer3Decoder.h"
#include "mpeg/Layer3SideInfo.h"
#include "mpeg/MpegFrameHeader.h"
#include "mpeg/MpegTables.h"

namespace repetora::mpeg {

namespace {

constexpr std::uint32_t kHandleMagic = 0x00726973;  // "sir\0" in memory order
// Both ring sizes are powers of two, so every index wraps with a mask of size minus one instead of
// a modulo.
constexpr std::uint32_t kRingBytes = 8192;
constexpr std::uint32_t kRingBits = kRingBytes * 8;
constexpr std::uint32_t kReservoirBytes = 2048;
// The header bits that two frames in a row must share for sync to be taken or kept.
constexpr std::uint32_t kFixedMask = 0xFFFE0C00;

// Scratch that the frame is unpacked into: the frame itself and the granule
// data made contiguous.
struct StreamScratch {
  // syncStep locks a frame only when all its bits are in the ring, so frameBits_/8 never exceeds
  // the ring's size and the copy always fits here.
  std::uint8_t frame[kRingBytes];
  std::uint8_t mainData[kReservoirBytes];
};

class StreamDecoderObject {
 public:
  StreamDecoderObject(int downShift, int eightBit, int mono, int reserved)
      : downShift_(downShift), eightBit_(eightBit != 0), mono_(mono != 0), reserved_(reserved) {
    fullReset();
  }

  // Takes only as many bytes as fit and returns that count, and the caller must offer the rest
  // again later. A run that reaches the ring's end is split into two copies, the second starting
  // at index 0.
  std::uint32_t feed(const std::uint8_t* bytes, std::uint32_t length) {
    const std::uint32_t n = std::min(length, freeBytes());
    std::uint32_t first = std::min(n, kRingBytes - writeByte_);
    std::memcpy(ring_ + writeByte_, bytes, first);
    std::memcpy(ring_, bytes + first, n - first);
    writeByte_ = (writeByte_ + n) & (kRingBytes - 1);
    bitsAvailable_ += n * 8;
    return n;
  }

  Mp3Ssc decode(StreamScratch& scratch, std::uint8_t* pcm, std::uint32_t size, std::uint32_t* written);
  const DecoderOutputInfo& info() const { return info_; }

 private:
  std::uint32_t freeBytes() const {
    // A partly read first byte still takes a whole byte. With readBit_ at bit 3 of a byte and 13
    // unread bits, (3 + 13 + 7) / 8 = 2 bytes are occupied.
    const std::uint32_t occupied = ((readBit_ & 7) + bitsAvailable_ + 7) / 8;
    return kRingBytes - occupied;
  }
  // n <= 32 bits starting offset bits after the read position.
  std::uint32_t peek(std::uint32_t offset, int n) const {
    std::uint32_t bit = (readBit_ + offset) & (kRingBits - 1);
    std::uint64_t v = 0;
    std::uint32_t byte = bit >> 3;
    // Five bytes give 40 bits, so even when the wanted bit is the last of its byte, 33 bits follow
    // it, enough for n up to 32.
    for (int i = 0; i < 5; ++i) v = (v << 8) | ring_[(byte + static_cast<std::uint32_t>(i)) & (kRingBytes - 1)];
    v <<= 24 + (bit & 7);  // left-align the first wanted bit in 64 bits
    return static_cast<std::uint32_t>(v >> (64 - n));
  }
  void advance(std::uint32_t bits) {
    readBit_ = (readBit_ + bits) & (kRingBits - 1);
    bitsAvailable_ -= bits;
  }
  // Does not move the read position. It copies whole bytes when the position is byte-aligned, and
  // otherwise rebuilds each byte from 8 bits at its bit offset.
  void copyOut(std::uint8_t* dst, std::uint32_t bytes) const {
    if ((readBit_ & 7) == 0) {
      const std::uint32_t start = readBit_ >> 3;
      const std::uint32_t first = std::min(bytes, kRingBytes - start);
      std::memcpy(dst, ring_ + start, first);
      std::memcpy(dst + first, ring_, bytes - first);
      return;
    }
    for (std::uint32_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(peek(8 * i, 8));
  }

  static std::uint32_t frameBits(const MpegFrameHeader& h) {
    const std::uint32_t slotBits = h.layer == 1 ? 32 : 8;
    const std::uint32_t bitRate = static_cast<std::uint32_t>(h.bitRateKbps) * 1000;
    const std::uint32_t samples = static_cast<std::uint32_t>(kSamplesPerFrame[h.versionIndex][h.layer - 1]);
    // Dividing by slotBits before multiplying truncates to whole slots. At 64 kbit/s and 22050 Hz
    // with a table entry of 576 samples, (64000 / 8) * 576 / 22050 = 208 slots, which is 1664 bits
    // without padding.
    return slotBits * ((bitRate / slotBits) * samples / static_cast<std::uint32_t>(h.sampleRate) +
                       static_cast<std::uint32_t>(h.padding));
  }
  static bool acceptHeader(std::uint32_t word, MpegFrameHeader& h) {
    return ParseMpegFrameHeader(word, h) && h.layer == 3;
  }

  Mp3Ssc syncStep();
  // Leaves the input ring and state_ untouched. Buffered bytes survive, and after SYNCLOST the
  // next syncStep searches from the current read position.
  void fullReset() {
    layer3_.reset();
    reservoirFill_ = 0;
    reservoirWrite_ = 0;
    header_ = MpegFrameHeader{};
    fixedHeader_ = 0;
    frameBits_ = 0;
  }
  void appendReservoir(const std::uint8_t* bytes, std::uint32_t n) {
    // Only the newest 2048 bytes can be kept, so a longer run is trimmed from its front.
    if (n > kReservoirBytes) {
      bytes += n - kReservoirBytes;
      n = kReservoirBytes;
    }
    for (std::uint32_t i = 0; i < n; ++i) reservoir_[(reservoirWrite_ + i) & (kReservoirBytes - 1)] = bytes[i];
    reservoirWrite_ = (reservoirWrite_ + n) & (kReservoirBytes - 1);
    reservoirFill_ = std::min(kReservoirBytes, reservoirFill_ + n);
  }

  // Input ring.
  std::uint8_t ring_[kRingBytes] = {};
  std::uint32_t readBit_ = 0;
  std::uint32_t bitsAvailable_ = 0;
  std::uint32_t writeByte_ = 0;
  std::uint64_t skippedBits_ = 0;
  // Sync.
  Mp3Ssc state_ = SSC_W_MPGA_SYNCSEARCHED;
  std::uint32_t fixedHeader_ = 0;
  std::uint32_t frameBits_ = 0;
  MpegFrameHeader header_;
  bool endOfInput_ = false;
  // Layer III.
  std::uint8_t reservoir_[kReservoirBytes] = {};
  std::uint32_t reservoirFill_ = 0;
  std::uint32_t reservoirWrite_ = 0;
  Layer3Decoder layer3_;
  // Creation parameters.
  int downShift_;
  bool eightBit_;
  bool mono_;
  int reserved_;
  DecoderOutputInfo info_;
};

Mp3Ssc StreamDecoderObject::syncStep() {
  if (state_ == SSC_W_MPGA_SYNCEOF) return state_;
  // Below 32 bits no header can be read. A locked stream stays in NEEDDATA, and any other state
  // falls back to searching.
  if (bitsAvailable_ < 32) {
    state_ = (state_ == SSC_OK || state_ == SSC_W_MPGA_SYNCNEEDDATA) ? SSC_W_MPGA_SYNCNEEDDATA
                                                                     : SSC_W_MPGA_SYNCSEARCHED;
    return state_;
  }
  MpegFrameHeader h;
  if (state_ == SSC_W_MPGA_SYNCSEARCHED || state_ == SSC_W_MPGA_SYNCLOST) {
    state_ = SSC_W_MPGA_SYNCSEARCHED;
    while (bitsAvailable_ >= 32) {
      const std::uint32_t word = peek(0, 32);
      if (acceptHeader(word, h)) {
        const std::uint32_t bits = frameBits(h);
        // The read position stays put, so this candidate is tried again once more bytes arrive. A
        // header is taken only when the next header, frameBits later, agrees in the fixed bits.
        if (bitsAvailable_ < bits + 32) return state_;  // wait here for the rest of the frame
        if ((peek(bits, 32) & kFixedMask) == (word & kFixedMask)) {
          fixedHeader_ = word & kFixedMask;
          header_ = h;
          frameBits_ = bits;
          state_ = SSC_OK;
          return state_;
        }
      }
      // The search steps one bit at a time, so a sync word at any bit offset is found.
      advance(1);
      ++skippedBits_;
    }
    return state_;
  }
  const std::uint32_t word = peek(0, 32);
  // Once locked, each header must still parse as Layer III and keep the first frame's fixed bits.
  // Otherwise sync is lost without skipping any bits here.
  if (!acceptHeader(word, h) || (word & kFixedMask) != fixedHeader_) {
    state_ = SSC_W_MPGA_SYNCLOST;
    return state_;
  }
  const std::uint32_t bits = frameBits(h);
  if (bitsAvailable_ < bits) {
    state_ = SSC_W_MPGA_SYNCNEEDDATA;
    return state_;
  }
  // The next header is checked only when it is already buffered. At the end of buffered data the
  // frame is accepted on its own header alone.
  if (bitsAvailable_ >= bits + 32 && (peek(bits, 32) & kFixedMask) != fixedHeader_) {
    state_ = SSC_W_MPGA_SYNCLOST;
    return state_;
  }
  header_ = h;
  frameBits_ = bits;
  state_ = SSC_OK;
  return state_;
}

Mp3Ssc StreamDecoderObject::decode(StreamScratch& scratch, std::uint8_t* pcm, std::uint32_t size,
                                   std::uint32_t* written) {
  const Mp3Ssc sync = syncStep();
  if (SscIsWarning(sync) || SscIsError(sync)) {
    if (sync == SSC_W_MPGA_SYNCEOF) endOfInput_ = true;
    if (sync == SSC_W_MPGA_SYNCLOST) fullReset();
    return sync;
  }
  const MpegFrameHeader h = header_;
  if (h.layer != 3) return SSC_E_MPGA_WRONGLAYER;
  const int outChannels = mono_ ? 1 : h.channels;
  const std::uint32_t samples = static_cast<std::uint32_t>(kSamplesPerFrame[h.versionIndex][2]);
  // Each 16-bit sample takes 2 bytes, so the count is shifted left by 1 for mono and by 2 for
  // stereo. For example, 576 stereo samples need 2304 bytes, and shift 1 with 8-bit output gives
  // 2304 >> 2 = 576.
  const std::uint32_t required = (samples << outChannels) >> (downShift_ + (eightBit_ ? 1 : 0));
  // The frame stays in the ring and state_ stays OK, so a later call with a larger buffer decodes
  // the same frame.
  if (pcm == nullptr || size < required) return SSC_E_MPGA_BUFFERTOOSMALL;

  const std::uint32_t frameBytes = frameBits_ / 8;
  std::uint8_t* frame = scratch.frame;
  copyOut(frame, frameBytes);
  const std::uint32_t headerBytes = h.hasCrc ? 6 : 4;
  const std::uint32_t sideBytes = static_cast<std::uint32_t>(Layer3SideInfoBytes(h));
  Layer3SideInfo si;
  BitReader br(frame + headerBytes, frameBytes > headerBytes ? frameBytes - headerBytes : 0);
  ReadLayer3SideInfo(br, h, si);
  bool crcError = false;
  if (h.hasCrc) {
    // The sum covers header bytes 2 and 3 and the side info, and is compared with the 16-bit value
    // stored in bytes 4 and 5.
    std::uint16_t crc = Crc16Update(0xFFFF, frame + 2, 2);
    crc = Crc16Update(crc, frame + 6, std::min(sideBytes, frameBytes > 6 ? frameBytes - 6 : 0));
    const std::uint16_t stored = static_cast<std::uint16_t>((frame[4] << 8) | frame[5]);
    if (crc != stored) {
      crcError = true;
      // With its granules cleared the frame still yields output. Afterwards the reservoir is
      // emptied, so later frames cannot reach back into this frame's data.
      ClearLayer3Granules(si);
    }
  }
  // The clamp makes a frame shorter than header plus side info give zero new bytes instead of an
  // unsigned underflow.
  const std::uint32_t mainStart = std::min(frameBytes, headerBytes + sideBytes);
  const std::uint32_t newBytes = frameBytes - mainStart;
  // Read before the append, because the back-reference must be met by earlier frames' bytes alone.
  // With 100 bytes held and main_data_begin 300, the frame is concealed.
  const std::uint32_t held = reservoirFill_;
  appendReservoir(frame + mainStart, newBytes);
  const std::uint32_t begin = static_cast<std::uint32_t>(si.main_data_begin);
  const bool conceal = held < begin;

  PcmOutput out;
  out.bytes = pcm;
  out.channels = outChannels;
  out.eightBit = eightBit_;
  out.downShift = downShift_;
  out.clipLow = -32767.0f;
  Layer3Options options;
  options.monoMix = mono_;
  if (conceal) {
    layer3_.decodeFrame(h, si, nullptr, 0, true, options, out);
  } else {
    // The granule data, made contiguous: begin old bytes and the new ones.
    const std::uint32_t count = std::min(kReservoirBytes, begin + newBytes);
    const std::uint32_t from = (reservoirWrite_ - count) & (kReservoirBytes - 1);
    for (std::uint32_t i = 0; i < count; ++i) scratch.mainData[i] = reservoir_[(from + i) & (kReservoirBytes - 1)];
    layer3_.decodeFrame(h, si, scratch.mainData, count, false, options, out);
  }
  // The frame is consumed only here, after both decode paths, so every earlier return leaves it in
  // the ring.
  advance(frameBits_);

  Mp3Ssc status = conceal ? SSC_I_MPGA_NOMAINDATA : SSC_OK;
  if (crcError) {
    reservoirFill_ = 0;
    reservoirWrite_ = 0;
    status = SSC_I_MPGA_CRCERROR;
  }
  *written = required;
  info_.layer = h.layer;
  info_.versionIndex = h.versionIndex;
  info_.bitRate = h.bitRateKbps * 1000;
  info_.bitRateIndex = h.bitRateIndex;
  info_.channels = h.channels;
  info_.sampleRate = h.sampleRate;
  info_.outputChannels = outChannels;
  info_.outputSampleRate = h.sampleRate >> downShift_;
  info_.outputBitsPerSample = eightBit_ ? 8 : 16;
  info_.frameLengthBits = static_cast<int>(frameBits_);
  info_.frameDurationMs = static_cast<float>(samples) * 1000.0f / static_cast<float>(h.sampleRate);
  info_.crcError = status == SSC_I_MPGA_CRCERROR;
  info_.missingMainData = status == SSC_I_MPGA_NOMAINDATA;
  return status;
}

}  // namespace

struct StreamDecoderHandle {
  std::uint32_t magic;
  StreamDecoderObject* decoder;
  StreamScratch* aux;
};

namespace {

bool validHandle(const StreamDecoderHandle* handle) {
  return handle != nullptr && handle->magic == kHandleMagic && handle->decoder != nullptr && handle->aux != nullptr;
}

}  // namespace

Mp3Ssc StreamDecoderCreate(StreamDecoderHandle** out, int downSampleShift, int eightBit, int mono, int reserved) {
  // *out is left alone when the arguments are refused, and is set to nullptr before any
  // allocation.
  if (out == nullptr || downSampleShift < 0 || downSampleShift > 2) return SSC_E_WRONGPARAM;
  *out = nullptr;
  auto* handle = new (std::nothrow) StreamDecoderHandle{kHandleMagic, nullptr, nullptr};
  if (handle == nullptr) return SSC_E_OUTOFMEMORY;
  handle->decoder = new (std::nothrow) StreamDecoderObject(downSampleShift, eightBit, mono, reserved);
  handle->aux = new (std::nothrow) StreamScratch;
  // Deleting a null pointer does nothing, so whichever allocation succeeded is freed here.
  if (handle->decoder == nullptr || handle->aux == nullptr) {
    delete handle->decoder;
    delete handle->aux;
    delete handle;
    return SSC_E_OUTOFMEMORY;
  }
  *out = handle;
  return SSC_OK;
}

Mp3Ssc StreamDecoderFeed(StreamDecoderHandle* handle, const std::uint8_t* bytes, std::uint32_t length,
                         std::uint32_t* accepted) {
  if (!validHandle(handle)) return SSC_E_INVALIDHANDLE;
  if (accepted == nullptr || (bytes == nullptr && length > 0)) return SSC_E_WRONGPARAM;
  *accepted = handle->decoder->feed(bytes, length);
  return SSC_OK;
}

Mp3Ssc StreamDecoderDecode(StreamDecoderHandle* handle, std::uint8_t* pcm, std::uint32_t size,
                           std::uint32_t* written) {
  if (!validHandle(handle)) return SSC_E_INVALIDHANDLE;
  if (written == nullptr) return SSC_E_WRONGPARAM;
  *written = 0;
  return handle->decoder->decode(*handle->aux, pcm, size, written);
}

Mp3Ssc StreamDecoderDestroy(StreamDecoderHandle* handle) {
  if (!validHandle(handle)) return SSC_E_INVALIDHANDLE;
  delete handle->decoder;
  delete handle->aux;
  handle->magic = 0;
  delete handle;
  return SSC_OK;
}

Mp3Ssc StreamDecoderGetOutputInfo(StreamDecoderHandle* handle, DecoderOutputInfo* info) {
  if (!validHandle(handle)) return SSC_E_INVALIDHANDLE;
  if (info == nullptr) return SSC_E_WRONGPARAM;
  *info = handle->decoder->info();
  return SSC_OK;
}

}  // namespace repetora::mpeg
