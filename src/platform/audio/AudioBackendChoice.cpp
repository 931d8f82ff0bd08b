/*
 * Turns REPETORA_AUDIO text into a backend choice.
 */
#include "platform/audio/AudioBackendChoice.h"

#include <cstdlib>
#include <string>

namespace repetora::platform {

bool AudioBackendChoice::parse(std::string_view text, AudioBackendChoice* choice) {
  // Filled in a local copy, so *choice is written only when the text is accepted.
  AudioBackendChoice s;
  if (text.empty() || text == "sdl") {
    s.kind = Kind::kSdl;
  } else if (text == "virtual" || text.substr(0, 8) == "virtual:") {
    s.kind = Kind::kVirtual;
    s.virtualCard.clock = VirtualCardOptions::Clock::kFlatOut;
    // "virtual:" with nothing after it names no file and keeps in-memory recording; "virtualx" is
    // rejected because its first eight bytes are not "virtual:".
    if (text.size() > 8) {
      s.virtualCard.wavPath = std::string(text.substr(8));
      // A long render would otherwise pile up in memory.
      s.virtualCard.recordInMemory = false;
    }
  } else {
    return false;
  }
  *choice = s;
  return true;
}

bool AudioBackendChoice::fromEnvironment(AudioBackendChoice* choice) {
  const char* value = std::getenv("REPETORA_AUDIO");
  // An unset variable parses like an empty one and selects SDL.
  return parse(value ? value : "", choice);
}

}  // namespace repetora::platform
