/*
 * Runs one play session at a time for the checked library entry. StartSession, on the window
 * thread, validates the file, tears down what an earlier session left, creates the sound device
 * and streaming buffer, then starts notifyThread and playThread. playThread reads fixed-size
 * chunks, decodes them, may capture the PCM into a repeat unit and queues it into the PcmRing, or
 * replays a unit instead; notifyThread refills buffer parts from the ring as their positions pass.
 * isPlaying is the shared stop flag: StopSession and Shutdown clear it, stop the buffer, then join
 * notifyThread and playThread while serving MainSink.
 */
#include "playback/PlaySession.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "library/Mp3FileTable.h"
#include "modules/CompanionModules.h"
#include "mpeg/Mp3FileAnalysis.h"
#include "platform/ControlIds.h"
#include "platform/Dialog.h"
#include "platform/Dialogs.h"
#include "platform/MainSink.h"
#include "platform/audio/SoundResult.h"
#include "platform/thread/Event.h"
#include "platform/thread/Sleep.h"
#include "platform/thread/Thread.h"
#include "playback/FileDecoder.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameSplitter.h"
#include "playback/MainNotifyMessage.h"
#include "playback/PlayerContext.h"
#include "playback/RepeatUnit.h"
#include "playback/ReportLevel.h"
#include "playback/SessionHost.h"
#include "playback/SoundDevice.h"
#include "playback/StreamingBuffer.h"

