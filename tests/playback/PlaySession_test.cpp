/*
 * Drives PlaySession end to end through SessionRig, whose host fakes the dialog, message boxes,
 * the message sink and a sound card, and whose context holds the shared atomics the play thread
 * updates. Most tests call StartSession, then serveFor pumps the host until a predicate on the
 * context or sink holds, and then check controls, posted messages, file position, ring slots or
 * repeat units. StopSession, Shutdown and destruction must join the play thread and stop output in
 * every state, including start-up, device loss and a window that no longer serves. A final test
 * loads fake companion modules and checks the order of their logged calls.
 */
#include "playback/PlaySession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SessionTestHost.h"
#include "TestPaths.h"
#include "modules/CompanionModules.h"
#include "mpeg/Mp3FileAnalysis.h"
#include "platform/ControlIds.h"
#include "platform/audio/VirtualSoundCard.h"
#include "playback/FileDecoder.h"
#include "playback/StreamingBuffer.h"

namespace repetora::test {
namespace {

namespace fs = std::filesystem;
namespace id = controls;
using namespace std::chrono_literals;
using playback::PlaybackEndedMessage;
using playback::LevelReportMessage;

// Session fixtures all live under the session directory of the test data.
std::string sessionFixture(const std::string& name) { return fixture("session/" + name); }

// PCM of a file as the decoder alone gives it, step by step.
std::vector<std::size_t> decodeSteps(const std::string& path, std::size_t* total = nullptr) {
  // Analysis gives the rate the decoder is opened at; the result lists the byte size of each
  // non-empty step, and total, when given, gets their sum.
  mpeg::Mp3Analysis analysis;
  EXPECT_EQ(mpeg::AnalyzeMp3File(path, analysis), 0) << path;
  playback::FileDecoder decoder;
  EXPECT_GE(decoder.open(path, analysis.sampleRate), 0) << path;
  std::vector<std::size_t> steps;
  std::size_t sum = 0;
  std::span<const std::uint8_t> pcm;
  while (decoder.step(pcm)) {
    // Empty steps are skipped so that steps[0] is the first step that produced PCM, which the ring
    // slot test relies on.
    if (pcm.empty()) continue;
    steps.push_back(pcm.size());
    sum += pcm.size();
  }
  if (total) *total = sum;
  return steps;
}

// Returns the offset of the first frame from OpenMp3ForPlay; the tests subtract it from the file
// size to get the bytes the play thread can read.
std::uint32_t firstFrameOf(const std::string& path) {
  std::uint32_t firstFrame = 0;
  int vbrKind = 0;
  EXPECT_GE(mpeg::OpenMp3ForPlay(path, firstFrame, vbrKind, nullptr), 0);
  return firstFrame;
}

// Control changes other than the play thread's own at its start.
std::vector<std::string> windowCalls(const FakeDialog& dialog) {
  // Drops the speed slider enable that the play thread makes at its start, so a repeated
  // StartSession can be shown to change nothing else.
  std::vector<std::string> calls;
  for (const std::string& call : dialog.calls()) {
    if (call != "enable " + std::to_string(id::kSpeedSlider) + " 1") calls.push_back(call);
  }
  return calls;
}

// All three must hold: the end message arrived, the streaming buffer is gone and the play thread
// has finished.
bool endedAndStopped(SessionRig& rig) {
  return rig.host.sink.count(PlaybackEndedMessage) > 0 && rig.session.streamingBuffer() == nullptr &&
         rig.session.playThreadFinished();
}

TEST(PlaySession, PlaysToTheEndAndReportsTheEndOnce) {
  SessionRig rig;
  const std::string path = sessionFixture("short-44k-stereo.mp3");
  rig.host.checkedEntry = rig.add(path);
  ASSERT_EQ(rig.host.checkedEntry, 0);
  const mpeg::Mp3FileInfo& info = rig.table.at(0);

  rig.session.StartSession();
  FakeDialog& d = rig.host.dialogFake;
  // Right after StartSession the controls already show the playing state, before the play thread
  // has done anything.
  EXPECT_EQ(d.enabled(id::kPlay), 0);
  EXPECT_EQ(d.enabled(id::kRepeatMenu), 0);
  EXPECT_EQ(d.enabled(id::kStop), 1);
  EXPECT_EQ(d.enabled(id::kPositionSlider), 1);
  // Range and selection are 0.3, 1.5, 0.8 and 1.2 times the file's 44100 rate.
  EXPECT_EQ(d.sliderRange(id::kSpeedSlider), std::pair(13230, 66150));
  EXPECT_EQ(d.sliderSelection(id::kSpeedSlider), std::pair(35280, 52920));
  EXPECT_EQ(d.sliderPosition(id::kSpeedSlider), 44100);
  EXPECT_EQ(d.text(id::kSpeedText), "44100");
  EXPECT_EQ(d.sliderRange(id::kPositionSlider), std::pair(0, info.durationSeconds));
  EXPECT_EQ(d.sliderPosition(id::kNoiseLevelSlider), 50);
  EXPECT_EQ(d.sliderPosition(id::kNoiseTypeSlider), 3);
  EXPECT_EQ(d.sliderPosition(id::kVoiceRangeSlider), 200);
  EXPECT_EQ(d.sliderPosition(id::kVoiceStrengthSlider), 6);
  EXPECT_EQ(d.text(id::kVoiceRangeText), "200");
  EXPECT_EQ(d.text(id::kVoiceStrengthText), "6");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.enabled(id::kUnitCapture[k]), 1);
  EXPECT_EQ(d.enabled(id::kFilePlay), 0);
  EXPECT_EQ(rig.host.startedFile, 0);
  EXPECT_EQ(rig.context.statusText.text(), "开始播放" + path);

