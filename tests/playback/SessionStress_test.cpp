// Many short sessions with Play, Stop, seeks and source changes at random
// moments: run under ThreadSanitizer this shows races and deadlocks between
// the window thread, playThread, notifyThread and the sound card's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "SessionTestHost.h"
#include "TestPaths.h"
#include "platform/ControlIds.h"

namespace repetora::test {
namespace {

using namespace std::chrono_literals;

// Each of the 300 rounds starts a session on a random table entry and runs up to six random
// commands with short serving gaps. It then ends by StopSession or, one time in twenty, by playing
// on to the end.
TEST(SessionStress, ThreeHundredSessionsWithRandomCommands) {
  // The flat-out card drains the buffer as fast as it is refilled, and these pauses are far below
  // the rig's default ones.
  SessionRig rig(SessionTestHost::Card::kFlatOut, {2, 2, 1, 1, 0});
  const char* files[] = {"short-44k-stereo.mp3", "short-22k-mono.mp3", "short-8k-stereo.mp3",
                         "short-48k-mono.mp3", "lowrate-44k-32k.mp3"};
  // All five fixtures must be analysed, because checkedEntry below picks any index from 0 to 4.
  for (const char* name : files) ASSERT_GE(rig.add(fixture(std::string("session/") + name)), 0);

  // A fixed seed repeats the same commands and wait lengths on every run, although thread timing
  // still varies.
  std::mt19937 random(20261212);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int started = 0;
  int playedToTheEnd = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    rig.host.checkedEntry = pick(0, 4);
    rig.session.StartSession();
    ++started;
    rig.host.serveFor(std::chrono::milliseconds(pick(0, 30)));

    const int commands = pick(0, 6);
    for (int c = 0; c < commands; ++c) {
      const auto size = static_cast<std::uint32_t>(rig.context.playingFile.fileSize);
      switch (pick(0, 7)) {
        case 0:
          // Seek targets run from byte 1 up to the playing file's size.
          rig.context.seekRequest.store(static_cast<std::uint32_t>(pick(1, static_cast<int>(size))));
          break;
        case 1:
          rig.host.dialogFake.setSliderPosition(controls::kPositionSlider, pick(0, 2));
          rig.session.OnPositionSliderReleased();
          break;
        case 2:
          // The values span -1 and the four indices used with rig.units below.
          rig.context.captureTarget.store(pick(-1, 3));
          break;
        case 3:
          rig.context.playSource.store(pick(-1, 3));
          break;
        case 4:
          rig.context.repeatCount.store(pick(0, 3));
          rig.units[pick(0, 3)].length.store(0);
          break;
        case 5:
          rig.session.StartSession();  // while playing: nothing
          break;
        case 6:
          rig.units[pick(0, 3)].replayPosition.store(static_cast<std::uint32_t>(pick(0, 400000)));
          break;
        default:
          rig.context.playSource.store(-1);
          rig.context.captureTarget.store(-1);
          break;
      }
      // Serving between commands lets the window thread answer notifications while the threads
      // run.
      rig.host.serveFor(std::chrono::milliseconds(pick(0, 15)));
    }

    const int ending = pick(0, 19);
    if (ending == 0) {
      // Play on to the end; the window answers with StopSession.
      rig.context.playSource.store(-1);
      const int before = rig.host.sink.count(playback::PlaybackEndedMessage);
      // Waits up to 30 s for a new PlaybackEndedMessage and for the host's StopSession answer to
      // release the streaming buffer.
      ASSERT_TRUE(rig.host.serveFor(30s, [&] {
        return rig.host.sink.count(playback::PlaybackEndedMessage) > before &&
               rig.session.streamingBuffer() == nullptr;
      }));
      ++playedToTheEnd;
    } else if (ending == 1) {
      // The next Play comes right after this one: Stop first, as the
      // window's buttons allow.
      rig.session.StopSession();
    } else {
      // StopSession must leave the output stopped and isPlaying false by the time it returns.
      rig.session.StopSession();
      ASSERT_FALSE(rig.session.outputRunning());
      ASSERT_FALSE(rig.context.isPlaying.load());
    }
  }
  // Shutdown must end playThread and stop the output.
  rig.session.Shutdown();
  EXPECT_FALSE(rig.session.playThreadRunning());
  EXPECT_FALSE(rig.session.outputRunning());
  EXPECT_EQ(started, 300);
  // With the fixed seed, at least one round takes the play-to-the-end path.
  EXPECT_GT(playedToTheEnd, 0);
  // There can be at most one PlaybackEndedMessage per started session.
  EXPECT_LE(rig.host.sink.count(playback::PlaybackEndedMessage), started);
}

}  // namespace
}  // namespace repetora::test
