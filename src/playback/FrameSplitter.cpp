#include "playback/FrameSplitter.h"

#include <algorithm>
#include <cstring>

#include "mpeg/FrameSync.h"
#include "mpeg/MpegTables.h"

namespace repetora::playback {
namespace {

struct HeaderFacts {
  int version = -1;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layer = -1;    // 0..2 for Layers I..III
};

HeaderFacts factsOf(const std::uint8_t* p) {
  HeaderFacts f;
  f.version = mpeg::VersionIndexFromId((p[1] >> 3) & 3);
  const int layerBits = (p[1] >> 1) & 3;
  f.layer = layerBits == 0 ? -1 : 3 - layerBits;
  return f;
}

// PCM bytes one frame with this header decodes to (16-bit, the stream's channels).
int frameOutputBytes(const std::uint8_t* p) {
  const HeaderFacts f = factsOf(p);
  if (f.version < 0 || f.layer < 0) return 0;
  const int channels = (p[3] >> 6) == 3 ? 1 : 2;
  return mpeg::kSamplesPerFrame[f.version][f.layer] * channels * 2;
}

// The length in bytes that the header announces, 0 when it cannot say
// (free format, reserved values).
int announcedFrameBytes(const std::uint8_t* p) {
  const HeaderFacts f = factsOf(p);
  if (f.version < 0 || f.layer < 0) return 0;
  const int bitRate = mpeg::kBitRateKbps[f.version][f.layer][p[2] >> 4] * 1000;
  const int sampleRate = mpeg::kSampleRateHz[f.version][(p[2] >> 2) & 3];
  if (bitRate == 0 || sampleRate == 0) return 0;
  const int padding = (p[2] >> 1) & 1;
  if (f.layer == 0) return (12 * bitRate / sampleRate + padding) * 4;
  if (f.layer == 2 && f.version != 0) return 72 * bitRate / sampleRate + padding;
  return 144 * bitRate / sampleRate + padding;
}

}  // namespace

FrameSplitter::FrameSplitter(FrameDecoder& decoder, const std::atomic<bool>* isPlaying,
                             FrameObserver* observer)
    : decoder_(decoder),
      isPlaying_(isPlaying),
      observer_(observer),
      useRecords_(decoder.takesRecords()),
      carry_(new std::uint8_t[kCarryCapacity]()),
      records_(new mpeg::FrameRecord[kMaxRecords]()),
      streamBytes_(new std::uint8_t[kCarryCapacity]()),
      output_(new std::uint8_t[kOutputCapacity]()) {}

bool FrameSplitter::matchesReference(const std::uint8_t* p) const {
  // Sync, version, layer and CRC flag must stay, and so must the sampling
  // frequency and whether the stream is single channel. The bit rate varies
  // with VBR; the mode extension changes per frame, and encoders switch the
  // mode between stereo and joint stereo per frame; a VBR header frame
  // written by a muxer may carry other copyright/original bits than the
  // audio frames. Bit-rate index 15 is never a header.
  const std::uint8_t r2 = referenceHeader_[2];
  const std::uint8_t r3 = referenceHeader_[3];
  return p[0] == referenceHeader_[0] && p[1] == referenceHeader_[1] &&
         ((p[2] ^ r2) & 0x0C) == 0 && (p[2] >> 4) != 15 &&
         ((p[3] >> 6) == 3) == ((r3 >> 6) == 3);
}

bool FrameSplitter::isFrameStart(const std::uint8_t* p) const {
  if (decoderOpened_) return matchesReference(p);
  // The same test as the first-frame search of the file analysis, so that
  // every file it accepts also syncs here (Layer I without CRC included).
  return mpeg::IsFrameSyncCandidate(p);
}

void FrameSplitter::dropAll() {
  frameLength_ = 0;
  frameCount_ = 0;
  streamLength_ = 0;
  carryLength_ = 0;
}

void FrameSplitter::resync() {
  carryLength_ = 0;
  frameCount_ = 0;
  streamLength_ = 0;
  frameLength_ = 0;
}

std::span<const std::uint8_t> FrameSplitter::decodeStep(const std::uint8_t* chunk, std::size_t n,
                                                        int vbrKind,
                                                        std::uint32_t fileOffsetAfterChunk) {
  frameCount_ = 0;
  streamLength_ = 0;
  if (chunk == nullptr) n = 0;
  const std::size_t total = static_cast<std::size_t>(carryLength_) + n;
  const bool synced = frameLength_ != 0;
  if (total >= 1 && total < static_cast<std::size_t>(synced ? kGatherSynced : kGatherUnsynced)) {
    std::memcpy(carry_.get() + carryLength_, chunk, n);
    carryLength_ = static_cast<int>(total);
    return {};
  }
  if (total > static_cast<std::size_t>(kCarryCapacity) || total < 1) {
    dropAll();
    return {};
  }

  // The carry buffer becomes the work buffer: carry followed by the chunk.
  const int h = static_cast<int>(total);
  std::uint8_t* buf = carry_.get();
  std::memcpy(buf + carryLength_, chunk, n);
  carryLength_ = h;

  int s = 0;
  int c = 0;
  if (synced) {
    // As with the skip below, a header that announces its frame's length
    // decides where the search for the next one starts.
    const int announced = announcedFrameBytes(buf);
    if (announced > 0) {
      c = std::max(announced - 3, 1);
    } else {
      c = vbrKind != 0 ? 1 : std::max(frameLength_ - 3, 1);
    }
  } else {
    int start = -1;
    for (int p = 0; p + 3 < h; ++p) {
      if (isFrameStart(buf + p)) {
        start = p;
        break;
      }
    }
    if (start < 0) {
      carryLength_ = 0;
      return {};
    }
    if (!decoderOpened_) std::memcpy(referenceHeader_.data(), buf + start, 4);
    frameLength_ = 1;
    s = start;
    c = start + 10;
  }

  bool firstFrameDone = false;
  int expectedOutput = 0;
  for (; c < h - 3; ++c) {
    if (!matchesReference(buf + c)) continue;
    const int length = c - s;
    if (length < kMaxFrameBytes) {
      const int frameOutput = frameOutputBytes(buf + s);
      // Stop at what one decode call can take; the rest stays in the carry
      // for the next step instead of overflowing the records or the output.
      if (useRecords_) {
        if (frameCount_ == kMaxRecords || expectedOutput + frameOutput >= kOutputCapacity) break;
      } else if (expectedOutput + 2 * frameOutput > kOutputCapacity) {
        // One frame's room is kept for what the stream decoder may still
        // hold from the step before.
        break;
      }
      if (!firstFrameDone) {
        if (frameLength_ == 1) frameLength_ = length;
        std::memcpy(referenceFrame_.data(), buf + s, length);
        referenceFrameLength_ = static_cast<std::size_t>(length);
        if (!decoderOpened_) decoderOpened_ = decoder_.openOnFirstFrame(buf + s, length);
        firstFrameDone = true;
      }
      if (useRecords_) {
        mpeg::FrameRecord& record = records_[frameCount_++];
        std::memcpy(record.data, buf + s, length);
        record.length = length;
      } else {
        std::memcpy(streamBytes_.get() + streamLength_, buf + s, length);
        streamLength_ += length;
      }
      expectedOutput += frameOutput;
      if (observer_ != nullptr) {
        observer_->onFrameHandedOn(fileOffsetAfterChunk - static_cast<std::uint32_t>(h - s));
      }
    }
    s = c;

    // Skip to shortly before where the new frame's header says it ends:
    // a skip by the first frame's length would jump over the headers of
    // shorter frames when the bit rate changes without a VBR header, and a
    // short skip leaves a VBR frame's data open to header look-alikes that
    // cut it in two. Headers that announce no length (free format) keep the
    // plain rule.
    const int announced = announcedFrameBytes(buf + c);
    int skip = 0;
    if (announced > 0) {
      skip = std::max(announced - 20, 0);
    } else if (vbrKind != 0) {
      skip = 10;
    } else if (frameLength_ > 100 && frameLength_ < 1500) {
      skip = frameLength_ - 20;
    }
    c += skip;

    if (frameLength_ == 0 || !playing()) {
      dropAll();
      return {};
    }
  }

  // The incomplete last frame waits for the next chunk.
  std::memmove(buf, buf + s, static_cast<std::size_t>(h - s));
  carryLength_ = h - s;

  int produced = 0;
  if (useRecords_) {
    if (frameCount_ >= 1) {
      produced = decoder_.decodeRecords(records_.get(), frameCount_, output_.get(), kOutputCapacity);
    }
  } else if (streamLength_ >= kMinStreamBytes) {
    produced = decoder_.decodeBytes(streamBytes_.get(), static_cast<std::size_t>(streamLength_),
                                    output_.get(), kOutputCapacity, isPlaying_);
  }
  frameCount_ = 0;
  streamLength_ = 0;
  produced = std::clamp(produced, 0, kOutputCapacity);
  return {output_.get(), static_cast<std::size_t>(produced)};
}

}  // namespace repetora::playback
