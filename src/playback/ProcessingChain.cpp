#include "playback/ProcessingChain.h"

#include "playback/PlayerContext.h"

namespace repetora::playback {

void PrepareSpectrum(PlayerContext&, int) {
  // Display analysis not built yet: no plan, no spectrum frames.
}

void PrepareNoiseAndVoiceFilter(PlayerContext&, int, int) {
  // Noise table and voice filter not built yet.
}

void ResetTimeStretch(PlayerContext& context, int, int) {
  context.pitchFactor.store(1.0f, std::memory_order_relaxed);
  // The channel states of the time-stretch are not built yet.
}

void VoiceFilterBlock(PlayerContext&, std::uint8_t*, int, int) {
  // Voice filter not built yet: the block passes unchanged.
}

void NoiseBlock(PlayerContext&, std::uint8_t*, int, int) {
  // Noise not built yet: the block passes unchanged.
}

bool StretchBlock(PlayerContext&, std::uint8_t*, int, int) {
  // Time-stretch not built yet: no pitch correction.
  return true;
}

bool AnalyseBlock(PlayerContext&, std::uint8_t*, int, int) {
  // Display analysis not built yet: no waveform, no spectra.
  return true;
}

bool DisplayStep(PlayerContext&, DisplayStepHost&) {
  // No spectrum frames exist until the display analysis is built.
  return false;
}

}  // namespace repetora::playback
