#pragma once
#include <cstdint>

#include "mpeg/Mp3Ssc.h"

namespace repetora::mpeg {

// Handle-based Layer III decoder for MPEG-2 and MPEG-2.5 streams. It takes
// arbitrary byte runs, keeps its own 8192-byte input ring, finds and follows
// frame sync itself and reports every outcome as an Mp3Ssc code.
struct StreamDecoderHandle;

// Refreshed after every frame decoded.
struct DecoderOutputInfo {
  int layer = 0;             // 1..3
  int versionIndex = 0;      // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int bitRate = 0;           // bit/s
  int bitRateIndex = 0;
  int channels = 0;          // in the stream
  int sampleRate = 0;
  int outputChannels = 0;    // 1 with the mono flag, else the stream's
  int outputSampleRate = 0;  // sample rate >> down-sample shift
  int outputBitsPerSample = 0;
  int frameLengthBits = 0;
  float frameDurationMs = 0;
  bool crcError = false;         // status was 0x41010001
  bool missingMainData = false;  // status was 0x41010002
};

Mp3Ssc StreamDecoderCreate(StreamDecoderHandle** out, int downSampleShift, int eightBit, int mono,
                           int reserved);
Mp3Ssc StreamDecoderFeed(StreamDecoderHandle* handle, const std::uint8_t* bytes, std::uint32_t length,
                         std::uint32_t* accepted);
Mp3Ssc StreamDecoderDecode(StreamDecoderHandle* handle, std::uint8_t* pcm, std::uint32_t size,
                           std::uint32_t* written);
Mp3Ssc StreamDecoderDestroy(StreamDecoderHandle* handle);
// The info of the last frame decoded; SSC_E_INVALIDHANDLE or SSC_E_WRONGPARAM on bad arguments.
Mp3Ssc StreamDecoderGetOutputInfo(StreamDecoderHandle* handle, DecoderOutputInfo* info);

// The handle layer's own text for a bad handle.
inline constexpr const char* kInvalidHandleText = "(mp3dec) error: invalid handle";

}  // namespace repetora::mpeg
