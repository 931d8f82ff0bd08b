/*
 * Renders the attached buffers into a 16-bit stream, which is kept in memory and optionally
 * written to a WAV file. Time moves either through advance() on the caller's thread or through a
 * flat-out clock thread. playBlock mixes in blocks of at most kBlockFrames via renderMix, converts
 * them to PCM and records them under recordMutex_; playMutex_ keeps advance(), prepareFor() and
 * the clock from rendering at the same time. The clock thread sleeps on clockCv_, is woken when
 * bufferChanged() bumps changes_, and steps just past the nearest notification position. When the
 * options leave rate or channels at 0, the first prepareFor() fixes them.
 */
#include "platform/audio/VirtualSoundCard.h"

#include <algorithm>
#include <cmath>

namespace repetora::platform {
namespace {

constexpr size_t kBlockFrames = BufferVoice::kMaxBlockFrames;

int16_t toPcm16(float v) {
  // Scales -1..1 to the 16-bit range with rounding; 1.0 gives 32768, which the clamp lowers to
  // 32767.
  float s = std::nearbyint(v * 32768.0f);
  return static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
}

}  // namespace

VirtualSoundCard::VirtualSoundCard(const VirtualCardOptions& options)
    : options_(options),
      rate_(options.rate),
      channels_(options.channels == 0 ? 0 : std::clamp(options.channels, 1, 2)),
      mix_(new float[kBlockFrames * 2]),
      pcm_(new int16_t[kBlockFrames * 2]) {
  // A WAV header needs rate and channels, so without them opening the file waits for prepareFor().
  if (rate_.load() != 0 && channels_.load() != 0 && !options_.wavPath.empty()) {
    wav_.open(options_.wavPath, channels_.load(), rate_.load());
  }
  if (options_.clock == VirtualCardOptions::Clock::kFlatOut) {
    clock_ = std::thread([this] { clockMain(); });
  }
}

VirtualSoundCard::~VirtualSoundCard() {
  {
    // shutdown_ is set under clockMutex_ so that every clockCv_ predicate sees it; the thread is
    // joined before the WAV header is finalised.
    std::lock_guard lock(clockMutex_);
    shutdown_ = true;
  }
  clockCv_.notify_all();
  if (clock_.joinable()) clock_.join();
  finishRecording();
}

void VirtualSoundCard::prepareFor(const PcmFormat& format) {
  std::lock_guard play(playMutex_);
  uint32_t noRate = 0;
  // The exchange only replaces a zero, so the first buffer's format fixes the rate and later
  // formats leave it as it is.
  rate_.compare_exchange_strong(noRate, format.samplesPerSec);
  int noChannels = 0;
  channels_.compare_exchange_strong(noChannels, std::clamp<int>(format.channels, 1, 2));
  std::lock_guard lock(recordMutex_);
  // A file that was closed after receiving data keeps a nonzero dataBytes(), so it is not opened
  // again and truncated.
  if (!options_.wavPath.empty() && !wav_.isOpen() && wav_.dataBytes() == 0) {
    wav_.open(options_.wavPath, channels_.load(), rate_.load());
  }
}

bool VirtualSoundCard::reopen() {
  if (!present_.load()) return false;
  clearDeviceLost();
  return true;
}

void VirtualSoundCard::bufferChanged() {
  {
    std::lock_guard lock(clockMutex_);
    // changes_ counts every change, so clockMain also notices changes that happen between its
    // checks rather than only during a wait.
    ++changes_;
  }
  clockCv_.notify_all();
}

size_t VirtualSoundCard::advance(size_t frames) {
  if (!present_.load() || rate_.load() == 0) return 0;
  std::lock_guard lock(playMutex_);
  // The manual clock keeps silent blocks too, so advance always records exactly `frames` frames.
  playBlock(frames, false);
  return frames;
}

void VirtualSoundCard::playBlock(size_t frames, bool onlyWhilePlaying) {
  const int channels = channels_.load();
  while (frames > 0) {
    size_t n = std::min(frames, kBlockFrames);
    // In flat-out mode the loop ends at the first block renderMix reports false for; that block is
    // neither recorded nor counted.
    if (!renderMix(mix_.get(), n) && onlyWhilePlaying) return;
    size_t samples = n * channels;
    // n frames become n*channels interleaved samples; mix_ and pcm_ hold two channels of
    // kBlockFrames each.
    for (size_t i = 0; i < samples; ++i) pcm_[i] = toPcm16(mix_[i]);
    {
      std::lock_guard lock(recordMutex_);
      if (options_.recordInMemory) recording_.insert(recording_.end(), pcm_.get(), pcm_.get() + samples);
      if (wav_.isOpen()) wav_.write(pcm_.get(), samples);
    }
    framesPlayed_.fetch_add(n);
    frames -= n;
  }
}

std::vector<int16_t> VirtualSoundCard::recording() const {
  std::lock_guard lock(recordMutex_);
  return recording_;
}

size_t VirtualSoundCard::recordedFrames() const {
  int channels = channels_.load();
  std::lock_guard lock(recordMutex_);
  // Dividing by zero channels is avoided; before the first format this returns 0.
  return channels ? recording_.size() / channels : 0;
}

void VirtualSoundCard::clearRecording() {
  std::lock_guard lock(recordMutex_);
  recording_.clear();
}

void VirtualSoundCard::finishRecording() {
  std::lock_guard lock(recordMutex_);
  wav_.close();
}

void VirtualSoundCard::simulateDeviceLoss() {
  present_.store(false);
  markDeviceLost();
  // Wakes the clock so that it sees the device is gone and idles.
  bufferChanged();
}

void VirtualSoundCard::simulateDeviceReturn() {
  present_.store(true);
  bufferChanged();
}

bool VirtualSoundCard::anyPlaying() {
  // Lock order here and in the other scans is mixMutex_ first, then each voice's state mutex.
  std::lock_guard lock(mixMutex_);
  for (auto& voice : voices_) {
    std::lock_guard stateLock(voice->state()->mutex);
    if (voice->state()->playing) return true;
  }
  return false;
}

bool VirtualSoundCard::anyNotifyPending() {
  std::lock_guard lock(mixMutex_);
  for (auto& voice : voices_) {
    std::lock_guard stateLock(voice->state()->mutex);
    // A pending notification only holds the clock while its buffer plays, so stopping that buffer
    // releases the hold.
    if (voice->state()->playing && voice->state()->notifyPending) return true;
  }
  return false;
}

bool VirtualSoundCard::anyPositions() {
  std::lock_guard lock(mixMutex_);
  for (auto& voice : voices_) {
    std::lock_guard stateLock(voice->state()->mutex);
    // These buffers make the clock run unpaced, as fast as they are refilled.
    if (voice->state()->playing && !voice->state()->positions.empty() && voice->state()->event) return true;
  }
  return false;
}

void VirtualSoundCard::clearNotifyPending() {
  std::lock_guard lock(mixMutex_);
  for (auto& voice : voices_) {
    std::lock_guard stateLock(voice->state()->mutex);
    voice->state()->notifyPending = false;
  }
}

size_t VirtualSoundCard::nextStep() {
  // Stop right after the nearest notification position, so that each one
  // is answered before the clock moves on.
  const double rate = rate_.load();
  size_t step = kBlockFrames;
  std::lock_guard lock(mixMutex_);
  for (auto& voice : voices_) {
    const SoundBufferState& s = *voice->state();
    std::lock_guard stateLock(s.mutex);
    // A buffer without an event has nobody to answer its positions, so it does not limit the step.
    if (!s.playing || !s.event) continue;
    uint32_t frames = s.framesToNextPositionLocked();
    if (frames == 0) continue;
    // Converts buffer frames to output frames, rounding up so the step ends past the position. For
    // example, 441 frames at 22050 Hz on a 44100 Hz card gives 882 output frames.
    auto out = static_cast<size_t>(std::ceil(frames * rate / s.frequency));
    // The step is at least one frame, so the clock always moves.
    step = std::min(step, std::max<size_t>(out, 1));
  }
  return step;
}

void VirtualSoundCard::clockMain() {
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(clockMutex_);
      if (shutdown_) return;
      // Snapshot taken before the checks below, so a change made after it ends the next wait at
      // once.
      seen = changes_;
    }
    auto changed = [&] { return shutdown_ || changes_ != seen; };
    // Idle: no device, no rate yet, or nothing playing.
    if (!present_.load() || rate_.load() == 0 || !anyPlaying()) {
      std::unique_lock lock(clockMutex_);
      // Buffers that stop at their end do not announce it; look again now
      // and then.
      clockCv_.wait_for(lock, std::chrono::milliseconds(20), changed);
      continue;
    }
    if (anyNotifyPending()) {
      std::unique_lock lock(clockMutex_);
      // wait_for is false only when stallTimeout passed with no change; clearing the flags then
      // lets play resume.
      if (!clockCv_.wait_for(lock, options_.stallTimeout, changed)) {
        lock.unlock();
        // Nobody refilled in time; a real card would not wait either.
        clearNotifyPending();
      }
      continue;
    }
    size_t step = nextStep();
    // Decided before playing: positions mean running as fast as refills allow, otherwise real
    // time.
    bool paced = !anyPositions();
    {
      std::lock_guard lock(playMutex_);
      playBlock(step, true);
    }
    if (paced) {
      std::unique_lock lock(clockMutex_);
      // Pause for the step's real length; for example, 4410 frames at 44100 Hz gives 100000 µs.
      // Only shutdown ends the pause early, not buffer changes.
      auto duration = std::chrono::microseconds(step * 1000000 / std::max<uint32_t>(rate_.load(), 1));
      clockCv_.wait_for(lock, duration, [&] { return shutdown_; });
    }
  }
}

}  // namespace repetora::platform
