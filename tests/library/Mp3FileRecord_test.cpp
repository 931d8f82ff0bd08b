/*
 * Checks BuildMp3FileInfo, which fills one Mp3FileInfo record from a path. It covers stream facts
 * (sample rate, scaled bit rate, channels, duration, first frame size, version and layer indices),
 * file size and modification text, and ID3v1 tag texts trimmed of padding. Failures return a
 * negative code and leave the record cleared. Synthetic files in a temporary folder cover paths
 * too long for the field and files past 2 GiB.
 */
#include "library/Mp3FileRecord.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "../mpeg/SyntheticMp3.h"
#include "TestPaths.h"

namespace {

namespace mpeg = repetora::mpeg;
using repetora::library::BuildMp3FileInfo;

std::string fixture(const std::string& name) { return repetora::test::fixture("analysis/" + name); }

TEST(Mp3FileRecord, FillsAnalysisAndTrimmedTagTexts) {
  const std::string path = fixture("id3v1-hand.MP3");
  mpeg::Mp3FileInfo r;
  ASSERT_EQ(BuildMp3FileInfo(path, r), 0);
  EXPECT_EQ(mpeg::RecordText(r.path), path);
  EXPECT_EQ(r.sampleRate, 48000);
  EXPECT_EQ(r.bitRateScaled, 192 * 1024);
  EXPECT_EQ(r.channels, 2);
  EXPECT_EQ(r.channelMode, 0);
  EXPECT_EQ(r.fileSize, static_cast<std::int32_t>(std::filesystem::file_size(path)));
  // bitRateScaled is kbit/s times 1024, so 192 kbit/s is 196608. The duration is the file size in
  // bits divided by that value, rounded down.
  EXPECT_EQ(r.durationSeconds, r.fileSize * 8 / (192 * 1024));
  EXPECT_EQ(r.firstFrameBytes, 576);
  // Only the length is checked, because the text depends on the file's timestamp.
  EXPECT_EQ(mpeg::RecordText(r.modifiedText).size(), 19u);
  EXPECT_EQ(mpeg::RecordText(r.title), "Eight ch");
  // A 30-byte artist with no padding comes back whole, so trimming never cuts into a full field.
  EXPECT_EQ(mpeg::RecordText(r.artist), std::string(30, 'A'));
  EXPECT_EQ(mpeg::RecordText(r.album), "Album");
  EXPECT_EQ(mpeg::RecordText(r.comment), "Comment");
  EXPECT_EQ(mpeg::RecordText(r.year), "1999");
  EXPECT_EQ(r.track, 7);
  EXPECT_EQ(r.genre, 255);
  EXPECT_EQ(r.vbrKind, 0);
  EXPECT_EQ(r.versionIndex, 0);
  EXPECT_EQ(r.layerIndex, 2);
}

TEST(Mp3FileRecord, LameWrittenTag) {
  mpeg::Mp3FileInfo r;
  ASSERT_EQ(BuildMp3FileInfo(fixture("id3v1-lame.mp3"), r), 0);
  EXPECT_EQ(mpeg::RecordText(r.title), "Lame Title");
  EXPECT_EQ(mpeg::RecordText(r.artist), "Lame Artist");
  EXPECT_EQ(mpeg::RecordText(r.album), "Lame Album");
  EXPECT_EQ(mpeg::RecordText(r.year), "2023");
  EXPECT_EQ(mpeg::RecordText(r.comment), "Lame comment");
  EXPECT_EQ(r.track, 5);
  EXPECT_EQ(r.genre, 17);
  EXPECT_EQ(r.bitRateScaled, 128 * 1024);
}

TEST(Mp3FileRecord, FullTitleAndVersionOneZeroComment) {
  mpeg::Mp3FileInfo r;
  ASSERT_EQ(BuildMp3FileInfo(fixture("id3v10-comment30.mp3"), r), 0);
  EXPECT_EQ(mpeg::RecordText(r.title), "ThirtyThirtyThirtyThirtyThirty");
  // Even in this tag the comment stops at 28 characters, and track holds the byte that ID3v1.1
  // keeps for the track number: here the character '3' itself, not the number 3.
  EXPECT_EQ(mpeg::RecordText(r.comment), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01");
  EXPECT_EQ(mpeg::RecordText(r.year), "2024");
  EXPECT_EQ(r.track, '3');
}

TEST(Mp3FileRecord, NoTagGivesEmptyTextsTrackZeroGenreTwelve) {
  // Neither file has a tag: texts stay empty, track is 0 and genre is 12.
  for (const char* name : {"id3v1-hand.mpeg", "vbr-xing-44k.mp3"}) {
    mpeg::Mp3FileInfo r;
    ASSERT_EQ(BuildMp3FileInfo(fixture(name), r), 0) << name;
    EXPECT_EQ(mpeg::RecordText(r.title), "") << name;
    EXPECT_EQ(mpeg::RecordText(r.album), "") << name;
    EXPECT_EQ(mpeg::RecordText(r.year), "") << name;
    EXPECT_EQ(r.track, 0) << name;
    EXPECT_EQ(r.genre, 12) << name;
  }
}

TEST(Mp3FileRecord, FailuresLeaveTheRecordEmpty) {
  struct Case {
    const char* name;
    int result;
  };
  // The code tells the failures apart: -2 for no MPEG frames, -3 for a reserved version, -1 for a
  // file too short or missing.
  for (const Case& c : {Case{"not-mp3.mp3", -2}, Case{"reserved-version.mp3", -3},
                        Case{"truncated-300.mp3", -1}, Case{"missing.mp3", -1}}) {
    mpeg::Mp3FileInfo r;
    // Stale values show that a failure clears the record rather than leaving it untouched.
    mpeg::SetRecordText(r.title, "stale");
    r.sampleRate = 5;
    EXPECT_EQ(BuildMp3FileInfo(fixture(c.name), r), c.result) << c.name;
    EXPECT_EQ(mpeg::RecordText(r.path), "") << c.name;
    EXPECT_EQ(mpeg::RecordText(r.title), "") << c.name;
    EXPECT_EQ(r.sampleRate, 0) << c.name;
  }
}

TEST(Mp3FileRecord, PathsLongerThanTheFieldAreRefused) {
  repetora::test::TempDir dir;
  // The file name alone is 255 characters (251 plus ".mp3"), so with its folder the path is
  // certainly longer than 255 and must be refused.
  const std::string path = dir.write(std::string(251, 'b') + ".mp3", repetora::test::frames48k(30));
  ASSERT_GT(path.size(), 255u);
  mpeg::Mp3FileInfo r;
  EXPECT_EQ(BuildMp3FileInfo(path, r), -1);
  EXPECT_EQ(mpeg::RecordText(r.path), "");
}

// Past 2 GiB the 32-bit size field holds its largest value, not a negative one.
TEST(Mp3FileRecord, SizeOfHugeFilesSaturates) {
  repetora::test::TempDir dir;
  const std::string path = dir.write("big.mp3", repetora::test::frames48k(30));
  const std::int64_t size = 3'000'000'000;
  // truncate grows the file to 3,000,000,000 bytes, zero-filled after the frames, so the analysis
  // at the start still succeeds.
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  mpeg::Mp3FileInfo r;
  ASSERT_EQ(BuildMp3FileInfo(path, r), 0);
  EXPECT_EQ(r.fileSize, INT_MAX);
  // The duration uses the true size and not the saturated one: 3e9 × 8 / 196608 is 122070 seconds.
  EXPECT_EQ(r.durationSeconds, size * 8 / (192 * 1024));
}

}  // namespace
