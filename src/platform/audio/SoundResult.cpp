/*
 * Maps sound result codes to short names for logs and converts an attenuation in hundredths of a
 * decibel to linear gain.
 */
#include "platform/audio/SoundResult.h"

#include <cmath>

namespace repetora::platform {

const char* soundResultName(int result) {
  switch (result) {
    case kSoundOk: return "ok";
    case kSoundFailed: return "failed";
    case kSoundInvalidParam: return "invalid parameter";
    case kSoundInvalidCall: return "invalid call";
    case kSoundControlUnavailable: return "control unavailable";
    case kSoundNoDevice: return "no playback device";
    case kSoundBufferLost: return "buffer lost";
    case kSoundOutOfMemory: return "out of memory";
    default: return "unknown";
  }
}

double attenuationGain(int32_t hundredthsDb) {
  if (hundredthsDb <= kVolumeMin) return 0.0;
  if (hundredthsDb >= 0) return 1.0;
  // The gain is ten to the power of dB/20. For example, -600 hundredths (-6 dB) gives 10^-0.3,
  // about 0.501.
  return std::pow(10.0, hundredthsDb / 2000.0);
}

}  // namespace repetora::platform
