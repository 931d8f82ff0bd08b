/*
 * Turns decoded PCM into level reports. AllocateLevelBlock sizes the collection block once per
 * file. ReportLevel then fills it across calls, and each time a thirtieth of a second is complete
 * it averages the absolute samples and posts them to the window.
 */
#include "playback/ReportLevel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/MainSink.h"
#include "playback/MainNotifyMessage.h"
#include "playback/PlayerContext.h"

namespace repetora::playback {

void AllocateLevelBlock(LevelBlock& block, int sampleRate, int channels) {
  const int frames = sampleRate / 30;
  // At 44100 Hz stereo there are 1470 frames, which gives 11760 bytes plus 100, so 11860. At 8000
  // Hz mono, 1064 bytes is below the floor, so the result is 8192 + 100.
  const int bytes = std::max(channels * frames * 2 * 2, 8192) + 100;
  block.data.reset(new std::uint8_t[bytes]());
  block.length = bytes;
  block.fill = 0;
}

void ReportLevel(PlayerContext& context, platform::MainSink& sink, const std::uint8_t* pcm,
                 int bytes) {
  LevelBlock& block = context.levelBlock;
  const int rate = static_cast<int>(context.outputFormat.samplesPerSec);
  const int channels = context.outputFormat.channels;
  if (!block.data || rate < 30 || channels < 1 || pcm == nullptr) return;
  const int frames = rate / 30;
  const int blockBytes = channels * frames * 2;
  // A block sized for a smaller format than the current one reports nothing.
  if (blockBytes > block.length) return;

  while (bytes > 0) {
    const int take = std::min(bytes, blockBytes - block.fill);
    std::memcpy(block.data.get() + block.fill, pcm, static_cast<std::size_t>(take));
    block.fill += take;
    pcm += take;
    bytes -= take;
    // A partial block keeps its bytes in fill for the next call.
    if (block.fill < blockBytes) break;

    std::uint32_t sum[2] = {0, 0};
    const std::uint8_t* p = block.data.get();
    for (int i = 0; i < frames; ++i) {
      // Only the first two channels are summed; the samples of any further channels are stepped
      // over below.
      for (int c = 0; c < channels && c < 2; ++c) {
        // Each sample is 16-bit little-endian and signed.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        sum[c] += static_cast<std::uint32_t>(std::abs(static_cast<int>(v)));
        p += 2;
      }
      if (channels > 2) p += 2 * (channels - 2);
    }
    // The mean is taken per frame; at 44100 Hz that is over 1470 frames.
    const std::uint32_t left = sum[0] / static_cast<std::uint32_t>(frames);
    const std::uint32_t right = channels >= 2 ? sum[1] / static_cast<std::uint32_t>(frames) : 0;
    // Both means fit 16 bits; a full-scale negative mean (32768) sets the
    // top bit, as the window's signed split expects.
    const auto value = static_cast<std::int32_t>((left << 16) + right);
    // fill is cleared before the next pass, so any bytes still left in this call start a new
    // block.
    block.fill = 0;
    sink.send(LevelReportMessage, value);
  }
}

}  // namespace repetora::playback
