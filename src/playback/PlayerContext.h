#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "mpeg/Mp3FileInfo.h"
#include "platform/audio/PcmFormat.h"
#include "playback/PcmRing.h"
#include "playback/PlaySource.h"
#include "playback/StatusText.h"

namespace repetora::playback {

// One thirtieth of a second of decoded PCM, collected for the level report.
// Allocated at session start, before the play thread runs; used by the play
// thread only.
struct LevelBlock {
  std::unique_ptr<std::uint8_t[]> data;
  std::int32_t length = 0;  // bytes allocated
  std::int32_t fill = 0;    // bytes collected
};

// The player state shared by the window thread, playThread and notifyThread.
// Owned by the application and passed by reference. Every field another
// thread may touch while it runs is atomic (relaxed: each is a value of its
// own; the PcmRing counts hand over the slot bytes with release/acquire).
struct PlayerContext {
  // --- play session ---
  // A session is running; the cancellation flag of every loop.
  std::atomic<bool> isPlaying{false};
  // Index of the playing file in the media table.
  std::atomic<std::int32_t> currentFile{0};
  std::atomic<PlaySource> playSource{kPlaySourceNone};
  std::atomic<PlaySource> captureTarget{kPlaySourceNone};
  // Bytes read since the first frame, or the absolute offset after a seek.
  std::atomic<std::uint32_t> filePosition{0};
  // The window timer moves the position slider while this is set.
  std::atomic<bool> positionFollows{false};
  // Byte offset asked for by the position slider; 0 = none.
  std::atomic<std::uint32_t> seekRequest{0};

  // --- sentence repeat ---
  std::atomic<std::int32_t> repeatCount{0};
  std::atomic<std::int32_t> repeatsDone{0};
  std::atomic<std::int32_t> silenceRun{0};
  std::atomic<std::int32_t> detectBlocks{0};
  std::atomic<std::int32_t> detectSumLeft{0};
  std::atomic<std::int32_t> detectSumRight{0};

  // Written by StartSession before the session's threads start, then only
  // read: the format of the file played and its media-table record.
  platform::PcmFormat outputFormat;
  mpeg::Mp3FileInfo playingFile;

  // --- time-stretch settings ---
  std::atomic<float> pitchFactor{1.0f};
  std::atomic<std::int32_t> stretchFrameSize{2048};
  std::atomic<std::int32_t> stretchOversampling{4};

  // --- voice filter and noise settings ---
  std::atomic<bool> voiceFilterOn{false};
  std::atomic<float> voiceFilterRange{200.0f};
  std::atomic<float> voiceFilterStrength{6.0f};
  std::atomic<bool> noiseOn{false};
  std::atomic<std::int32_t> noiseLevel{50};
  std::atomic<double> noiseSpread{0.03};
  std::atomic<std::int32_t> noiseIndex{0};

  // --- display analysis ---
  std::atomic<std::int32_t> spectrumBlockLength{0};

  // --- level report ---
  LevelBlock levelBlock;

  // --- status line ---
  StatusText statusText;

  // --- decoded PCM on its way to the sound output ---
  PcmRing ring;

  // --- sound output bookkeeping ---
  // Notifications the output thread has answered since the program started.
  std::atomic<std::uint64_t> notificationsHandled{0};
  // Set by the play thread at the end of the file while it waits for the
  // queued PCM to be heard.
  std::atomic<bool> outputDraining{false};
};

}  // namespace repetora::playback