  ASSERT_TRUE(rig.host.serveFor(20s, [&] { return endedAndStopped(rig); }));
  // A further 200 ms gives a duplicate end message time to show up.
  rig.host.serveFor(200ms);
  EXPECT_EQ(rig.host.sink.count(PlaybackEndedMessage), 1);
  EXPECT_EQ(rig.host.sink.values(PlaybackEndedMessage), std::vector<std::intptr_t>{22});

  // Every full thirtieth of a second of the file was reported.
  std::size_t total = 0;
  decodeSteps(path, &total);
  // One report per 1470 frames of 4 bytes, i.e. per 5880 bytes of decoded PCM, with a partial last
  // thirtieth not reported.
  EXPECT_EQ(static_cast<std::size_t>(rig.host.sink.count(LevelReportMessage)), total / (1470 * 4));
  // Only whole 512-byte chunks were read.
  EXPECT_EQ(rig.context.filePosition.load(),
            (static_cast<std::uint32_t>(info.fileSize) - firstFrameOf(path)) / 512 * 512);

  EXPECT_FALSE(rig.context.isPlaying.load());
  EXPECT_EQ(rig.context.statusText.text(), "文件" + path + "播放结束");
  EXPECT_EQ(d.enabled(id::kPlay), 1);
  EXPECT_EQ(d.enabled(id::kStop), 0);
  EXPECT_EQ(d.sliderPosition(id::kPositionSlider), 0);
  EXPECT_EQ(d.text(id::kPositionText), "0秒");
  EXPECT_EQ(d.enabled(id::kSpeedSlider), 1);
  EXPECT_EQ(rig.host.lyricEnds.load(), 1);
  EXPECT_EQ(rig.host.effectsWindowCloses, 1);
  // After the end nothing may be left in the ring and no message box was shown.
  EXPECT_TRUE(rig.context.ring.empty());
  EXPECT_TRUE(rig.host.dialogsFake.messages().empty());
}

TEST(PlaySession, ReadsWholeChunksSizedByTheRate) {
  struct Case {
    const char* file;
    std::uint32_t chunk;
  } cases[] = {
      {"short-22k-mono.mp3", 384},
      {"short-8k-stereo.mp3", 384},
      {"short-48k-mono.mp3", 512},
  };
  // Each case gets a fresh rig so positions and message counts do not carry over.
  for (const Case& c : cases) {
    SessionRig rig(SessionTestHost::Card::kFlatOut);
    const std::string path = sessionFixture(c.file);
    rig.host.checkedEntry = rig.add(path);
    rig.session.StartSession();
    ASSERT_TRUE(rig.host.serveFor(20s, [&] { return endedAndStopped(rig); })) << c.file;
    const auto size = static_cast<std::uint32_t>(rig.table.at(0).fileSize);
    // The position is the playable byte count rounded down to the chunk, e.g. 10000 bytes with
    // 384-byte chunks gives 26 * 384 = 9984.
    EXPECT_EQ(rig.context.filePosition.load(), (size - firstFrameOf(path)) / c.chunk * c.chunk) << c.file;
    EXPECT_EQ(rig.host.sink.count(PlaybackEndedMessage), 1) << c.file;
  }
}

TEST(PlaySession, StopMidwayEndsEverythingWithoutTheEndMessage) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.filePosition.load() > 30000; }));
  // A capture target is set just before stopping so the test can see StopSession reset it to -1.
  rig.context.captureTarget.store(1);
  rig.session.StopSession();

  EXPECT_FALSE(rig.context.isPlaying.load());
  EXPECT_FALSE(rig.session.outputRunning());
  EXPECT_FALSE(rig.session.playThreadRunning());  // joined
  EXPECT_EQ(rig.session.streamingBuffer(), nullptr);
  const std::uint32_t stoppedAt = rig.context.filePosition.load();
  rig.host.serveFor(300ms);
  // An unchanged position 300 ms later shows no thread is still reading the file.
  EXPECT_EQ(rig.context.filePosition.load(), stoppedAt);
  EXPECT_EQ(rig.host.sink.count(PlaybackEndedMessage), 0);
  EXPECT_EQ(rig.context.captureTarget.load(), -1);
  EXPECT_EQ(rig.context.playSource.load(), -1);

  FakeDialog& d = rig.host.dialogFake;
  EXPECT_EQ(d.enabled(id::kPlay), 1);
  EXPECT_EQ(d.enabled(id::kRepeatMenu), 1);
  EXPECT_EQ(d.enabled(id::kPositionSlider), 1);
  EXPECT_EQ(d.enabled(id::kStop), 0);
  // The file play and unit replay buttons end disabled and repainted at least once.
  for (int control : {id::kFilePlay, id::kUnitReplay[0], id::kUnitReplay[1], id::kUnitReplay[2]}) {
    EXPECT_EQ(d.enabled(control), 0) << control;
    EXPECT_GE(d.repaints(control), 1) << control;
  }
  for (int control : id::kUnitCapture) {
    EXPECT_EQ(d.enabled(control), 0) << control;
    EXPECT_EQ(d.text(control), "提取") << control;
  }
  EXPECT_EQ(rig.context.statusText.text(), "文件" + sessionFixture("long-44k-stereo.mp3") + "播放结束");
}

