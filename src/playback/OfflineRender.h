#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace repetora::playback {

// A seek asked for while rendering: the position slider is released at
// `toSeconds` once `atSeconds` of sound have been heard.
struct RenderSeek {
  double toSeconds = 0;
  double atSeconds = 0;
};

struct RenderRequest {
  std::string path;
  std::vector<RenderSeek> seeks;
  // Stop is pressed once this much has been heard; negative: play to the end.
  double stopAtSeconds = -1;
};

struct RenderResult {
  // What was heard, interleaved 16-bit, from the first decoded sample on.
  std::vector<std::int16_t> samples;
  int sampleRate = 0;
  int channels = 0;
  // Silence heard before the first decoded sample (the session starting
  // up), cut from samples.
  std::uint64_t trimmedFrames = 0;
  // Silence heard between decoded samples: the decoder fell behind. 0 when
  // nothing got in the way.
  std::uint64_t gapBytes = 0;
  int playbackEndedMessages = 0;
  int levelReports = 0;
  // From the card passing a part's end to the part refilled (the output
  // thread woken and done), over all notifications, in microseconds; and
  // the length of one part for comparison.
  double notifyTurnaroundMaxUs = 0;
  double notifyTurnaroundP99Us = 0;
  double partUs = 0;
  // Message boxes the session showed, as "caption: text".
  std::vector<std::string> messages;
};

// Plays a file through a whole play session (StartSession, its threads,
// StopSession) with a window that is not there and a one-entry media table,
// on a virtual sound card that plays as fast as the session can feed it:
// the card moves one part of the sound buffer at a time, once the decoder
// has queued that much (or the file has ended), and waits for each refill.
// Returns 0; -1 when the file cannot be analysed, -2 when no session could
// start, -3 when the session stalled.
int RenderFile(const RenderRequest& request, RenderResult* result);

struct PlayReport {
  // Silence the session wrote between decoded samples (the ring ran dry).
  std::uint64_t gapBytes = 0;
  std::uint64_t dataBytes = 0;
  std::uint64_t notifications = 0;
  std::vector<std::string> messages;
};

// Plays a file in real time through the device REPETORA_AUDIO selects, until
// it ends. Returns 0; -1 when the file cannot be analysed, -2 when no session
// could start, -3 when it ended without reaching the end of the file.
// Message boxes go to the report (may be nullptr) and to stderr.
int PlayFile(const std::string& path, PlayReport* report);

}  // namespace repetora::playback
