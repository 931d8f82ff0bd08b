#pragma once
#include <cstdint>

namespace repetora::playback {

struct PlayerContext;

// The audio processing every block goes through on its way to the sound
// buffer, and what it prepares when a session starts. Each function is the
// one place its feature plugs in: the voice filter and the noise, the
// time-stretch and the display analysis. A feature not built yet leaves the
// block as it is.

// Session start, window thread, before the session's threads run.
// Display analysis: block length and transform plan for this rate.
void PrepareSpectrum(PlayerContext& context, int sampleRate);
// Noise table for the rate and channels; voice-filter coefficients from the
// range and strength settings, filter state zeroed.
void PrepareNoiseAndVoiceFilter(PlayerContext& context, int sampleRate, int channels);

// playThread setup: time-stretch state of both channels back to pitch 1.0,
// frame size and overlap from the settings, rate and channels of the file.
void ResetTimeStretch(PlayerContext& context, int sampleRate, int channels);

// notifyThread, in this order, in place on interleaved 16-bit PCM. The steps
// returning bool answer false when isPlaying cleared on the way: the block
// is then not delivered.
void VoiceFilterBlock(PlayerContext& context, std::uint8_t* pcm, int bytes, int channels);
void NoiseBlock(PlayerContext& context, std::uint8_t* pcm, int bytes, int channels);
bool StretchBlock(PlayerContext& context, std::uint8_t* pcm, int bytes, int channels);
bool AnalyseBlock(PlayerContext& context, std::uint8_t* pcm, int bytes, int channels);

// playThread, once per pass of its main loop: if the display analysis has a
// spectrum frame, takes the newest and, while the window is shown and the
// session plays, runs the sentence-end check and draws. False when there was
// no frame (the caller then sleeps 10 ms).
class DisplayStepHost {
 public:
  virtual bool windowShown() = 0;
  virtual void sentenceEndCheck() = 0;

 protected:
  ~DisplayStepHost() = default;
};
bool DisplayStep(PlayerContext& context, DisplayStepHost& host);

}  // namespace repetora::playback