TEST(PlaySession, PlayWhilePlayingDoesNothing) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  // Once straight away, while the play thread may still be opening the file.
  platform::SoundDevice* device = rig.session.soundDevice();
  rig.host.dialogFake.clearCalls();
  rig.session.StartSession();
  EXPECT_EQ(rig.session.soundDevice(), device);
  EXPECT_TRUE(windowCalls(rig.host.dialogFake).empty());

  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.isPlaying.load(); }));
  playback::StreamingBuffer* buffer = rig.session.streamingBuffer();
  // The status text is cleared so that a rewrite by the third StartSession would show.
  rig.context.statusText.set("");
  rig.host.dialogFake.clearCalls();
  rig.session.StartSession();
  EXPECT_EQ(rig.session.soundDevice(), device);
  EXPECT_EQ(rig.session.streamingBuffer(), buffer);
  EXPECT_TRUE(windowCalls(rig.host.dialogFake).empty());
  EXPECT_EQ(rig.context.statusText.text(), "");
  rig.session.StopSession();
}

TEST(PlaySession, StopDuringStartUpStaysStopped) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  // Stopping at once must join the thread even while it may still be opening the file.
  rig.session.StopSession();
  EXPECT_FALSE(rig.session.playThreadRunning());
  const std::uint32_t position = rig.context.filePosition.load();
  rig.host.serveFor(200ms);
  EXPECT_FALSE(rig.context.isPlaying.load());
  EXPECT_EQ(rig.context.filePosition.load(), position);
}

