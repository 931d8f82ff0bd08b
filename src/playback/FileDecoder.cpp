/*
 * Opens an MP3 for a play session and decodes it chunk by chunk. open analyses the file for the
 * first frame's offset, the version index and the VBR kind, creates the decoder for that version,
 * positions the file at the first frame and builds a FrameSplitter over the decoder. step reads
 * one fixed-size chunk and passes it with the running file offset to the splitter, seek
 * repositions and resyncs the splitter, and close tears everything down.
 */
#include "playback/FileDecoder.h"

#include "mpeg/Mp3FileAnalysis.h"

namespace repetora::playback {

FileDecoder::FileDecoder(const std::atomic<bool>* isPlaying, FrameObserver* observer)
    : isPlaying_(isPlaying), observer_(observer), chunk_(new std::uint8_t[kLargeChunk]()) {}

FileDecoder::~FileDecoder() { close(); }

int FileDecoder::open(const std::string& path, int sampleRate, platform::Dialogs* dialogs) {
  // Closing first releases any decoder from an earlier open before the new one is created.
  close();
  std::uint32_t firstFrame = 0;
  int vbrKind = 0;
  const int version = mpeg::OpenMp3ForPlay(path, firstFrame, vbrKind, dialogs);
  if (version < 0) return version;

  // Only one decoder at a time: the slot decoder's slot 0 is process-wide.
  decoder_ = OpenFrameDecoder(version);
  if (!decoder_) return kDecoderUnavailable;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    decoder_.reset();
    return -1;
  }
  if (std::fseek(f, static_cast<long>(firstFrame), SEEK_SET) != 0) {
    std::fclose(f);
    decoder_.reset();
    return -1;
  }
  file_ = f;
  splitter_ = std::make_unique<FrameSplitter>(*decoder_, isPlaying_, observer_);
  versionIndex_ = version;
  vbrKind_ = vbrKind;
  firstFrameOffset_ = firstFrame;
  fileOffset_ = firstFrame;
  chunkSize_ = ChunkSizeFor(sampleRate);
  return version;
}

bool FileDecoder::step(std::span<const std::uint8_t>& pcm) {
  pcm = {};
  if (file_ == nullptr) return false;
  const std::size_t got = std::fread(chunk_.get(), 1, static_cast<std::size_t>(chunkSize_), file_);
  // A short read ends decoding: its bytes are dropped and fileOffset_ is not advanced.
  if (got < static_cast<std::size_t>(chunkSize_)) return false;
  // Advanced before decodeStep so the splitter gets the offset just past this chunk, from which it
  // derives each frame's offset.
  fileOffset_ += static_cast<std::uint32_t>(got);
  pcm = splitter_->decodeStep(chunk_.get(), got, vbrKind_, fileOffset_);
  return true;
}

bool FileDecoder::seek(std::uint32_t fileOffset) {
  if (file_ == nullptr) return false;
  if (std::fseek(file_, static_cast<long>(fileOffset), SEEK_SET) != 0) return false;
  // Only the carried bytes are dropped; the decoder and reference header stay, so no frame is
  // offered as a first frame again.
  splitter_->resync();
  fileOffset_ = fileOffset;
  return true;
}

void FileDecoder::close() {
  // The splitter holds a reference to *decoder_, so it must go before the decoder.
  splitter_.reset();
  decoder_.reset();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  // -1 is what versionIndex() reports while nothing is open.
  versionIndex_ = -1;
}

}  // namespace repetora::playback