namespace repetora::playback {
namespace {

namespace id = controls;

constexpr char kCaption[] = "泽乐科技  VE3doraz";
constexpr char kDeviceFailedText[] = "初始化DirectSound失败";
constexpr char kStartFailedText[] = "播放MP3失败";
constexpr char kAnalyseFailedText[] = "分析MP3错误";
constexpr char kNotifyFailedText[] = "Error handling DirectSound notifications.Sample will now exit.";
constexpr char kNotifyFailedCaption[] = "DirectSound Sample";
constexpr char kCaptureCaption[] = "提取";

// Primary format the session asks the device for.
constexpr int kPrimaryChannels = 2;
constexpr std::uint32_t kPrimaryRate = 22050;
constexpr int kPrimaryBits = 16;

// Interval for every polling wait on the play thread: a busy slot, the draining ring, pending
// notifications, and a display step that had nothing to do.
constexpr int kPollMs = 10;
// A seek this close to the end of the file is ignored.
constexpr std::int64_t kSeekEndMargin = 2000;
// A buffer holding this much or less is not replayed.
constexpr std::uint32_t kMinReplayBytes = 1000;
// A unit counts as filled above this.
constexpr std::uint32_t kFilledUnitBytes = 100;

// Zeros the three pause-detection accumulators; done when playing starts, after a successful seek
// and when a full repeat buffer ends a sentence, so sums from before that point are not carried
// over.
void clearPauseDetection(PlayerContext& context) {
  context.detectBlocks.store(0, std::memory_order_relaxed);
  context.detectSumLeft.store(0, std::memory_order_relaxed);
  context.detectSumRight.store(0, std::memory_order_relaxed);
}

}  // namespace

// Delegates with default-constructed Pauses, the full-length waits.
PlaySession::PlaySession(PlayerContext& context, UnitBuffers& units,
                         const library::Mp3FileTable& table, modules::CompanionModules* modules,
                         SessionHost& host)
    : PlaySession(context, units, table, modules, host, Pauses{}) {}

PlaySession::PlaySession(PlayerContext& context, UnitBuffers& units,
                         const library::Mp3FileTable& table, modules::CompanionModules* modules,
                         SessionHost& host, const Pauses& pauses)
    : context_(context),
      units_(units),
      table_(table),
      modules_(modules),
      host_(host),
      pauses_(pauses) {}

// Ends the session as Shutdown does, so neither thread outlives the members it uses.
PlaySession::~PlaySession() { Shutdown(); }

platform::SoundDevice* PlaySession::soundDevice() const {
  return device_ ? device_->device() : nullptr;
}

// ---------------------------------------------------------------------------
// Window thread

void PlaySession::StartSession(StartKind kind) {
  // Starting again while a session plays is ignored.
  if (context_.isPlaying.load(std::memory_order_relaxed)) return;
  // A play thread that has not opened its file yet is a session starting up.
  if (playThread_ && playPhase_.load() == kStarting) return;

  // currentFile is stored even when the entry is missing or fails validation; nothing else changes
  // in that case.
  const int index = host_.findCheckedEntry();
  context_.currentFile.store(index, std::memory_order_relaxed);
  if (!table_.contains(index)) return;
  const mpeg::Mp3FileInfo info = table_.at(index);
  const std::string path(mpeg::RecordText(info.path));
  if (mpeg::ValidateMp3File(path) < 0) return;

  // What an earlier session left behind ends before anything is reused.
  finishEarlierSession();

  platform::Dialog& dialog = host_.dialog();
  context_.playingFile = info;
  const int rate = info.sampleRate;
  const int channels = info.channels;

  host_.refreshLibraryPanel();
  if (modules_) modules_->lyricsRefresh(path);

  // The output format follows the file, while the device below is created with the fixed primary
  // format.
  context_.outputFormat = platform::PcmFormat::make(channels, static_cast<std::uint32_t>(rate), 16);

  PrepareSpectrum(context_, rate);

  // Only the Play button puts the noise and voice-filter values and their controls back to these
  // defaults and rebuilds the filters for the file's rate and channels.
  if (kind == StartKind::kPlay) {
    context_.noiseSpread.store(0.03, std::memory_order_relaxed);
    context_.noiseIndex.store(0, std::memory_order_relaxed);
    context_.noiseLevel.store(50, std::memory_order_relaxed);
    dialog.setSliderPosition(id::kNoiseLevelSlider, 50);
    dialog.setSliderPosition(id::kNoiseTypeSlider, 3);
    context_.voiceFilterRange.store(200.0f, std::memory_order_relaxed);
    context_.voiceFilterStrength.store(6.0f, std::memory_order_relaxed);
    dialog.setSliderPosition(id::kVoiceRangeSlider, 200);
    dialog.setSliderPosition(id::kVoiceStrengthSlider, 6);
    dialog.setText(id::kVoiceRangeText, "200");
    dialog.setText(id::kVoiceStrengthText, "6");
    PrepareNoiseAndVoiceFilter(context_, rate, channels);
  }

  // The position slider counts seconds from 0 to the file's duration; OnPositionSliderReleased
  // turns a position back into a byte offset.
  dialog.setSliderRange(id::kPositionSlider, 0, info.durationSeconds);
  dialog.setSliderPosition(id::kPositionSlider, 0);

  if (kind == StartKind::kPlay) context_.seekRequest.store(0, std::memory_order_relaxed);
  // Slots and indices are reset here, before either thread exists, which reset() requires.
  context_.ring.reset();

  // On failure the session reports it and closes the main window without starting any thread.
  device_ = std::make_unique<SoundDevice>();
  if (device_->Create(host_.soundDeviceFactory(), kPrimaryChannels, kPrimaryRate, kPrimaryBits) < 0) {
    device_.reset();
    host_.dialogs().message(kDeviceFailedText, kCaption);
    host_.closeMainWindow();
    return;
  }

  // notifyThread starts before the buffer exists; until outputBuffer_ is published it only keeps
  // its count of passed positions in step.
  notifyEvent_ = std::make_unique<platform::Event>(false);
  notifyThread_ = std::make_unique<platform::Thread>();
  notifyThreadDone_.store(false);
  platform::Event* event = notifyEvent_.get();
  notifyThread_->start(
      [this, event](platform::MessageQueue& queue) {
        NotifyThreadMain(queue, *event);
        notifyThreadDone_.store(true);
      },
      platform::ThreadPriority::kTimeCritical);

  std::uint32_t bufferRate = 0;
  CreateStreamingBuffer(*device_->device(), context_, modules_, *notifyEvent_, &streamingBuffer_,
                        &bufferRate);
  // Release pairs with notifyThread's acquire load, so that thread sees a fully built buffer.
  outputBuffer_.store(streamingBuffer_.get(), std::memory_order_release);

  // Speed range is 30% to 150% of the file rate with 80% to 120% selected; at 22050 Hz that is
  // 6615 to 33075, selection 17640 to 26460, thumb at 22050.
  dialog.setSliderRange(id::kSpeedSlider, static_cast<int>(rate * 0.3), static_cast<int>(rate * 1.5));
  dialog.setSliderSelection(id::kSpeedSlider, static_cast<int>(rate * 0.8),
                            static_cast<int>(rate * 1.2));
  dialog.setSliderPosition(id::kSpeedSlider, rate);
  dialog.setText(id::kSpeedText, std::to_string(rate));

  AllocateLevelBlock(context_.levelBlock, rate, channels);

  if (!context_.isPlaying.load(std::memory_order_relaxed)) {
    // The buffer starts before the play thread, so that its first whole fill
    // is silence: a fill that found decoded PCM already queued would take at
    // most one read of it and leave the rest of the buffer silent, a gap
    // right after the first moments of sound.
    if (!streamingBuffer_ || streamingBuffer_->Start() < 0) {
      host_.dialogs().message(kStartFailedText, kCaption);
    }
    {
      // Cleared under the mutex before the thread exists, so any StopSession from here on is seen
      // by the thread's start-up check.
      std::lock_guard lock(startStopMutex_);
      stopRequested_ = false;
    }
    // kStarting lets a second StartSession see this start still in progress; the thread's wrapper
    // sets kDone and playThreadDone_ on every return, including an early one after a failed open.
    playPhase_.store(kStarting);
    playThreadDone_.store(false);
    playThread_ = std::make_unique<platform::Thread>();
    playThread_->start(
        [this] {
          PlayThreadMain();
          playPhase_.store(kDone);
          playThreadDone_.store(true);
        },
        platform::ThreadPriority::kHighest);
  }

  // Frequency, pan and volume are set once the play thread has started; with no buffer they are
  // skipped.
  if (streamingBuffer_) {
    platform::SoundBuffer& buffer = streamingBuffer_->buffer();
    buffer.setFrequency(static_cast<std::uint32_t>(rate));
    buffer.setPan(host_.balance());
    buffer.setVolume(host_.volume());
  }

  enableUnitButtonsForPlay();
  host_.sessionStarted(index);
  // File position restarts at 0; the play thread stores the byte offset after each chunk.
  context_.filePosition.store(0, std::memory_order_relaxed);
  context_.statusText.set("开始播放" + path);
  dialog.enable(id::kPlay, false);
  dialog.enable(id::kRepeatMenu, false);
  dialog.enable(id::kStop, true);
  dialog.enable(id::kPositionSlider, kind == StartKind::kPlay);
}

// Clears the stop flag first so both threads leave their waits, tears the output down with pauses,
// then joins playThread unless it is waiting in send() on this very handler.
void PlaySession::StopSession() {
  requestStop();
  tearDownOutput(true);
  joinPlayThread(false);

  platform::Dialog& dialog = host_.dialog();
  // The file and three unit replay sources are disabled and each capture button gets its caption
  // back; captureTarget and playSource drop to none so the next session starts neither capturing
  // nor replaying.
  const int sources[] = {id::kFilePlay, id::kUnitReplay[0], id::kUnitReplay[1], id::kUnitReplay[2]};
  for (int control : sources) {
    dialog.repaint(control);
    dialog.enable(control, false);
  }
  for (int control : id::kUnitCapture) {
    dialog.repaint(control);
    dialog.enable(control, false);
    dialog.setText(control, kCaptureCaption);
  }
  context_.captureTarget.store(kPlaySourceNone, std::memory_order_relaxed);
  context_.playSource.store(kPlaySourceNone, std::memory_order_relaxed);
  dialog.enable(id::kPlay, true);
  dialog.enable(id::kRepeatMenu, true);
  dialog.enable(id::kPositionSlider, true);
  dialog.enable(id::kStop, false);
}

bool PlaySession::OnPositionSliderReleased() {
  const int position = host_.dialog().getSliderPosition(id::kPositionSlider);
  const int duration = context_.playingFile.durationSeconds;
  // Position 0 and the last second are not sought: with duration 120 only 1 to 118 are.
  if (position > 0 && position < duration - 1) {
    // Offset is proportional to time: position 30 of a 120 s, 4,800,000-byte file gives 30 / 120 *
    // 4,800,000 = 1,200,000.
    const double offset =
        static_cast<double>(position) / duration * static_cast<double>(context_.playingFile.fileSize);
    context_.seekRequest.store(static_cast<std::uint32_t>(offset), std::memory_order_relaxed);
    platform::sleepMs(pauses_.afterSeekRequest);
  }
  return true;
}

// Same order as StopSession without pauses; joinPlayThread(true) waits even for a thread inside
// send(), which the MainSink served meanwhile answers.
void PlaySession::Shutdown() {
  requestStop();
  tearDownOutput(false);
  joinPlayThread(true);
}

// stopRequested_ stays true until the next StartSession clears it; clearing isPlaying ends the
// play loop and every play-thread wait.
void PlaySession::requestStop() {
  std::lock_guard lock(startStopMutex_);
  stopRequested_ = true;
  context_.isPlaying.store(false, std::memory_order_relaxed);
}

// The earlier play thread is joined first, even inside send(), so nothing still uses the ring or
// buffer when they are reset.
void PlaySession::finishEarlierSession() {
  joinPlayThread(true);
  // Output left running by a session whose file could not be opened.
  tearDownOutput(false);
}

void PlaySession::tearDownOutput(bool withPauses) {
  // Re-entry guard: serveUntil below runs window handlers, which may call StopSession again.
  if (tearingDown_) return;
  if (!streamingBuffer_ && !device_ && !notifyThread_) return;
  tearingDown_ = true;
  if (streamingBuffer_) {
    // Time for both threads to see isPlaying cleared, and for what the
    // buffer holds to play out.
    if (withPauses) platform::sleepMs(pauses_.beforeBufferStop);
    streamingBuffer_->Stop();
    if (withPauses) platform::sleepMs(pauses_.afterBufferStop);
  }
  // notifyThread uses the buffer: it ends before the buffer goes.
  if (notifyThread_) {
    notifyThread_->postQuit();
    host_.mainSink().serveUntil([this] { return notifyThreadDone_.load(); });
    notifyThread_->join();
    notifyThread_.reset();
  }
  // Reset runs only after notifyThread is joined; outputBuffer_ is cleared before the buffer is
  // freed, and the event goes last because notifyThread waited on it.
  if (streamingBuffer_) streamingBuffer_->Reset();
  outputBuffer_.store(nullptr, std::memory_order_release);
  streamingBuffer_.reset();
  device_.reset();
  notifyEvent_.reset();
  tearingDown_ = false;
}

void PlaySession::joinPlayThread(bool evenIfSending) {
  // Same re-entry guard as tearDownOutput, since serveUntil may run a handler that calls back in.
  if (!playThread_ || joiningPlayThread_) return;
  if (!evenIfSending && playThreadSending_.load()) return;
  joiningPlayThread_ = true;
  host_.mainSink().serveUntil([this] { return playThreadDone_.load(); });
  playThread_->join();
  playThread_.reset();
  // Back to kIdle, so StartSession's start-up check no longer refuses.
  playPhase_.store(kIdle);
  joiningPlayThread_ = false;
}

void PlaySession::enableUnitButtonsForPlay() {
  platform::Dialog& dialog = host_.dialog();
  dialog.enable(id::kFilePlay, false);
  for (int k = 0; k < 3; ++k) {
    // Replay and save follow each unit's fill; capture is enabled for all three units.
    const bool filled = units_[k].length.load(std::memory_order_relaxed) > kFilledUnitBytes;
    dialog.enable(id::kUnitReplay[k], filled);
    dialog.enable(id::kUnitSave[k], filled);
    dialog.enable(id::kUnitCapture[k], true);
  }
}

// ---------------------------------------------------------------------------
// playThread

void PlaySession::PlayThreadMain() {
  // Reads context_.playingFile, which StartSession sets before this thread starts.
  const mpeg::Mp3FileInfo& info = context_.playingFile;
  const std::string path(mpeg::RecordText(info.path));
  platform::Dialogs& dialogs = host_.dialogs();

  std::uint32_t firstFrame = 0;
  int vbrKind = 0;
  const int version = mpeg::OpenMp3ForPlay(path, firstFrame, vbrKind, &dialogs);
  // On this return isPlaying was never set; the output StartSession started keeps running until
  // finishEarlierSession or a stop tears it down.
  if (version < 0) {
    dialogs.message(kAnalyseFailedText, "");
    return;
  }

  const int rate = info.sampleRate;
  const int channels = info.channels;
  ResetTimeStretch(context_, rate, channels);
  if (modules_) modules_->mixInit(rate, channels, 0);
  host_.effectsWindowClosed();

  std::unique_ptr<FrameDecoder> decoder = OpenFrameDecoder(version);
  std::FILE* file = decoder ? std::fopen(path.c_str(), "rb") : nullptr;
  // Decoding starts at firstFrame, the offset OpenMp3ForPlay returned.
  if (file != nullptr && std::fseek(file, static_cast<long>(firstFrame), SEEK_SET) != 0) {
    std::fclose(file);
    file = nullptr;
  }
  if (file == nullptr) {
    // The file vanished since it was analysed, or no decoder: as if the
    // analysis had failed.
    dialogs.message(kAnalyseFailedText, "");
    return;
  }
  const int chunkSize = FileDecoder::ChunkSizeFor(rate);

  {
    // If a stop came during start-up, isPlaying stays false and the loop ends at its first check,
    // going straight to endProcedure.
    std::lock_guard lock(startStopMutex_);
    if (!stopRequested_) context_.isPlaying.store(true, std::memory_order_relaxed);
  }
  playPhase_.store(kPlaying);
  // Frames of a capture span would be reported to an observer here.
  auto splitter = std::make_unique<FrameSplitter>(*decoder, &context_.isPlaying, nullptr);
  clearPauseDetection(context_);
  context_.positionFollows.store(true, std::memory_order_relaxed);
  std::uint32_t byteCount = 0;
  host_.dialog().enable(id::kSpeedSlider, true);

  std::array<std::uint8_t, FileDecoder::kLargeChunk> chunk{};
  for (;;) {
    // When DisplayStep returns false the thread sleeps 10 ms before going on.
    if (!DisplayStep(context_, *this)) platform::sleepMs(kPollMs);
    if (!context_.isPlaying.load(std::memory_order_relaxed)) break;

    // exchange consumes each request once, and 0 means none. A seek within 2000 bytes of the end
    // or a failed fseek is dropped, yet positionFollows is still set.
    const std::uint32_t seek = context_.seekRequest.exchange(0, std::memory_order_relaxed);
    if (seek != 0) {
      if (static_cast<std::int64_t>(seek) < static_cast<std::int64_t>(info.fileSize) - kSeekEndMargin &&
          std::fseek(file, static_cast<long>(seek), SEEK_SET) == 0) {
        // After a seek the splitter resynchronises and byteCount jumps to the new offset, so
        // filePosition stays a file offset.
        splitter->resync();
        byteCount = seek;
        clearPauseDetection(context_);
        context_.silenceRun.store(0, std::memory_order_relaxed);
      }
      context_.positionFollows.store(true, std::memory_order_relaxed);
    }

    // While a unit holding more than 1000 bytes is the play source, the file is not read and its
    // position holds.
    const PlaySource source = context_.playSource.load(std::memory_order_relaxed);
    if (isBufferSource(source) && units_[source].length.load(std::memory_order_relaxed) > kMinReplayBytes) {
      // One piece per pass, so the display step and requests keep being served.
      replayPiece(source);
      continue;
    }

    const std::size_t got = std::fread(chunk.data(), 1, static_cast<std::size_t>(chunkSize), file);
    // A short read, at end of file or on an error, ends playback; byteCount then stays the offset
    // just past the last whole chunk.
    if (got < static_cast<std::size_t>(chunkSize)) break;
    byteCount += static_cast<std::uint32_t>(got);
    context_.filePosition.store(byteCount, std::memory_order_relaxed);
    DecodeStep(*splitter, chunk.data(), got, vbrKind, byteCount);
  }

  splitter.reset();
  decoder.reset();
  std::fclose(file);
  endProcedure(path);
}

// Decodes one chunk; when a unit is being captured the PCM is appended to it too, and it is queued
// for output in either case.
void PlaySession::DecodeStep(FrameSplitter& splitter, const std::uint8_t* chunk, std::size_t n,
                             int vbrKind, std::uint32_t fileOffset) {
  const std::span<const std::uint8_t> pcm = splitter.decodeStep(chunk, n, vbrKind, fileOffset);
  if (pcm.empty()) return;

  const PlaySource target = context_.captureTarget.load(std::memory_order_relaxed);
  if (isBufferSource(target) && units_[target].allocated()) {
    const bool fitted = units_[target].append(pcm.data(), static_cast<std::uint32_t>(pcm.size()));
    // Only the repeat buffer reacts to not fitting.
    if (!fitted && target == kRepeatBufferSource) {
      // A full repeat buffer ends the sentence.
      context_.silenceRun.fetch_add(1, std::memory_order_relaxed);
      clearPauseDetection(context_);
    }
  }
  queuePcm(pcm.data(), pcm.size());
}

void PlaySession::queuePcm(const std::uint8_t* pcm, std::size_t bytes) {
  PcmRing& ring = context_.ring;
  // A step may decode more than one slot holds: it is queued in successive
  // slots, none of it dropped.
  while (bytes > 0) {
    // E.g. 40000 bytes go as 15000, 15000 and 10000 into three slots in turn, each waited for
    // until the consumer frees it.
    const int index = ring.ringWriteIndex.load(std::memory_order_relaxed);
    if (index < 0 || index >= PcmRing::kSlots) return;
    PcmSlot& slot = ring.slots[index];
    while (context_.isPlaying.load(std::memory_order_relaxed) &&
           slot.count.load(std::memory_order_acquire) != 0) {
      platform::sleepMs(kPollMs);
    }
    // A stop while waiting drops the rest of the step.
    if (!context_.isPlaying.load(std::memory_order_relaxed)) return;
    const std::size_t piece = std::min<std::size_t>(bytes, PcmSlot::kBytes);
    std::memcpy(slot.data.get(), pcm, piece);
    // count is stored only after the bytes, with release, so the consumer's acquire load sees
    // them; the write index advances after that.
    slot.count.store(static_cast<std::int32_t>(piece), std::memory_order_release);
    ReportLevel(context_, host_.mainSink(), pcm, static_cast<int>(piece));
    ring.ringWriteIndex.store(PcmRing::next(index), std::memory_order_relaxed);
    pcm += piece;
    bytes -= piece;
  }
}

// Queues one slot's worth of a unit, from replayPosition on, into the next free slot, waiting for
// it as queuePcm does.
void PlaySession::replayPiece(PlaySource source) {
  PcmRing& ring = context_.ring;
  const int index = ring.ringWriteIndex.load(std::memory_order_relaxed);
  if (index < 0 || index >= PcmRing::kSlots) return;
  PcmSlot& slot = ring.slots[index];
  while (context_.isPlaying.load(std::memory_order_relaxed) &&
         slot.count.load(std::memory_order_acquire) != 0) {
    platform::sleepMs(kPollMs);
  }
  if (!context_.isPlaying.load(std::memory_order_relaxed)) return;

  RepeatUnit& unit = units_[source];
  const std::uint32_t length = std::min(unit.length.load(std::memory_order_relaxed), unit.capacity);
  // The window may have emptied the buffer since the position was stored.
  const std::uint32_t from = std::min(unit.replayPosition.load(std::memory_order_relaxed), length);
  // E.g. length 40000: pieces start at 0 and 15000, then from 30000 only 10000 remain, so piece is
  // 10000 and next wraps to 0; for the repeat buffer that wrap counts one repeat.
  std::uint32_t piece = PcmSlot::kBytes;
  std::uint32_t next = from + piece;
  if (length - from < static_cast<std::uint32_t>(PcmSlot::kBytes)) {
    piece = length - from;
    next = 0;
    if (source == kRepeatBufferSource) context_.repeatsDone.fetch_add(1, std::memory_order_relaxed);
  }
  const std::uint8_t* pcm = unit.samples.get() + from;
  std::memcpy(slot.data.get(), pcm, piece);
  unit.replayPosition.store(next, std::memory_order_relaxed);
  slot.count.store(static_cast<std::int32_t>(piece), std::memory_order_release);
  ReportLevel(context_, host_.mainSink(), pcm, static_cast<int>(piece));
  ring.ringWriteIndex.store(PcmRing::next(index), std::memory_order_relaxed);

  if (source == kRepeatBufferSource &&
      context_.repeatsDone.load(std::memory_order_relaxed) >=
          context_.repeatCount.load(std::memory_order_relaxed)) {
    // This sentence has been repeated enough: capture the next one.
    unit.length.store(0, std::memory_order_relaxed);
    unit.replayPosition.store(0, std::memory_order_relaxed);
    context_.repeatsDone.store(0, std::memory_order_relaxed);
    context_.playSource.store(kPlaySourceNone, std::memory_order_relaxed);
    // Capture restarts only if the unit has storage.
    if (unit.allocated()) context_.captureTarget.store(kRepeatBufferSource, std::memory_order_relaxed);
  }
}

// Called only while isPlaying holds, and every wait also ends once it is cleared; outputDraining
// is set for the whole wait.
void PlaySession::drainOutput() {
  // What is queued and in the sound buffer is still to be heard: wait until
  // the ring is empty and the buffer has come round once more.
  context_.outputDraining.store(true);
  while (context_.isPlaying.load(std::memory_order_relaxed) && !context_.ring.empty()) {
    platform::sleepMs(kPollMs);
  }
  // Waits for kParts + 1 more handled notifications, a full pass round the buffer and one part
  // more, counted from when the ring became empty.
  const std::uint64_t heardAfter =
      context_.notificationsHandled.load(std::memory_order_relaxed) + StreamingBuffer::kParts + 1;
  while (context_.isPlaying.load(std::memory_order_relaxed) &&
         context_.notificationsHandled.load(std::memory_order_relaxed) < heardAfter) {
    platform::sleepMs(kPollMs);
  }
  context_.outputDraining.store(false);
}

// Runs on the play thread whether the file ended or a stop cleared isPlaying; only the first case
// drains and sends PlaybackEndedMessage.
void PlaySession::endProcedure(const std::string& path) {
  playPhase_.store(kEnding);
  platform::Dialog& dialog = host_.dialog();
  if (context_.isPlaying.load(std::memory_order_relaxed)) drainOutput();

  dialog.enable(id::kSpeedSlider, true);
  dialog.enable(id::kPositionSlider, true);
  if (modules_) modules_->mixSetDisp(0);
  context_.statusText.set("文件" + path + "播放结束");
  platform::sleepMs(pauses_.beforeEndMessage);
  // Tells StopSession, run from the window's handling of this send, not to join this thread, which
  // cannot return until that handling does.
  playThreadSending_.store(true);
  if (context_.isPlaying.load(std::memory_order_relaxed)) {
    host_.mainSink().send(PlaybackEndedMessage, PlaybackEndedMessage);
    playThreadSending_.store(false);
    platform::sleepMs(pauses_.afterEndMessage);
  }
  playThreadSending_.store(false);
  // Whatever is left in the slots is discarded; the indices stay.
  context_.ring.freeAll();
  host_.lyricDisplayEnded();
  if (modules_) modules_->lyricsDisp(0);
  dialog.repaint(id::kFilePlay);
  dialog.setSliderPosition(id::kPositionSlider, 0);
  dialog.setText(id::kPositionText, "0秒");
}

bool PlaySession::windowShown() { return host_.windowShown(); }

// DisplayStepHost callback: once silenceRun is positive while the repeat buffer captures, capture
// stops and that buffer becomes the play source, which the play loop then replays.
void PlaySession::sentenceEndCheck() {
  if (context_.silenceRun.load(std::memory_order_relaxed) > 0 &&
      context_.captureTarget.load(std::memory_order_relaxed) == kRepeatBufferSource) {
    context_.captureTarget.store(kPlaySourceNone, std::memory_order_relaxed);
    context_.playSource.store(kRepeatBufferSource, std::memory_order_relaxed);
    context_.silenceRun.store(0, std::memory_order_relaxed);
  }
}

// ---------------------------------------------------------------------------
// notifyThread

void PlaySession::NotifyThreadMain(platform::MessageQueue& queue, platform::Event& notifyEvent) {
  // One wake of the auto-reset event can stand for several positions passed
  // (a long audio callback, a fast playback rate). Each position passed gets
  // its part refilled; one refill per wake would leave the writer behind the
  // cursor for good.
  std::uint64_t positionsHandled = notifyEvent.setCount();
  for (;;) {
    // Wakes on the notification event or on a thread message.
    if (queue.waitEventOrMessage(notifyEvent) == platform::WaitResult::kEvent) {
      StreamingBuffer* buffer = outputBuffer_.load(std::memory_order_acquire);
      const std::uint64_t positionsPassed = notifyEvent.setCount();
      // With no buffer published, the passed count is taken as handled so no stale backlog is
      // refilled later.
      if (buffer == nullptr) {
        positionsHandled = positionsPassed;
        continue;
      }
      // A whole buffer behind: those parts have played already; refill the next one.
      if (positionsPassed - positionsHandled > StreamingBuffer::kParts) {
        // E.g. handled 10 and passed 10 + kParts + 3: handled becomes passed - 1 and one refill
        // runs.
        positionsHandled = positionsPassed - 1;
      }
      // Only parts whose end was passed: the next one is still playing.
      while (positionsHandled < positionsPassed) {
        // The predicate tells the buffer whether a message is waiting.
        const int result = buffer->HandleNotification([&queue] { return !queue.empty(); });
        if (result < 0) {
          // A failed refill shows a message and ends the thread; the start wrapper still sets
          // notifyThreadDone_.
          host_.dialogs().message(kNotifyFailedText, kNotifyFailedCaption);
          return;
        }
        ++positionsHandled;
        context_.notificationsHandled.fetch_add(1, std::memory_order_relaxed);
        if (!queue.empty()) break;  // a quit request goes first
      }
      continue;
    }
    // Any message clears isPlaying, but only the quit message ends the thread; taking stops early
    // once isPlaying is already false.
    bool quit = false;
    platform::ThreadMessage message;
    while (queue.take(&message)) {
      if (message.code == platform::kQuitMessage) quit = true;
      if (!context_.isPlaying.load(std::memory_order_relaxed)) break;
    }
    context_.isPlaying.store(false, std::memory_order_relaxed);
    if (quit) return;
  }
}

}  // namespace repetora::playback
