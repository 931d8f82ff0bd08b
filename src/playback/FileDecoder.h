#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "playback/FrameDecoder.h"
#include "playback/FrameSplitter.h"

namespace repetora::platform {
class Dialogs;
}

namespace repetora::playback {

// Decodes an MP3 file the way a play session does: find the first frame and
// the version, open the decoder the version selects, read fixed-size chunks
// from the first frame on and run each through the frame splitter. The last,
// shorter chunk is not decoded.
class FileDecoder {
 public:
  static constexpr int kSmallChunk = 384;  // files below 32000 Hz
  static constexpr int kLargeChunk = 512;

  // Bytes of a chunk for a file's sample rate.
  static int ChunkSizeFor(int sampleRate) { return sampleRate < 32000 ? kSmallChunk : kLargeChunk; }

  // isPlaying and observer are handed to the splitter (either may be nullptr).
  explicit FileDecoder(const std::atomic<bool>* isPlaying = nullptr,
                       FrameObserver* observer = nullptr);
  ~FileDecoder();
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  // Opens path for decoding. sampleRate is the file's rate as analysed (it
  // picks the chunk size). Returns the version index (0..2), or the negative
  // analysis result (-1, -2, -3; messages go to dialogs when given), or
  // kDecoderUnavailable when the decoder cannot be created.
  static constexpr int kDecoderUnavailable = -4;
  int open(const std::string& path, int sampleRate, platform::Dialogs* dialogs = nullptr);

  // Reads one chunk and decodes it. False at the end of the file (the short
  // last chunk is not decoded) or when nothing is open; pcm is then empty.
  // The PCM stays valid until the next call.
  bool step(std::span<const std::uint8_t>& pcm);

  // Continues reading at an absolute file offset; the splitter searches
  // sync again from there.
  bool seek(std::uint32_t fileOffset);

  // Closes the file and the decoder (slot 0 closed or stream decoder destroyed).
  void close();

  bool isOpen() const { return file_ != nullptr; }
  int versionIndex() const { return versionIndex_; }
  int vbrKind() const { return vbrKind_; }
  std::uint32_t firstFrameOffset() const { return firstFrameOffset_; }
  int chunkSize() const { return chunkSize_; }
  // Absolute offset in the file of the next byte to read.
  std::uint32_t fileOffset() const { return fileOffset_; }
  FrameSplitter* splitter() { return splitter_.get(); }

 private:
  const std::atomic<bool>* isPlaying_;
  FrameObserver* observer_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<FrameDecoder> decoder_;
  std::unique_ptr<FrameSplitter> splitter_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  int versionIndex_ = -1;
  int vbrKind_ = 0;
  std::uint32_t firstFrameOffset_ = 0;
  int chunkSize_ = kLargeChunk;
  std::uint32_t fileOffset_ = 0;
};

}  // namespace repetora::playback