TEST(PlaySession, NothingHappensWithoutAPlayableCheckedEntry) {
  SessionRig rig;
  const fs::path junk = fs::temp_directory_path() / ("repetora-junk-" + std::to_string(getpid()) + ".mp3");
  std::ofstream(junk) << std::string(5000, 'x');
  mpeg::Mp3FileInfo record;
  mpeg::SetRecordText(record.path, junk.string());
  record.sampleRate = 44100;
  record.channels = 2;
  rig.table.add(record);
  // The single record is entry 0, so -1 is none checked, 1 is past the table and 0 is the
  // 5000-byte junk file; none may open a device or thread.
  for (int entry : {-1, 1, 0}) {  // none checked, past the table, not MPEG audio
    rig.host.checkedEntry = entry;
    rig.session.StartSession();
    EXPECT_EQ(rig.session.soundDevice(), nullptr) << entry;
    EXPECT_FALSE(rig.session.playThreadRunning()) << entry;
  }
  EXPECT_TRUE(rig.host.dialogFake.calls().empty());
  EXPECT_TRUE(rig.host.dialogsFake.messages().empty());
  fs::remove(junk);
}

TEST(PlaySession, DeviceFailureShowsItsMessageAndClosesTheWindow) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("short-44k-stereo.mp3"));
  // The host makes the device fail to start, which must show one message and close the window
  // once.
  rig.host.failDevice = true;
  rig.session.StartSession();
  const auto messages = rig.host.dialogsFake.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "初始化DirectSound失败");
  EXPECT_EQ(messages[0].caption, "泽乐科技  VE3doraz");
  EXPECT_EQ(rig.host.windowCloses, 1);
  EXPECT_FALSE(rig.session.outputRunning());
  EXPECT_FALSE(rig.session.playThreadRunning());
  EXPECT_FALSE(rig.context.isPlaying.load());
}

TEST(PlaySession, BufferThatCannotStartShowsItsMessage) {
  SessionRig rig;
  mpeg::Mp3FileInfo record;
  ASSERT_EQ(library::BuildMp3FileInfo(sessionFixture("short-44k-stereo.mp3"), record), 0);
  // A zero sample rate gives no playable format, so the buffer cannot start.
  record.sampleRate = 0;  // no playable format
  rig.host.checkedEntry = rig.table.add(record);
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.dialogsFake.saw("播放MP3失败"));
  EXPECT_EQ(rig.host.dialogsFake.messages()[0].caption, "泽乐科技  VE3doraz");
  EXPECT_EQ(rig.session.streamingBuffer(), nullptr);
  // Unlike a device failure, this failure leaves the window open, and StopSession is still needed
  // to end the thread and output.
  EXPECT_EQ(rig.host.windowCloses, 0);
  rig.session.StopSession();
  EXPECT_FALSE(rig.session.playThreadRunning());
  EXPECT_FALSE(rig.session.outputRunning());
}

TEST(PlaySession, FileThatFailsAnalysisInThePlayThreadShowsItsMessage) {
  SessionRig rig;
  const fs::path copy = fs::temp_directory_path() / ("repetora-vanish-" + std::to_string(getpid()) + ".mp3");
  fs::copy_file(sessionFixture("short-44k-stereo.mp3"), copy, fs::copy_options::overwrite_existing);
  rig.host.checkedEntry = rig.add(copy.string());
  // Checked before the session starts, gone when the play thread opens it.
  rig.host.onRefresh = [&] { std::ofstream(copy, std::ios::trunc) << std::string(3000, '\0'); };
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.session.playThreadFinished(); }));
  const auto messages = rig.host.dialogsFake.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().text, "分析MP3错误");
  EXPECT_EQ(messages.back().caption, "");
  EXPECT_FALSE(rig.context.isPlaying.load());
  // The output keeps running after the failure and only StopSession ends it.
  EXPECT_TRUE(rig.session.outputRunning());  // silence until the user stops
  rig.session.StopSession();
  EXPECT_FALSE(rig.session.outputRunning());
  fs::remove(copy);
}

