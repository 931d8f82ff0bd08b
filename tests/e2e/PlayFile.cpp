// Plays one file through a whole play session on the sound device that
// REPETORA_AUDIO selects, in real time, and exits when it has ended.
#include <cstdio>

#include "playback/OfflineRender.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: play_file FILE\n", stderr);
    return 2;
  }
  repetora::playback::PlayReport report;
  const int result = repetora::playback::PlayFile(argv[1], &report);
  std::printf("played %llu bytes, %llu notifications, %llu bytes of silence inside\n",
              static_cast<unsigned long long>(report.dataBytes),
              static_cast<unsigned long long>(report.notifications),
              static_cast<unsigned long long>(report.gapBytes));
  if (result != 0) std::fprintf(stderr, "play_file: %s: session ended with %d\n", argv[1], result);
  return result == 0 && report.messages.empty() ? 0 : 1;
}
