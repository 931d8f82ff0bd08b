#pragma once
#include <cstdint>

#include "playback/SoundDevice.h"

namespace repetora::platform {
class Dialog;
class Dialogs;
class MainSink;
}  // namespace repetora::platform

namespace repetora::playback {

// What a play session needs from the main window. Methods marked "any
// thread" are also called from playThread or notifyThread.
class SessionHost {
 public:
  virtual ~SessionHost() = default;

  // Controls (any thread; see platform::Dialog), notifications (any thread),
  // message boxes (any thread: a worker's message must not wait on a window
  // thread that may be waiting for that worker; serve it through the
  // MainSink's queue or show it without waiting).
  virtual platform::Dialog& dialog() = 0;
  virtual platform::MainSink& mainSink() = 0;
  virtual platform::Dialogs& dialogs() = 0;

  // Window thread. The media-table index of the first checked entry of the
  // file list, or -1.
  virtual int findCheckedEntry() = 0;
  // Window thread. The file list panel is drawn again for the new session.
  virtual void refreshLibraryPanel() {}
  // Window thread. The sound device could not be created: the window closes.
  virtual void closeMainWindow() = 0;
  // Window thread. The session started with this file: the window remembers
  // it as its current file and restarts the status-line rotation.
  virtual void sessionStarted(int currentFile) {}
  // Window thread. Balance and volume the window keeps for the next session.
  virtual std::int32_t balance() { return 0; }
  virtual std::int32_t volume() { return 0; }
  // Window thread. The device a session plays on.
  virtual SoundDeviceFactory soundDeviceFactory() { return DefaultSoundDeviceFactory(); }

  // Any thread. The main window is shown (not hidden to the tray).
  virtual bool windowShown() { return true; }
  // Any thread. The window's effects-window flag is cleared as the sound-mix
  // module is initialised for a new playback.
  virtual void effectsWindowClosed() {}
  // Any thread. A playback ended: the lyric display flags are cleared.
  virtual void lyricDisplayEnded() {}
};

}  // namespace repetora::playback
