/*
 * Sleeps the calling thread, yielding instead when the duration is zero or negative.
 */
#include "platform/thread/Sleep.h"

#include <thread>

namespace repetora::platform {

void sleepMs(int ms) { sleepFor(std::chrono::milliseconds(ms)); }

void sleepFor(std::chrono::nanoseconds duration) {
  // Negative durations, such as sleepMs(-5), also only yield.
  if (duration <= std::chrono::nanoseconds::zero()) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(duration);
}

}  // namespace repetora::platform
