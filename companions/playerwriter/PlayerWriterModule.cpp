// The player-writer companion: hands out the pieces a self-playing program
// file is built from. This build has no player to hand out: every piece is
// empty.
#include <type_traits>

#include "modules/CompanionAbi.h"

REPETORA_COMPANION_EXPORT int zelo_writeexedata(int /*piece*/, const unsigned char* /*data*/,
                                                int /*bytes*/) {
  return 0;
}

REPETORA_COMPANION_EXPORT int zelo_writeexefile(const char* /*path*/) { return 0; }

REPETORA_COMPANION_EXPORT int zelo_getexedata(int /*piece*/, unsigned char* /*buffer*/) { return 0; }

namespace m = repetora::modules;
static_assert(std::is_same_v<decltype(&zelo_writeexedata), m::ZeloWriteExeData>);
static_assert(std::is_same_v<decltype(&zelo_writeexefile), m::ZeloWriteExeFile>);
static_assert(std::is_same_v<decltype(&zelo_getexedata), m::ZeloGetExeData>);
