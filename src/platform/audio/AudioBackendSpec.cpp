/*
 * Parses REPETORA_AUDIO text into a backend spec: empty or "sdl", "virtual", or "virtual:"
 * followed by a WAV path.
 */
#include "platform/audio/AudioBackendSpec.h"

#include <cstdlib>
#include <string>

namespace repetora::platform {

bool AudioBackendSpec::parse(std::string_view text, AudioBackendSpec* spec) {
  // Filled locally, so *spec changes only when the text is accepted.
  AudioBackendSpec s;
  if (text.empty() || text == "sdl") {
    s.kind = Kind::kSdl;
  } else if (text == "virtual" || text.substr(0, 8) == "virtual:") {
    s.kind = Kind::kVirtual;
    s.virtualCard.clock = VirtualCardOptions::Clock::kFlatOut;
    // A path turns in-memory recording off; "virtual:" alone leaves recordInMemory at its default.
    if (text.size() > 8) {
      s.virtualCard.wavPath = std::string(text.substr(8));
      // A long render would otherwise pile up in memory.
      s.virtualCard.recordInMemory = false;
    }
  } else {
    return false;
  }
  *spec = s;
  return true;
}

bool AudioBackendSpec::fromEnvironment(AudioBackendSpec* spec) {
  const char* value = std::getenv("REPETORA_AUDIO");
  // An unset variable behaves like empty text, so SDL is chosen.
  return parse(value ? value : "", spec);
}

}  // namespace repetora::platform
