#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "mpeg/SlotDecoder.h"
#include "playback/FrameDecoder.h"

namespace repetora::playback {

// Told about every frame handed to the decoder, with the frame's byte offset
// in the file (the capture bookkeeping of the audio units hangs here).
class FrameObserver {
 public:
  virtual void onFrameHandedOn(std::uint32_t frameOffset) = 0;

 protected:
  ~FrameObserver() = default;
};

// Cuts the chunks a play session reads into MPEG frames, hands them to the
// session's decoder and returns the PCM that came out. Keeps the incomplete
// last frame of a chunk for the next one. Not thread-safe; no allocation
// after construction.
class FrameSplitter {
 public:
  static constexpr int kCarryCapacity = 8000;
  static constexpr int kMaxRecords = 31;
  static constexpr int kOutputCapacity = 30000;
  // Frames this long or longer do not fit a FrameRecord and are not handed on.
  static constexpr int kMaxFrameBytes = mpeg::kFrameRecordData;
  // Below these many bytes nothing is split yet: more are gathered first.
  static constexpr int kGatherUnsynced = 1200;
  static constexpr int kGatherSynced = 400;
  // Fewer bytes than this are not worth a stream decoder call.
  static constexpr int kMinStreamBytes = 11;

  // isPlaying: the session's cancellation flag (nullptr: never cancelled).
  // observer may be nullptr.
  FrameSplitter(FrameDecoder& decoder, const std::atomic<bool>* isPlaying,
                FrameObserver* observer = nullptr);

  // One decode step on a chunk of n bytes. vbrKind 0 means constant bit
  // rate. fileOffsetAfterChunk is the file offset just past the chunk; frame
  // offsets reported to the observer are derived from it. The PCM returned
  // stays valid until the next call.
  std::span<const std::uint8_t> decodeStep(const std::uint8_t* chunk, std::size_t n, int vbrKind,
                                           std::uint32_t fileOffsetAfterChunk);

  // After a jump in the file: drop the carry and search sync again. The
  // decoder stays open and the reference header stays in force.
  void resync();

  int frameLength() const { return frameLength_; }
  int carryLength() const { return carryLength_; }
  bool decoderOpened() const { return decoderOpened_; }
  const std::array<std::uint8_t, 4>& referenceHeader() const { return referenceHeader_; }
  // The first frame handed on by the latest step that handed any on.
  std::span<const std::uint8_t> referenceFrame() const {
    return {referenceFrame_.data(), referenceFrameLength_};
  }

 private:
  bool isFrameStart(const std::uint8_t* p) const;
  bool matchesReference(const std::uint8_t* p) const;
  bool playing() const {
    return isPlaying_ == nullptr || isPlaying_->load(std::memory_order_relaxed);
  }
  void dropAll();

  FrameDecoder& decoder_;
  const std::atomic<bool>* isPlaying_;
  FrameObserver* observer_;
  const bool useRecords_;

  std::unique_ptr<std::uint8_t[]> carry_;  // kCarryCapacity
  int carryLength_ = 0;
  int frameLength_ = 0;  // 0 not synced, 1 synced, else the first frame's length
  std::array<std::uint8_t, 4> referenceHeader_{};
  bool decoderOpened_ = false;

  std::unique_ptr<mpeg::FrameRecord[]> records_;  // kMaxRecords
  int frameCount_ = 0;
  std::unique_ptr<std::uint8_t[]> streamBytes_;  // kCarryCapacity
  int streamLength_ = 0;
  std::unique_ptr<std::uint8_t[]> output_;  // kOutputCapacity
  std::array<std::uint8_t, kMaxFrameBytes> referenceFrame_{};
  std::size_t referenceFrameLength_ = 0;
};

}  // namespace repetora::playback
