#pragma once
#include <cstdint>

namespace repetora::playback {

// Codes of the notifications the play session sends to the main window
// through platform::MainSink.
enum MainNotifyCode : std::uint32_t {
  // Value: mean absolute left sample of the last 1/30 s shifted left by 16,
  // plus the mean absolute right sample (0 for mono).
  LevelReportMessage = 12,
  // Value 22: the file ended while the session ran; the window answers with
  // StopSession.
  PlaybackEndedMessage = 22,
};

}  // namespace repetora::playback
