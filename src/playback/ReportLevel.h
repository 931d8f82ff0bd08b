#pragma once
#include <cstdint>

namespace repetora::platform {
class MainSink;
}

namespace repetora::playback {

struct LevelBlock;
struct PlayerContext;

// Sizes the level block for a file: one thirtieth of a second is rate/30
// frames; the buffer holds twice that, at least 8192 bytes, plus 100.
void AllocateLevelBlock(LevelBlock& block, int sampleRate, int channels);

// Collects decoded PCM; for every full thirtieth of a second sends
// LevelReportMessage with the mean absolute sample of each channel (left in
// the high 16 bits, right in the low 16 bits, 0 for mono). Play thread only.
// Does nothing without a block, below 30 Hz or without channels.
void ReportLevel(PlayerContext& context, platform::MainSink& sink, const std::uint8_t* pcm,
                 int bytes);

}  // namespace repetora::playback
