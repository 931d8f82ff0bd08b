/*
 * Runs a play session with no main window. RenderFile gives the session a manually clocked virtual
 * sound card and drives it itself. Each loop pass dispatches window messages, applies due seeks
 * through the position slider, advances the card by one notify part and waits until the notify
 * thread has handled it, timing each turnaround. Afterwards the card's recording is cut to the
 * span of real data and returned with the stream statistics. PlayFile uses the default sound
 * device and serves the mailbox until the file ends. The headless classes implement the
 * window-side interfaces in memory.
 */
#include "playback/OfflineRender.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "library/Mp3FileRecord.h"
#include "library/Mp3FileTable.h"
#include "platform/ControlIds.h"
#include "platform/Dialog.h"
#include "platform/Dialogs.h"
#include "platform/WindowMailbox.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/VirtualSoundCard.h"
#include "platform/thread/Sleep.h"
#include "playback/MainNotifyMessage.h"
#include "playback/PlaySession.h"
#include "playback/PlayerContext.h"
#include "playback/RepeatUnit.h"
#include "playback/SessionHost.h"
#include "playback/StreamingBuffer.h"

namespace repetora::playback {
namespace {

// Without a window, controls only remember what the session set.
class HeadlessDialog final : public platform::Dialog {
 public:
  // Controls with no readable state do nothing. Check, slider and combo values are kept, so the
  // session can read back what it set.
  void enable(int, bool) override {}
  void setText(int, std::string_view) override {}
  void repaint(int) override {}
  void setCheck(int id, bool checked) override { set(checks_, id, checked ? 1 : 0); }
  bool getCheck(int id) override { return get(checks_, id) != 0; }
  void setSliderRange(int, int, int) override {}
  void setSliderPosition(int id, int position) override { set(sliders_, id, position); }
  int getSliderPosition(int id) override { return get(sliders_, id); }
  void setSliderSelection(int, int, int) override {}
  void setProgressRange(int, int, int) override {}
  void setProgress(int, int) override {}
  void setComboSelection(int id, int index) override { set(combos_, id, index); }
  int getComboSelection(int id) override { return get(combos_, id); }

 private:
  void set(std::map<int, int>& map, int id, int value) {
    std::lock_guard lock(mutex_);
    map[id] = value;
  }
  // An id never set reads as 0.
  int get(const std::map<int, int>& map, int id) {
    std::lock_guard lock(mutex_);
    auto it = map.find(id);
    return it == map.end() ? 0 : it->second;
  }

  // A single mutex serialises all three maps.
  std::mutex mutex_;
  std::map<int, int> checks_, sliders_, combos_;
};

// Message boxes go to stderr and are kept.
class HeadlessDialogs final : public platform::Dialogs {
 public:
  void message(std::string_view text, std::string_view caption) override {
    std::string line = std::string(caption) + ": " + std::string(text);
    std::fprintf(stderr, "repetora: %s\n", line.c_str());
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(line));
  }
  // The question is logged like a message and always answered no.
  bool askYesNo(std::string_view text, std::string_view caption) override {
    message(text, caption);
    return false;
  }
  // Returns a copy taken under the lock, so the caller's vector does not change afterwards.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// A main window that is not there: one checked entry (index 0), answers
// PlaybackEndedMessage by noting it.
class HeadlessHost final : public SessionHost {
 public:
  // The handler counts end and level notifications. It runs on whatever thread dispatches the
  // mailbox, which is the calling thread in both RenderFile and PlayFile.
  explicit HeadlessHost(SoundDeviceFactory factory)
      : factory_(std::move(factory)),
        mailbox_([this](std::uint32_t code, std::intptr_t) {
          if (code == PlaybackEndedMessage) ++ended_;
          if (code == LevelReportMessage) ++levels_;
        }) {}

  platform::Dialog& dialog() override { return dialog_; }
  platform::MainSink& mainSink() override { return mailbox_; }
  platform::Dialogs& dialogs() override { return dialogs_; }
  // Always entry 0, the only record either function adds to the table.
  int findCheckedEntry() override { return 0; }
  void closeMainWindow() override { windowClosed_ = true; }
  SoundDeviceFactory soundDeviceFactory() override { return factory_; }

  platform::WindowMailbox& mailbox() { return mailbox_; }
  HeadlessDialogs& headlessDialogs() { return dialogs_; }
  // Window thread only (the mailbox handler runs there).
  int ended() const { return ended_; }
  int levels() const { return levels_; }
  bool windowClosed() const { return windowClosed_; }

