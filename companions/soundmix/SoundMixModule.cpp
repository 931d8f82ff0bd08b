// The sound-mix companion: a hook on every decoded block and an effects
// window. This build has no effects: blocks pass through unchanged and no
// window is ever shown.
#include <atomic>
#include <type_traits>

#include "modules/CompanionAbi.h"

namespace {

std::atomic<int> sampleRate{0};
std::atomic<int> channelCount{0};

}  // namespace

REPETORA_COMPANION_EXPORT void zelomix_begin() {}

REPETORA_COMPANION_EXPORT void zelomix_close() {
  sampleRate = 0;
  channelCount = 0;
}

REPETORA_COMPANION_EXPORT void zelomix_init(int rate, int channels, int /*showEffectsWindow*/) {
  sampleRate = rate;
  channelCount = channels;
}

REPETORA_COMPANION_EXPORT void zelomix_change(short* /*pcm*/, int /*bytes*/) {}

REPETORA_COMPANION_EXPORT void zelomix_setdisp(int /*show*/) {}

// No effects window exists, so the answer is always 0.
REPETORA_COMPANION_EXPORT int zelomix_get_dispstatus() { return 0; }

REPETORA_COMPANION_EXPORT void zelomix_setecho(int /*enabled*/, int /*delayMs*/, int /*percent*/) {}

REPETORA_COMPANION_EXPORT void zelomix_setiir(int /*enabled*/, int /*band*/, int /*gain*/) {}

REPETORA_COMPANION_EXPORT void zelomix_setlevel(int /*percent*/) {}

namespace m = repetora::modules;
static_assert(std::is_same_v<decltype(&zelomix_begin), m::ZelomixBegin>);
static_assert(std::is_same_v<decltype(&zelomix_close), m::ZelomixClose>);
static_assert(std::is_same_v<decltype(&zelomix_init), m::ZelomixInit>);
static_assert(std::is_same_v<decltype(&zelomix_change), m::ZelomixChange>);
static_assert(std::is_same_v<decltype(&zelomix_setdisp), m::ZelomixSetDisp>);
static_assert(std::is_same_v<decltype(&zelomix_get_dispstatus), m::ZelomixGetDispStatus>);
static_assert(std::is_same_v<decltype(&zelomix_setecho), m::ZelomixSetEcho>);
static_assert(std::is_same_v<decltype(&zelomix_setiir), m::ZelomixSetIir>);
static_assert(std::is_same_v<decltype(&zelomix_setlevel), m::ZelomixSetLevel>);
