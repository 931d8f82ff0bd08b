/*
 * Checks ReportLevel, which sends one LevelReportMessage per thirtieth of a second of 16-bit
 * frames. Each value holds the left channel's mean absolute sample in its upper 16 bits and the
 * right channel's in its lower 16. The fixture sets the context's format and level block, then
 * feeds little-endian bytes in uneven pieces. It reads the reported values back from a fake sink.
 */
#include "playback/ReportLevel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "FakeMainSink.h"
#include "playback/MainNotifyMessage.h"
#include "playback/PlayerContext.h"

namespace repetora::playback {
namespace {

// Packs each sample low byte first, so -1000 (0xFC18) becomes 0x18 then 0xFC.
std::vector<std::uint8_t> pcmOf(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t s : samples) {
    bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return bytes;
}

class ReportLevelTest : public ::testing::Test {
 protected:
  void prepare(int channels, int rate) {
    context.outputFormat = platform::PcmFormat::make(channels, static_cast<std::uint32_t>(rate), 16);
    AllocateLevelBlock(context.levelBlock, rate, channels);
  }
  // Feeds the bytes in uneven pieces, as decode steps do.
  void feed(const std::vector<std::uint8_t>& bytes) {
    // Pieces of 7 and 1 bytes split a sample, and 130 splits a stereo frame, so the expected means
    // hold only if partial data is carried from one call to the next.
    const int pieces[] = {7, 130, 1, 64, 333};
    std::size_t at = 0;
    for (int i = 0; at < bytes.size(); ++i) {
      const std::size_t n = std::min<std::size_t>(pieces[i % 5], bytes.size() - at);
      ReportLevel(context, sink, bytes.data() + at, static_cast<int>(n));
      at += n;
    }
  }

  PlayerContext context;
  test::FakeMainSink sink;
};

TEST_F(ReportLevelTest, StereoMeansOfAbsoluteSamplesPerThirtiethOfASecond) {
  prepare(2, 3000);  // 100 frames per report
  std::vector<std::int16_t> samples;
  for (int block = 0; block < 2; ++block) {
    for (int i = 0; i < 100; ++i) {
      samples.push_back(static_cast<std::int16_t>(i % 2 ? 1000 : -1000));
      samples.push_back(static_cast<std::int16_t>(block == 0 ? -32768 : i));
    }
  }
  for (int i = 0; i < 50; ++i) samples.push_back(5);  // a quarter block waits for more
  feed(pcmOf(samples));
  const std::vector<std::intptr_t> values = sink.values(LevelReportMessage);
  ASSERT_EQ(values.size(), 2u);
  // The left mean of |±1000| is 1000, and the right mean of |-32768| is 32768, which fills the
  // whole low half.
  EXPECT_EQ(values[0], (1000 << 16) + 32768);
  EXPECT_EQ(values[1], (1000 << 16) + 49);  // (0 + 1 + ... + 99) / 100
  // The 25 trailing stereo frames are 4 bytes each, so 100 bytes stay held for the next report.
  EXPECT_EQ(context.levelBlock.fill, 100);
}

TEST_F(ReportLevelTest, MonoReportsZeroForTheRight) {
  prepare(1, 8000);  // 266 frames per report
  // 798 samples are exactly three reports of 266 frames, with nothing left over.
  std::vector<std::int16_t> samples(266 * 3, -300);
  feed(pcmOf(samples));
  const std::vector<std::intptr_t> values = sink.values(LevelReportMessage);
  ASSERT_EQ(values.size(), 3u);
  for (std::intptr_t v : values) EXPECT_EQ(v, 300 << 16);
}

TEST_F(ReportLevelTest, FullScaleNegativeLeftSetsTheTopBit) {
  // 44100 / 30 = 1470 frames, so the 1470 frames below make exactly one report.
  prepare(2, 44100);
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 1470; ++i) {
    samples.push_back(-32768);
    samples.push_back(0);
  }
  feed(pcmOf(samples));
  const std::vector<std::intptr_t> values = sink.values(LevelReportMessage);
  ASSERT_EQ(values.size(), 1u);
  // A left mean of 32768 shifted up 16 sets bit 31, which reads back as INT32_MIN.
  EXPECT_EQ(values[0], INT32_MIN);
}

TEST_F(ReportLevelTest, NothingWithoutABlockOrBelow30Hz) {
  context.outputFormat = platform::PcmFormat::make(1, 44100, 16);
  std::vector<std::int16_t> samples(5000, 100);
  feed(pcmOf(samples));  // no block allocated
  prepare(1, 29);
  // Even with a block allocated, a 29 Hz rate gives no report.
  feed(pcmOf(samples));
  EXPECT_EQ(sink.count(LevelReportMessage), 0);
}

TEST(LevelBlock, SizedForTwoReportsAtLeast8192BytesPlus100) {
  LevelBlock block;
  AllocateLevelBlock(block, 44100, 2);
  // 1470 frames x 4 bytes x 2 reports = 11760, plus 100.
  EXPECT_EQ(block.length, 1470 * 4 * 2 + 100);
  AllocateLevelBlock(block, 8000, 1);
  // 266 frames x 2 bytes x 2 reports = 1064 is under the 8192-byte floor, so the length is the
  // floor plus 100.
  EXPECT_EQ(block.length, 8192 + 100);
  EXPECT_EQ(block.fill, 0);
}

}  // namespace
}  // namespace repetora::playback