 private:
  SoundDeviceFactory factory_;
  HeadlessDialog dialog_;
  HeadlessDialogs dialogs_;
  platform::WindowMailbox mailbox_;
  int ended_ = 0;
  int levels_ = 0;
  bool windowClosed_ = false;
};

// RenderFile stops with -3 when no part has played for this long.
constexpr auto kStallLimit = std::chrono::seconds(30);
// Waiting for a refill: yield this often before sleeping between looks.
constexpr int kYieldSpins = 20000;

}  // namespace

// Returns -1 when the file cannot be analysed, -2 when the session has no output or no virtual
// card, -3 on a stall or an early end of the notify thread, and 0 otherwise.
int RenderFile(const RenderRequest& request, RenderResult* result) {
  *result = RenderResult{};
  mpeg::Mp3FileInfo record;
  if (library::BuildMp3FileInfo(request.path, record) < 0) return -1;
  library::Mp3FileTable table;
  table.add(record);
  PlayerContext context;
  UnitBuffers units(0, 0);

  platform::VirtualSoundCard* card = nullptr;
  // card is only set when the virtual device was created; if it stays nullptr, RenderFile returns
  // -2.
  HeadlessHost host([&card](const platform::PcmFormat& primary,
                            std::unique_ptr<platform::SoundDevice>* device) {
    platform::AudioBackendChoice spec;
    spec.kind = platform::AudioBackendChoice::Kind::kVirtual;
    spec.virtualCard.clock = platform::VirtualCardOptions::Clock::kManual;
    const int created = platform::SoundDevice::create(spec, primary, device);
    if (created == platform::kSoundOk) card = (*device)->virtualCard();
    return created;
  });
  // Nothing plays between the card's steps, so the session's pauses would
  // only add idle time.
  PlaySession session(context, units, table, nullptr, host, PlaySession::Pauses{0, 0, 0, 0, 0});
  session.StartSession();
  StreamingBuffer* output = session.streamingBuffer();
  if (output == nullptr || card == nullptr) {
    session.Shutdown();
    result->messages = host.headlessDialogs().messages();
    return -2;
  }
  const platform::PcmFormat format = output->buffer().format();
  const std::uint32_t part = output->notifySize();
  // Frames the card is advanced per step; for example, a 4096-byte part with blockAlign 4 gives
  // 1024 frames.
  const std::size_t partFrames = part / format.blockAlign;

  std::vector<RenderSeek> seeks = request.seeks;
  // A stable sort keeps the request's order among seeks with equal times.
  std::stable_sort(seeks.begin(), seeks.end(),
                   [](const RenderSeek& a, const RenderSeek& b) { return a.atSeconds < b.atSeconds; });
  std::size_t nextSeek = 0;
  // Seconds heard since the first data byte. For example, 88200 frames played at blockAlign 4 is
  // 352800 bytes; minus firstDataAt 176400, divided by 176400 bytes/s, gives 1.0. Before any data
  // this is 0.
  auto heardSeconds = [&] {
    const StreamStats stats = output->stats();
    if (stats.firstDataAt < 0) return 0.0;
    const double played = static_cast<double>(card->framesPlayed()) * format.blockAlign;
    return (played - static_cast<double>(stats.firstDataAt)) / format.avgBytesPerSec;
  };

  int status = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  std::vector<double> turnarounds;
  turnarounds.reserve(4096);
  for (;;) {
    host.mailbox().dispatch();
    if (host.ended() > 0 || host.windowClosed()) break;
    if (session.playThreadFinished() && !context.isPlaying.load()) break;
    const double heard = heardSeconds();
    if (request.stopAtSeconds >= 0 && heard >= request.stopAtSeconds) break;
    // The continue re-runs dispatch and the stop checks before the next due seek or part.
    if (nextSeek < seeks.size() && heard >= seeks[nextSeek].atSeconds) {
      host.dialog().setSliderPosition(controls::kPositionSlider,
                                      static_cast<int>(seeks[nextSeek].toSeconds));
      session.OnPositionSliderReleased();
      ++nextSeek;
      continue;
    }

    // The card advances only when the ring holds a whole part, or when the output is draining at
    // the end. Otherwise the loop waits 1 ms for messages and checks for a stall.
    const bool mayPlay = context.isPlaying.load() &&
                         (context.ring.queuedBytes() >= part || context.outputDraining.load());
    if (!mayPlay) {
      host.mailbox().dispatchFor(std::chrono::milliseconds(1));
      if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
        status = -3;
        break;
      }
      continue;
    }
    // The wait below ends when this counter moves past its value before the advance.
    const std::uint64_t before = context.notificationsHandled.load();
    const auto passed = std::chrono::steady_clock::now();
    card->advance(partFrames);
    // Each part is refilled before the card moves on, as a real card's
    // pace allows.
    for (int spins = 0;
         context.notificationsHandled.load() == before && !session.notifyThreadFinished(); ++spins) {
      if (spins < kYieldSpins) {
        std::this_thread::yield();
      } else {
        host.mailbox().dispatch();
        platform::sleepFor(std::chrono::microseconds(20));
      }
    }
    turnarounds.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - passed).count());
    // If the notify thread ended instead of handling the part, the render stops with -3.
    if (session.notifyThreadFinished()) {
      status = -3;
      break;
    }
    lastProgress = std::chrono::steady_clock::now();
  }

  // The statistics and recording are taken before StopSession.
  const StreamStats stats = output->stats();
  const std::vector<std::int16_t> heard = card->recording();
  session.StopSession();
  session.Shutdown();

  result->sampleRate = static_cast<int>(format.samplesPerSec);
  result->channels = format.channels;
  result->playbackEndedMessages = host.ended();
  result->levelReports = host.levels();
  result->messages = host.headlessDialogs().messages();
  // For example, 1024 frames at 44100 Hz is about 23220 µs.
  result->partUs = 1e6 * static_cast<double>(partFrames) / format.samplesPerSec;
  if (!turnarounds.empty()) {
    std::sort(turnarounds.begin(), turnarounds.end());
    result->notifyTurnaroundMaxUs = turnarounds.back();
    // This is the 99th-percentile index, rounded down: with 500 samples it is 499*99/100 = 494.
    result->notifyTurnaroundP99Us = turnarounds[(turnarounds.size() - 1) * 99 / 100];
  }
  if (stats.firstDataAt >= 0) {
    const std::size_t channels = format.channels;
    const std::size_t playedFrames = heard.size() / channels;
    // Byte positions become frame indexes; end is capped at what the card actually played.
    const std::size_t first = static_cast<std::size_t>(stats.firstDataAt) / format.blockAlign;
    const std::size_t end = std::min<std::size_t>(stats.dataEndAt / format.blockAlign, playedFrames);
    if (first < end) {
      result->samples.assign(heard.begin() + static_cast<std::ptrdiff_t>(first * channels),
                             heard.begin() + static_cast<std::ptrdiff_t>(end * channels));
    }
    result->trimmedFrames = first;
    // Bytes in the span from the first to the last data that did not carry data.
    result->gapBytes = stats.dataEndAt - static_cast<std::uint64_t>(stats.firstDataAt) - stats.dataBytes;
  }
  return status;
}