TEST(PlaySession, PositionSliderReleaseAsksForASeekInsideTheFile) {
  SessionRig rig;
  // The duration and size are set on the context directly; no file is played.
  rig.context.playingFile.durationSeconds = 11;
  rig.context.playingFile.fileSize = 193096;
  struct Case {
    int position;
    std::uint32_t request;
  } cases[] = {
      {0, 0}, {-3, 0}, {10, 0}, {11, 0}, {1, 17554}, {5, 87770}, {9, 157987},
  };
  for (const Case& c : cases) {
    // The request is reset each case so a stale value cannot pass for a new one.
    rig.context.seekRequest.store(0);
    rig.host.dialogFake.setSliderPosition(id::kPositionSlider, c.position);
    EXPECT_TRUE(rig.session.OnPositionSliderReleased());
    EXPECT_EQ(rig.context.seekRequest.load(), c.request) << c.position;
  }
}

TEST(PlaySession, SeekMovesThePlayThreadUnlessTooCloseToTheEnd) {
  SessionRig rig(SessionTestHost::Card::kFlatOut);
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  const auto size = static_cast<std::uint32_t>(rig.table.at(0).fileSize);
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.filePosition.load() > 4096; }));

  // Within 2000 bytes of the end: ignored, but the slider follows again.
  rig.context.positionFollows.store(false);
  // 1500 bytes before the end is within the 2000-byte margin, so the request is cleared without
  // moving the position.
  rig.context.seekRequest.store(size - 1500);
  ASSERT_TRUE(rig.host.serveFor(5s, [&] { return rig.context.seekRequest.load() == 0; }));
  rig.host.serveFor(50ms);
  EXPECT_TRUE(rig.context.positionFollows.load());
  // The position stays below half the file, so the near-end request did not jump there.
  EXPECT_LT(rig.context.filePosition.load(), size / 2);

  rig.context.positionFollows.store(false);
  rig.context.seekRequest.store(size / 2);
  ASSERT_TRUE(rig.host.serveFor(5s, [&] { return rig.context.seekRequest.load() == 0; }));
  ASSERT_TRUE(rig.host.serveFor(5s, [&] { return rig.context.filePosition.load() >= size / 2; }));
  // The jump lands at or past half the file and within 20000 bytes of it.
  EXPECT_LT(rig.context.filePosition.load(), size / 2 + 20000);
  EXPECT_TRUE(rig.context.positionFollows.load());
  // The decoder finds its way back into the frames and plays on to the end.
  ASSERT_TRUE(rig.host.serveFor(20s, [&] { return endedAndStopped(rig); }));
}

TEST(PlaySession, MoreThanOneSlotOfPcmFromOneStepFillsSuccessiveSlots) {
  const std::string path = sessionFixture("lowrate-44k-32k.mp3");
  const std::vector<std::size_t> steps = decodeSteps(path);
  ASSERT_GE(steps.size(), 2u);
  // The first step must exceed one 15000-byte slot but fit in two, so it spills into slot 1.
  ASSERT_GT(steps[0], 14999u) << "the fixture's first step should exceed one slot";
  ASSERT_LE(steps[0], 30000u);

  SessionRig rig(SessionTestHost::Card::kStill);
  rig.host.checkedEntry = rig.add(path);
  rig.session.StartSession();
  playback::PcmRing& ring = rig.context.ring;
  // The card here is the still kind; the test waits until three slots hold PCM.
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return ring.slots[2].count.load() > 0; }));
  EXPECT_EQ(ring.slots[0].count.load(), 15000);
  // E.g. a first step of 20000 bytes gives 15000 in slot 0 and 5000 in slot 1; slot 2 then takes
  // the next step, capped at one slot.
  EXPECT_EQ(static_cast<std::size_t>(ring.slots[1].count.load()), steps[0] - 15000);
  EXPECT_EQ(static_cast<std::size_t>(ring.slots[2].count.load()), std::min<std::size_t>(steps[1], 15000));
  rig.session.StopSession();
}

