/*
 * Maps a version index to its decoder: 0 gets a slot decoder, 1 and 2 a stream decoder wrapping a
 * newly created handle, and any other index or a failed creation gives nullptr.
 */
#include "playback/FrameDecoder.h"

#include "mpeg/StreamDecoder.h"
#include "playback/SlotFrameDecoder.h"
#include "playback/StreamFrameDecoder.h"

namespace repetora::playback {

std::unique_ptr<FrameDecoder> OpenFrameDecoder(int versionIndex) {
  if (versionIndex == 0) return std::make_unique<SlotFrameDecoder>();
  if (versionIndex != 1 && versionIndex != 2) return nullptr;
  mpeg::StreamDecoderHandle* handle = nullptr;
  // No down-sampling, 16-bit output, channels kept, option 1.
  if (mpeg::StreamDecoderCreate(&handle, 0, 0, 0, 1) != mpeg::SSC_OK || handle == nullptr) {
    return nullptr;
  }
  return std::make_unique<StreamFrameDecoder>(handle);
}

}  // namespace repetora::playback
