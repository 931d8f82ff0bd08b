#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mpeg/Mp3FileAnalysis.h"
#include "PcmComparison.h"
#include "playback/FileDecoder.h"

namespace repetora::test {

struct PlayPathDecode {
  int openResult = 0;  // version index, or the negative open result
  mpeg::Mp3Analysis analysis;
  std::uint32_t firstFrameOffset = 0;
  int chunkSize = 0;
  std::vector<std::int16_t> samples;
};

// Decodes a file through the same path a play session takes.
inline PlayPathDecode DecodeLikePlayback(const std::string& path) {
  PlayPathDecode d;
  const int analysed = mpeg::AnalyzeMp3File(path, d.analysis);
  if (analysed < 0) {
    d.openResult = analysed;
    return d;
  }
  playback::FileDecoder decoder;
  d.openResult = decoder.open(path, d.analysis.sampleRate);
  if (d.openResult < 0) return d;
  d.firstFrameOffset = decoder.firstFrameOffset();
  d.chunkSize = decoder.chunkSize();
  std::span<const std::uint8_t> pcm;
  while (decoder.step(pcm)) {
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
      d.samples.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    }
  }
  return d;
}

// Frames at the end of a file the play path never plays: the short last
// chunk, what waits in the splitter's carry (under its 400-byte threshold)
// and the last frame, which no header follows.
inline long EndFramesNotPlayed(const StreamFacts& facts, std::size_t streamBytes, int chunkSize) {
  const long frameBytes = facts.frames > 0 ? static_cast<long>(streamBytes) / facts.frames : 100;
  return (chunkSize + playback::FrameSplitter::kGatherSynced) / std::max(frameBytes, 1L) + 2;
}

}  // namespace repetora::test
