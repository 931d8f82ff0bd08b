/*
 * Exercises start-up and status helpers with fixed inputs: the single-instance check over window
 * titles, the DirectX version parse and its too-old decision, the rotating status-bar text, the
 * play-position arithmetic and the level-bar width. Only the registry read touches the system, and
 * on Linux it finds no key. sampleFile builds the one Mp3FileInfo that the status and position
 * tests share, and its size and duration fix the position numbers.
 */
#include "app/StartupChecks.h"

#include <gtest/gtest.h>

#include <climits>

#include "app/StatusRotation.h"
#include "mpeg/Mp3FileInfo.h"
#include "ui/LevelStrip.h"

using namespace repetora;

namespace {

TEST(SingleInstance, DecidedByTheBeginningOfATitle) {
  struct Case {
    std::vector<std::string> titles;
    bool running;
  };
  // A 300-character title that does not match must simply be rejected.
  const std::string many(300, 'x');
  // 256 non-matching titles fill the number of titles the check looks at.
  std::vector<std::string> crowd(256, "editor");
  crowd.push_back("泽乐VE3doraz V6.0.1");  // the 257th title is not looked at
  // 300 empty titles go past that limit, yet the match after them is still found.
  std::vector<std::string> crowdWithEmpties(300, "");
  crowdWithEmpties.push_back("泽乐VE3doraz V6.0.1");  // empty titles are not counted
  // A match needs the exact, case-sensitive prefix at the very start of a title; a shorter prefix,
  // lower-case letters, or the name later in the title all fail.
  const Case cases[] = {
      {{}, false},
      {{"Terminal", "泽乐VE3doraz V6.0.1"}, true},
      {{"泽乐VE3doraz"}, true},
      {{"关于 泽乐VE3doraz"}, false},  // further in does not count
      {{"泽乐VE3dora"}, false},
      {{"泽乐ve3doraz V6.0.1"}, false},
      {{many, "Notes"}, false},
      {crowd, false},
      {crowdWithEmpties, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(app::TitlesShowRunningInstance(cases[i].titles), cases[i].running) << i;
}

TEST(DirectXVersion, ParsedFromTheSecondField) {
  // The field after the first dot is read as a whole integer: "4.10" gives 10, a missing, empty or
  // non-digit field gives 0, and an overflowing one saturates at INT_MAX.
  EXPECT_EQ(app::ParseDirectXMajor("4.09.00.0904"), 9);
  EXPECT_EQ(app::ParseDirectXMajor("4.08.00.0400"), 8);
  EXPECT_EQ(app::ParseDirectXMajor("4.07.00.0700"), 7);
  EXPECT_EQ(app::ParseDirectXMajor("4.10"), 10);
  EXPECT_EQ(app::ParseDirectXMajor("4"), 0);
  EXPECT_EQ(app::ParseDirectXMajor("4..1"), 0);
  EXPECT_EQ(app::ParseDirectXMajor("4.x9.1"), 0);
  EXPECT_EQ(app::ParseDirectXMajor("4.99999999999999999999.1"), INT_MAX);

  // Versions 8 and above pass with nullopt, lower ones return the parsed number, and a key present
  // with no value returns 0.
  EXPECT_EQ(app::DirectXTooOld(true, std::string("4.08.00.0400")), std::nullopt);
  EXPECT_EQ(app::DirectXTooOld(true, std::string("4.07.00.0700")), 7);
  EXPECT_EQ(app::DirectXTooOld(true, std::nullopt), 0);  // value missing
  EXPECT_EQ(app::DirectXTooOld(false, std::string("4.01")), std::nullopt);  // key missing
  // On Linux the key is missing: start-up goes on.
  const auto registry = app::ReadDirectXRegistry();
  EXPECT_EQ(app::DirectXTooOld(registry.keyFound, registry.version), std::nullopt);
  EXPECT_NE(app::DirectXMessage(7).find("DirectX 7"), std::string::npos);
}

mpeg::Mp3FileInfo sampleFile() {
  mpeg::Mp3FileInfo f;
  mpeg::SetRecordText(f.path, "/music/lesson1.mp3");
  mpeg::SetRecordText(f.title, "Lesson One");
  mpeg::SetRecordText(f.artist, "Teacher");
  mpeg::SetRecordText(f.album, "Book 1");
  f.sampleRate = 44100;
  f.channels = 2;
  f.channelMode = 1;
  f.fileSize = 1000000;
  // fileSize 1000000 and durationSeconds 60 set the scale used in PlayPosition.
  f.durationSeconds = 60;
  return f;
}

TEST(StatusRotation, CyclesPathTagFormat) {
  auto f = sampleFile();
  int step = 0;
  // Each call returns the current step's text and advances the step: path, tags, format, then back
  // to path.
  const char* expected[] = {"正在播放文件[/music/lesson1.mp3]",
                            "名称[Lesson One] 演唱[Teacher] 专集[Book 1]",
                            "采样率[44100] 通道[2] 联合立体声", "正在播放文件[/music/lesson1.mp3]"};
  for (const char* e : expected) EXPECT_EQ(app::ComposeRotatingStatus(-1, -1, f, step), e);

  // A title under 2 characters makes all three tag fields show the placeholder, even though artist
  // and album are still set.
  mpeg::SetRecordText(f.title, "A");  // shorter than 2 characters
  step = 1;
  EXPECT_EQ(app::ComposeRotatingStatus(-1, -1, f, step), "名称[无] 演唱[无] 专集[无]");
  f.channelMode = 3;
  f.channels = 1;
  EXPECT_EQ(app::ComposeRotatingStatus(-1, -1, f, step), "采样率[44100] 通道[1] 单通道");

  // Unit replay and the repeat buffer; the step is left alone.
  step = 1;
  // A first argument of 0..2 names unit n+1 and 3 names the repeat buffer; -1 means none.
  EXPECT_EQ(app::ComposeRotatingStatus(0, -1, f, step), "正在播放单元1回放的内容");
  EXPECT_EQ(app::ComposeRotatingStatus(2, -1, f, step), "正在播放单元3回放的内容");
  EXPECT_EQ(app::ComposeRotatingStatus(3, -1, f, step), "正在播放重复播放的内容");
  EXPECT_EQ(app::ComposeRotatingStatus(-1, 3, f, step), "正在播放文件[/music/lesson1.mp3]");
  EXPECT_EQ(step, 1);

  // GBK tag bytes are shown decoded.
  mpeg::SetRecordText(f.title, "\xd6\xd0\xce\xc4");  // 中文
  step = 1;
  // The 14 bytes are the UTF-8 prefix: 6 for the two label characters, 1 for the bracket, 6 for
  // the decoded text and 1 for the closing bracket.
  EXPECT_EQ(app::ComposeRotatingStatus(-1, -1, f, step).substr(0, 14), "名称[中文]");
}

TEST(StatusRotation, PlayPosition) {
  auto f = sampleFile();
  // The position is byte offset times duration over file size, truncated: 500000*60/1000000 = 30,
  // 999999 gives 59.99 and so 59; a zero size gives -1.
  EXPECT_EQ(app::PlayPositionSeconds(500000, f), 30);
  EXPECT_EQ(app::PlayPositionSeconds(999999, f), 59);
  EXPECT_EQ(app::PositionText(30, 60), "30/60秒");
  f.fileSize = 0;
  EXPECT_EQ(app::PlayPositionSeconds(100, f), -1);
}

TEST(LevelBar, ScaledClampedAndTruncated) {
  // Width is level*124/20000 truncated and clamped to 0..124: 10000 gives 62, while 32767 would
  // give 203 and is cut to 124.
  EXPECT_EQ(ui::LevelBarWidth(20000, 124), 124);
  EXPECT_EQ(ui::LevelBarWidth(32767, 124), 124);
  EXPECT_EQ(ui::LevelBarWidth(10000, 124), 62);
  EXPECT_EQ(ui::LevelBarWidth(161, 124), 0);  // 161*124/20000 = 0.998
  EXPECT_EQ(ui::LevelBarWidth(162, 124), 1);
  EXPECT_EQ(ui::LevelBarWidth(-500, 124), 0);
}

}  // namespace
