#pragma once
#include <chrono>

namespace repetora::platform {

// Sleeps the calling thread for at least `ms` milliseconds; 0 yields.
void sleepMs(int ms);
void sleepFor(std::chrono::nanoseconds duration);

}  // namespace repetora::platform
