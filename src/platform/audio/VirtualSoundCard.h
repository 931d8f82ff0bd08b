#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/WavRecorder.h"

namespace repetora::platform {

struct VirtualCardOptions {
  enum class Clock {
    // Time moves only when the owner calls advance().
    kManual,
    // A thread of the card plays as fast as the buffers are refilled: after
    // a notification position is passed it holds until that buffer has been
    // unlocked (the part refilled), the buffer stopped, or stallTimeout
    // passed, then goes on. A playing buffer without notification positions
    // is played in real time.
    kFlatOut,
  };
  Clock clock = Clock::kManual;
  // Output rate and channels (1 or 2); 0 takes them from the first buffer
  // created, so that at its own frequency it is heard without resampling.
  uint32_t rate = 0;
  int channels = 0;
  // Keep what was heard in memory (recording()).
  bool recordInMemory = true;
  // Also write it to this WAV file (16-bit), if not empty.
  std::string wavPath;
  std::chrono::milliseconds stallTimeout{2000};
};

// A sound card in memory: renders the attached buffers when its clock moves
// and records the 16-bit output. Used by tests and for offline rendering.
class VirtualSoundCard final : public AudioBackend {
 public:
  explicit VirtualSoundCard(const VirtualCardOptions& options);
  ~VirtualSoundCard() override;

  const char* name() const override { return "virtual"; }
  uint32_t outputRate() const override { return rate_.load(); }
  int outputChannels() const override { return channels_.load(); }
  void prepareFor(const PcmFormat& format) override;
  bool reopen() override;
  void bufferChanged() override;

  // Manual clock: plays `frames` output frames now, on the calling thread.
  // Returns the frames played: 0 while the device is gone or before the
  // first buffer gave the card its rate.
  size_t advance(size_t frames);

  // Returns once the block being played, if any, is recorded. After the
  // buffers are stopped this makes recording() complete.
  void waitForBlock() { std::lock_guard lock(playMutex_); }

  // Interleaved 16-bit samples heard so far (outputChannels() per frame).
  std::vector<int16_t> recording() const;
  size_t recordedFrames() const;
  void clearRecording();
  // Output frames played since creation.
  uint64_t framesPlayed() const { return framesPlayed_.load(); }
  // Completes and closes the WAV file; later output is not written to it.
  void finishRecording();

  // The device disappears: buffers become lost and restore() fails until
  // simulateDeviceReturn().
  void simulateDeviceLoss();
  void simulateDeviceReturn();

 private:
  // Plays and records; a flat-out clock drops blocks in which nothing
  // played (a buffer stopped just before), as it only runs for playing ones.
  void playBlock(size_t frames, bool onlyWhilePlaying);
  void clockMain();
  // Flat-out decisions, each taking the buffers' locks briefly.
  bool anyPlaying();
  bool anyNotifyPending();
  bool anyPositions();
  void clearNotifyPending();
  size_t nextStep();

  const VirtualCardOptions options_;
  std::atomic<uint32_t> rate_;
  std::atomic<int> channels_;
  std::atomic<bool> present_{true};
  std::atomic<uint64_t> framesPlayed_{0};

  // Serialises rendering between advance() and the clock thread.
  std::mutex playMutex_;
  std::unique_ptr<float[]> mix_;
  std::unique_ptr<int16_t[]> pcm_;

  mutable std::mutex recordMutex_;
  std::vector<int16_t> recording_;
  WavRecorder wav_;

  std::mutex clockMutex_;
  std::condition_variable clockCv_;
  uint64_t changes_ = 0;
  bool shutdown_ = false;
  std::thread clock_;
};

}  // namespace repetora::platform
