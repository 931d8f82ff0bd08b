#pragma once
#include <string_view>

#include "platform/audio/VirtualSoundCard.h"

namespace repetora::platform {

// Which sound backend a SoundDevice uses. REPETORA_AUDIO selects it:
// "sdl" (the default) or "virtual[:out.wav]" (a virtual card running flat
// out, recording to memory, or only to the WAV file when one is named).
struct AudioBackendChoice {
  enum class Kind { kSdl, kVirtual };
  Kind kind = Kind::kSdl;
  VirtualCardOptions virtualCard;

  // False for text that names no backend; *choice is then unchanged.
  static bool parse(std::string_view text, AudioBackendChoice* choice);
  // From REPETORA_AUDIO; false when it is set to something unknown.
  static bool fromEnvironment(AudioBackendChoice* choice);
};

}  // namespace repetora::platform