TEST(PlaySession, ReplaysAUnitInsteadOfTheFile) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  playback::RepeatUnit& unit = rig.units[0];
  // Capturing into unit 0 while the file plays until it holds more than 100000 bytes.
  rig.context.captureTarget.store(0);
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return unit.length.load() > 100000; }));
  rig.context.captureTarget.store(-1);
  const std::uint32_t captured = unit.length.load();

  // A unit of 1000 bytes or less is not replayed: the file goes on.
  rig.units[1].length.store(1000);
  // Unit 1 has only 1000 bytes, so the file position must keep advancing.
  rig.context.playSource.store(1);
  std::uint32_t position = rig.context.filePosition.load();
  ASSERT_TRUE(rig.host.serveFor(5s, [&] { return rig.context.filePosition.load() > position + 2048; }));

  rig.context.playSource.store(0);
  // Time to switch to the unit before the file position is taken as frozen.
  rig.host.serveFor(100ms);
  position = rig.context.filePosition.load();
  // Round and round: the replay position comes back to the start.
  bool wrapped = false;
  std::uint32_t last = unit.replayPosition.load();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] {
    const std::uint32_t now = unit.replayPosition.load();
    // wrapped latches once the replay position goes backwards, and the wait needs it past 15000
    // again after that.
    wrapped = wrapped || now < last;
    last = now;
    return wrapped && now > 15000;
  }));
  // While the unit replays the file is not read, and replay does not change the captured length.
  EXPECT_EQ(rig.context.filePosition.load(), position);
  EXPECT_EQ(unit.length.load(), captured);

  // Back to -1 the file plays on from where it stopped.
  rig.context.playSource.store(-1);
  ASSERT_TRUE(rig.host.serveFor(5s, [&] { return rig.context.filePosition.load() > position + 2048; }));
  rig.session.StopSession();
}

TEST(PlaySession, RepeatBufferEndsAfterItsRoundsAndCaptureStartsAgain) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  playback::RepeatUnit& repeat = rig.units[3];
  rig.context.captureTarget.store(3);
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return repeat.length.load() > 40000; }));
  rig.context.captureTarget.store(-1);
  // Two rounds are asked for; afterwards playSource returns to -1, capture into unit 3 restarts
  // and repeatsDone is reset to 0.
  rig.context.repeatCount.store(2);
  rig.context.repeatsDone.store(0);
  rig.context.playSource.store(3);
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.playSource.load() == -1; }));
  EXPECT_EQ(rig.context.captureTarget.load(), 3);
  EXPECT_EQ(rig.context.repeatsDone.load(), 0);
  rig.session.StopSession();
}

TEST(PlaySession, LostDeviceIsRestoredAndPlaybackGoesOn) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("short-44k-stereo.mp3"));
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.filePosition.load() > 4096; }));
  platform::VirtualSoundCard* card = rig.session.soundDevice()->virtualCard();
  card->simulateDeviceLoss();
  // The device stays lost for 100 ms before it returns.
  rig.host.serveFor(100ms);
  card->simulateDeviceReturn();
  ASSERT_TRUE(rig.host.serveFor(20s, [&] { return endedAndStopped(rig); }));
  EXPECT_EQ(rig.host.sink.count(PlaybackEndedMessage), 1);
  // Recovery shows no message box and the file still ends once.
  EXPECT_TRUE(rig.host.dialogsFake.messages().empty());
}

TEST(PlaySession, StopWhileTheDeviceIsGoneDoesNotHang) {
  SessionRig rig;
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.filePosition.load() > 4096; }));
  rig.session.soundDevice()->virtualCard()->simulateDeviceLoss();
  rig.host.serveFor(50ms);
  // StopSession must return and stop both output and the thread while the device is lost.
  rig.session.StopSession();
  EXPECT_FALSE(rig.session.outputRunning());
  EXPECT_FALSE(rig.session.playThreadRunning());
}

TEST(PlaySession, PlayRightAfterTheEndStartsCleanly) {
  // The window answers the end with StopSession inside its handling of the
  // message; the old play thread still has its end to finish when Play
  // comes.
  SessionRig rig(SessionTestHost::Card::kFlatOut, {20, 20, 10, 200, 0});
  rig.host.checkedEntry = rig.add(sessionFixture("short-22k-mono.mp3"));
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(20s, [&] { return rig.host.sink.count(PlaybackEndedMessage) == 1; }));
  // The end message is handled while the old thread still runs, since it is not joined inside the
  // handler.
  EXPECT_TRUE(rig.session.playThreadRunning());  // not joined inside the handler
  // Play right then must start a new session and play to a second end.
  rig.session.StartSession();
  EXPECT_TRUE(rig.session.outputRunning());
  ASSERT_TRUE(rig.host.serveFor(20s, [&] {
    return rig.host.sink.count(PlaybackEndedMessage) == 2 && rig.session.playThreadFinished();
  }));
  // The 22 kHz mono file is read in 384-byte chunks, so the new session's position is a whole
  // number of them.
  EXPECT_EQ(rig.context.filePosition.load() % 384, 0u);
}