// Returns -1 when the file cannot be analysed, -2 when the output did not start, -3 when the
// session stopped without an end notification, and 0 otherwise.
int PlayFile(const std::string& path, PlayReport* report) {
  mpeg::Mp3FileInfo record;
  if (library::BuildMp3FileInfo(path, record) < 0) return -1;
  library::Mp3FileTable table;
  table.add(record);
  PlayerContext context;
  UnitBuffers units(0, 0);
  HeadlessHost host(DefaultSoundDeviceFactory());
  PlaySession session(context, units, table, nullptr, host);
  session.StartSession();
  int status = 0;
  if (!session.outputRunning()) {
    status = -2;
  } else {
    // Dispatches mailbox messages on this thread until the file has ended or the play thread is
    // done and play has stopped.
    host.mainSink().serveUntil([&] {
      return host.ended() > 0 || (session.playThreadFinished() && !context.isPlaying.load());
    });
    if (host.ended() == 0) status = -3;
    if (report && session.streamingBuffer()) {
      const StreamStats stats = session.streamingBuffer()->stats();
      if (stats.firstDataAt >= 0) {
        report->gapBytes = stats.dataEndAt - static_cast<std::uint64_t>(stats.firstDataAt) - stats.dataBytes;
      }
      report->dataBytes = stats.dataBytes;
    }
    session.StopSession();
  }
  session.Shutdown();
  // The report is filled even on -2, with the notification count and the messages gathered so far.
  if (report) {
    report->notifications = context.notificationsHandled.load();
    report->messages = host.headlessDialogs().messages();
  }
  return status;
}

}  // namespace repetora::playback
