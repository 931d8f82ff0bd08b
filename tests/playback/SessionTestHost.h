#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <algorithm>
#include <memory>
#include <string>

#include "FakeDialog.h"
#include "FakeDialogs.h"
#include "FakeMainSink.h"
#include "library/Mp3FileRecord.h"
#include "library/Mp3FileTable.h"
#include "platform/audio/AudioBackendChoice.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/VirtualSoundCard.h"
#include "playback/MainNotifyMessage.h"
#include "playback/PlaySession.h"
#include "playback/PlayerContext.h"
#include "playback/RepeatUnit.h"
#include "playback/SessionHost.h"

namespace repetora::test {

// The main window as a play session sees it, with recording fakes. The
// thread that creates it is the window thread. PlaybackEndedMessage is
// answered with StopSession, as the window does.
class SessionTestHost final : public playback::SessionHost {
 public:
  enum class Card {
    kFlatOut,   // the card's own thread plays as fast as the buffer is refilled
    kRealTime,  // serveFor() moves the card's clock with the wall clock
    kStill,     // the clock never moves: nothing is taken from the ring
  };

  explicit SessionTestHost(Card card = Card::kFlatOut) : card_(card) {
    sink.setHandler([this](std::uint32_t code, std::intptr_t) {
      if (code == playback::PlaybackEndedMessage && session != nullptr) {
        if (beforeStop) beforeStop();
        session->StopSession();
      }
    });
  }

  platform::Dialog& dialog() override { return dialogFake; }
  platform::MainSink& mainSink() override { return sink; }
  platform::Dialogs& dialogs() override { return dialogsFake; }
  int findCheckedEntry() override { return checkedEntry; }
  void refreshLibraryPanel() override {
    if (onRefresh) onRefresh();
  }
  void closeMainWindow() override { ++windowCloses; }
  void sessionStarted(int file) override { startedFile = file; }
  std::int32_t balance() override { return balanceValue; }
  std::int32_t volume() override { return volumeValue; }
  bool windowShown() override { return true; }
  void effectsWindowClosed() override { ++effectsWindowCloses; }
  void lyricDisplayEnded() override { ++lyricEnds; }

  playback::SoundDeviceFactory soundDeviceFactory() override {
    if (failDevice) {
      return [](const platform::PcmFormat&, std::unique_ptr<platform::SoundDevice>*) {
        return static_cast<int>(platform::kSoundNoDevice);
      };
    }
    return [this](const platform::PcmFormat& primary, std::unique_ptr<platform::SoundDevice>* device) {
      platform::AudioBackendChoice choice;
      choice.kind = platform::AudioBackendChoice::Kind::kVirtual;
      choice.virtualCard.clock = card_ == Card::kFlatOut ? platform::VirtualCardOptions::Clock::kFlatOut
                                                         : platform::VirtualCardOptions::Clock::kManual;
      choice.virtualCard.recordInMemory = recordInMemory;
      const int result = platform::SoundDevice::create(choice, primary, device);
      if (result == platform::kSoundOk) card = (*device)->virtualCard();
      return result;
    };
  }

  // Serves the window's messages until done() or the timeout; true when done.
  // A real-time card is moved on meanwhile.
  bool serveFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool reached = false;
    sink.serveUntil([&] {
      pump();
      reached = done();
      return reached || std::chrono::steady_clock::now() >= end;
    });
    return reached;
  }
  void serveFor(std::chrono::milliseconds time) {
    serveFor(time, [] { return false; });
  }

  FakeDialog dialogFake;
  FakeDialogs dialogsFake;
  FakeMainSink sink;
  playback::PlaySession* session = nullptr;
  std::function<void()> beforeStop;  // runs before the window's StopSession
  std::function<void()> onRefresh;
  int checkedEntry = 0;
  int windowCloses = 0;
  int startedFile = -1;
  int effectsWindowCloses = 0;
  std::atomic<int> lyricEnds{0};
  std::int32_t balanceValue = 0;
  std::int32_t volumeValue = 0;
  bool failDevice = false;
  bool recordInMemory = false;
  // The card of the latest session's device (window thread; valid while
  // that device lives).
  platform::VirtualSoundCard* card = nullptr;

 private:
  // Plays what the wall clock says has passed, at most a few milliseconds at
  // a time so that each notification is answered before the next.
  void pump() {
    if (card_ != Card::kRealTime || session == nullptr) return;
    platform::SoundDevice* device = session->soundDevice();
    platform::VirtualSoundCard* live = device ? device->virtualCard() : nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (live == nullptr || live->outputRate() == 0) {
      lastPump_ = now;
      return;
    }
    const double seconds = std::chrono::duration<double>(now - lastPump_).count();
    auto frames = static_cast<std::size_t>(seconds * live->outputRate());
    frames = std::min<std::size_t>(frames, live->outputRate() / 250);
    if (frames == 0) return;
    live->advance(frames);
    lastPump_ = now;
  }

  Card card_;
  std::chrono::steady_clock::time_point lastPump_ = std::chrono::steady_clock::now();
};

// A session over a media table of the given files, for tests.
struct SessionRig {
  explicit SessionRig(SessionTestHost::Card card = SessionTestHost::Card::kRealTime,
                      playback::PlaySession::Pauses pauses = {20, 20, 10, 10, 0},
                      modules::CompanionModules* modules = nullptr, std::uint32_t unitCapacity = 2000000)
      : host(card), units(unitCapacity, unitCapacity), session(context, units, table, modules, host, pauses) {
    host.session = &session;
  }

  // Adds a file to the table; its index, or -1 when it cannot be analysed.
  int add(const std::string& path) {
    mpeg::Mp3FileInfo record;
    if (library::BuildMp3FileInfo(path, record) < 0) return -1;
    return table.add(record);
  }

  library::Mp3FileTable table;
  playback::PlayerContext context;
  SessionTestHost host;
  playback::UnitBuffers units;
  playback::PlaySession session;
};

}  // namespace repetora::test
