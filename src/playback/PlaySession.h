#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "playback/PlaySource.h"
#include "playback/ProcessingChain.h"

namespace repetora::library {
class Mp3FileTable;
}
namespace repetora::modules {
class CompanionModules;
}
namespace repetora::platform {
class Event;
class MessageQueue;
class SoundDevice;
class Thread;
}  // namespace repetora::platform

namespace repetora::playback {

class FrameSplitter;
class SessionHost;
class SoundDevice;
class StreamingBuffer;
struct PlayerContext;
class UnitBuffers;

// Plays the file checked in the media library: a window-thread API (start,
// stop, seek) over two threads of its own, playThread (reads, splits and
// decodes the file into the PcmRing, replays units) and notifyThread (refills
// the looping sound buffer from the ring). Owns the sound device, the
// streaming buffer and both threads of the session that runs.
//
// Every thread is joined before what it uses goes away: notifyThread by
// StopSession before the buffer and device are destroyed; playThread by
// StopSession, or, when StopSession runs inside the window's handling of
// this session's PlaybackEndedMessage (the thread is waiting for that very
// handling), by the next StartSession or by Shutdown. Waits for a thread
// serve the window's MainSink meanwhile, so a thread waiting in send() for
// the window always gets its answer.
class PlaySession : private DisplayStepHost {
 public:
  enum class StartKind {
    kPlay,            // the Play button
    kSentenceRepeat,  // a sentence-repeat command: keeps noise and filter
                      // settings and the seek request, no seeking
  };

  // The waits that give the threads and the sound buffer time, in ms.
  // Tests and offline rendering shorten them; nothing depends on their
  // length for safety (every thread is joined).
  struct Pauses {
    int beforeBufferStop = 500;  // StopSession: isPlaying cleared, buffer still playing
    int afterBufferStop = 300;   // StopSession: buffer stopped, not yet reset
    int beforeEndMessage = 100;  // end of file, before PlaybackEndedMessage
    int afterEndMessage = 300;   // end of file, after the window handled it
    int afterSeekRequest = 300;  // position slider released
  };

  // All references must outlive the session. modules may be nullptr.
  PlaySession(PlayerContext& context, UnitBuffers& units, const library::Mp3FileTable& table,
              modules::CompanionModules* modules, SessionHost& host);
  PlaySession(PlayerContext& context, UnitBuffers& units, const library::Mp3FileTable& table,
              modules::CompanionModules* modules, SessionHost& host, const Pauses& pauses);
  // Shutdown().
  ~PlaySession();
  PlaySession(const PlaySession&) = delete;
  PlaySession& operator=(const PlaySession&) = delete;

  // Window thread. The Play button.
  void StartSession(StartKind kind = StartKind::kPlay);
  // Window thread. The Stop button, and the window's answer to
  // PlaybackEndedMessage.
  void StopSession();
  // Window thread. Release of the position slider: asks the play thread to
  // seek. Returns true (the notification is handled).
  bool OnPositionSliderReleased();
  // Window thread, at exit: ends the session at once, without the pauses of
  // StopSession, and joins every thread. Not from inside the handling of
  // this session's own messages.
  void Shutdown();

  // Window thread. What the session runs (nullptr when it does not).
  StreamingBuffer* streamingBuffer() const { return streamingBuffer_.get(); }
  platform::SoundDevice* soundDevice() const;
  bool outputRunning() const { return notifyThread_ != nullptr; }
  bool playThreadRunning() const { return playThread_ != nullptr; }
  // The play thread of the latest start has returned (or none was started).
  bool playThreadFinished() const { return playThreadDone_.load(); }
  // notifyThread has ended (or none runs), e.g. after a notification failed.
  bool notifyThreadFinished() const { return notifyThreadDone_.load(); }

 private:
  enum Phase : int { kIdle, kStarting, kPlaying, kEnding, kDone };

  void PlayThreadMain();
  void NotifyThreadMain(platform::MessageQueue& queue, platform::Event& notifyEvent);
  void DecodeStep(FrameSplitter& splitter, const std::uint8_t* chunk, std::size_t n, int vbrKind,
                  std::uint32_t fileOffset);
  void queuePcm(const std::uint8_t* pcm, std::size_t bytes);
  void replayPiece(PlaySource source);
  void endProcedure(const std::string& path);
  void drainOutput();

  void requestStop();
  void finishEarlierSession();
  void tearDownOutput(bool withPauses);
  // Waits for the play thread to end and joins it, serving the window's
  // messages meanwhile. Unless `evenIfSending`, leaves it alone while it
  // waits in send() for the window (it is joined later).
  void joinPlayThread(bool evenIfSending);
  void enableUnitButtonsForPlay();

  // DisplayStepHost.
  bool windowShown() override;
  void sentenceEndCheck() override;

  PlayerContext& context_;
  UnitBuffers& units_;
  const library::Mp3FileTable& table_;
  modules::CompanionModules* modules_;
  SessionHost& host_;
  const Pauses pauses_;

  std::unique_ptr<SoundDevice> device_;
  std::unique_ptr<platform::Event> notifyEvent_;
  std::unique_ptr<StreamingBuffer> streamingBuffer_;
  // The buffer notifyThread refills; published after it is created.
  std::atomic<StreamingBuffer*> outputBuffer_{nullptr};
  std::unique_ptr<platform::Thread> notifyThread_;
  std::atomic<bool> notifyThreadDone_{true};
  std::unique_ptr<platform::Thread> playThread_;
  std::atomic<bool> playThreadDone_{true};
  std::atomic<int> playPhase_{kIdle};
  // The play thread is inside send(PlaybackEndedMessage).
  std::atomic<bool> playThreadSending_{false};

  // Makes "set isPlaying unless stopped" on the play thread and "stop" on
  // the window thread exclusive, so a stop during start-up cannot be undone.
  std::mutex startStopMutex_;
  bool stopRequested_ = false;

  // Window thread: guards against re-entry from handlers served while waiting.
  bool tearingDown_ = false;
  bool joiningPlayThread_ = false;
};

}  // namespace repetora::playback