TEST(PlaySession, ShutdownReleasesAPlayThreadWaitingOnAWindowThatIsGone) {
  SessionRig rig(SessionTestHost::Card::kFlatOut);
  rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
  rig.session.StartSession();
  ASSERT_TRUE(rig.host.serveFor(10s, [&] { return rig.context.isPlaying.load(); }));
  // The window stops serving: the play thread soon waits in a level report.
  std::this_thread::sleep_for(200ms);
  // Closing the sink leaves level reports with no window to take them, where the play thread then
  // waits.
  rig.host.sink.close();
  // Shutdown must release that wait and join the thread and output.
  rig.session.Shutdown();
  EXPECT_FALSE(rig.session.playThreadRunning());
  EXPECT_FALSE(rig.session.outputRunning());
}

TEST(PlaySession, DestroyingAPlayingSessionJoinsItsThreads) {
  // The rigs are destroyed after 0, 30 and 60 ms of serving, covering start-up and early playback.
  for (int i = 0; i < 3; ++i) {
    SessionRig rig(SessionTestHost::Card::kFlatOut);
    rig.host.checkedEntry = rig.add(sessionFixture("long-44k-stereo.mp3"));
    rig.session.StartSession();
    // The predicate is always false, so serveFor runs for the whole time.
    rig.host.serveFor(std::chrono::milliseconds(30 * i), [&] { return false; });
  }
}

TEST(PlaySession, CompanionModulesAreCalledInSessionOrder) {
  const fs::path dir = fs::temp_directory_path() / ("repetora-session-modules-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path fakes(REPETORA_FAKE_MODULE_DIR);
  // The fakes are copied under the file names that CompanionModules loads from dir.
  fs::copy_file(fakes / "libfake_soundmix.so", dir / "libzelosoundmix.so");
  fs::copy_file(fakes / "libfake_lyrics.so", dir / "libzelomp3gc.so");
  fs::copy_file(fakes / "libfake_player.so", dir / "libzeloplay.so");
  const std::string log = (dir / "calls.log").string();
  // The environment variable gives the fakes the path of the log read below.
  setenv("REPETORA_MODULE_LOG", log.c_str(), 1);
  {
    FakeDialogs loadMessages;
    modules::CompanionModules modules(&loadMessages, dir.string());
    ASSERT_TRUE(modules.load());
    // Both the rig and the module set are inside this scope, so both are gone before the
    // environment variable is unset and the directory removed.
    SessionRig rig(SessionTestHost::Card::kRealTime, {20, 20, 10, 10, 0}, &modules);
    const std::string path = sessionFixture("short-44k-stereo.mp3");
    rig.host.checkedEntry = rig.add(path);
    rig.session.StartSession();
    ASSERT_TRUE(rig.host.serveFor(20s, [&] { return endedAndStopped(rig); }));

    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    // Returns the index of the first line equal to the given one, or -1; a missing call then fails
    // the ordering checks below.
    auto at = [&](const std::string& line) {
      for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == line) return static_cast<int>(i);
      return -1;
    };
    const int refresh = at("zelogc_refresh " + path + " 0");
    const int init = at("zelomix_init 44100 2 0");
    const int change = at("zelomix_change 4408");
    const int setdisp = at("zelomix_setdisp 0");
    const int disp = at("zelogc_disp 0");
    ASSERT_GE(refresh, 0);
    // Expected order: lyric refresh for the file, mixer init with rate and channels, mixer change,
    // mixer setdisp, then lyric disp.
    EXPECT_LT(refresh, init);
    EXPECT_LT(init, change);
    EXPECT_LT(change, setdisp);
    EXPECT_LT(setdisp, disp);
    modules.close();
  }
  unsetenv("REPETORA_MODULE_LOG");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace repetora::test
