/*
 * Tests the fixed-size cache record Mp3FileInfo and its byte form. SerializeMp3FileInfo writes
 * every field at a fixed offset, with integers little-endian and texts terminated and zero-padded
 * inside their fields. DeserializeMp3FileInfo reads such a buffer back, keeping integers as stored
 * but forcing a terminator into each text field and zeroing the two reserved fields. SetRecordText
 * and RecordText move strings into and out of the fixed character arrays, cutting them to fit.
 */
#include "mpeg/Mp3FileInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

namespace mpeg = repetora::mpeg;

// Rebuilds a little-endian 32-bit value from four bytes.
std::int32_t int32At(const std::uint8_t* b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
                                   std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24);
}

std::string textAt(const std::uint8_t* b, std::size_t at) {
  // Reads up to the first NUL, so it relies on a terminator inside the buffer.
  return std::string(reinterpret_cast<const char*>(b + at));
}

mpeg::Mp3FileInfo sample() {
  mpeg::Mp3FileInfo r;
  mpeg::SetRecordText(r.path, "/music/lesson 1.mp3");
  r.sampleRate = 44100;
  r.bitRateScaled = 131072;
  r.channels = 2;
  r.channelMode = 1;
  r.fileSize = 0x12345678;
  r.durationSeconds = 1234;
  // The reserved fields hold nonzero values here so the tests can see them written and read back
  // as zero.
  r.reserved1 = 77;
  r.firstFrameBytes = 417;
  mpeg::SetRecordText(r.modifiedText, "2024-01-05 13:04:59");
  r.copyright = 1;
  r.original = 1;
  mpeg::SetRecordText(r.title, "Title");
  mpeg::SetRecordText(r.artist, "Artist");
  mpeg::SetRecordText(r.album, "Album");
  mpeg::SetRecordText(r.comment, "Comment");
  mpeg::SetRecordText(r.year, "2024");
  r.track = 7;
  // Negative, so the test sees all four bytes of the sign extension.
  r.genre = -2;
  r.vbrKind = 2;
  r.reserved2 = 88;
  r.versionIndex = 1;
  r.layerIndex = 2;
  return r;
}

TEST(Mp3FileInfo, FieldsAtTheirOffsetsLittleEndian) {
  std::uint8_t b[mpeg::kMp3FileInfoBytes];
  // 0xAA fills every byte first, so any byte serialization leaves unwritten shows up in the zero
  // checks.
  std::memset(b, 0xAA, sizeof b);
  mpeg::SerializeMp3FileInfo(sample(), b);
  EXPECT_EQ(textAt(b, 0), "/music/lesson 1.mp3");
  EXPECT_EQ(int32At(b, 256), 44100);
  // 44100 is 0xAC44, stored low byte first.
  EXPECT_EQ(b[256], 0x44);
  EXPECT_EQ(b[257], 0xAC);
  EXPECT_EQ(int32At(b, 260), 131072);
  EXPECT_EQ(int32At(b, 264), 2);
  EXPECT_EQ(int32At(b, 268), 1);
  EXPECT_EQ(int32At(b, 272), 0x12345678);
  EXPECT_EQ(b[272], 0x78);
  EXPECT_EQ(int32At(b, 276), 1234);
  EXPECT_EQ(int32At(b, 280), 0);  // reserved
  EXPECT_EQ(int32At(b, 284), 417);
  EXPECT_EQ(textAt(b, 288), "2024-01-05 13:04:59");
  EXPECT_EQ(int32At(b, 328), 1);
  EXPECT_EQ(int32At(b, 332), 1);
  EXPECT_EQ(textAt(b, 336), "Title");
  EXPECT_EQ(textAt(b, 368), "Artist");
  EXPECT_EQ(textAt(b, 400), "Album");
  EXPECT_EQ(textAt(b, 432), "Comment");
  // The comment field spans 432 to 461, 30 bytes, so the year starts at 462.
  EXPECT_EQ(textAt(b, 462), "2024");
  EXPECT_EQ(int32At(b, 472), 7);
  EXPECT_EQ(int32At(b, 476), -2);
  EXPECT_EQ(b[476], 0xFE);
  EXPECT_EQ(b[479], 0xFF);
  EXPECT_EQ(int32At(b, 480), 2);
  EXPECT_EQ(int32At(b, 484), 0);  // reserved
  EXPECT_EQ(int32At(b, 488), 1);
  EXPECT_EQ(int32At(b, 492), 2);
  // Every byte after a text's terminator is zero.
  for (std::size_t i = 19; i < 256; ++i) ASSERT_EQ(b[i], 0) << i;
  for (std::size_t i = 288 + 19; i < 328; ++i) ASSERT_EQ(b[i], 0) << i;
  for (std::size_t i = 462 + 4; i < 472; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(Mp3FileInfo, RoundTrip) {
  const mpeg::Mp3FileInfo in = sample();
  std::uint8_t b[mpeg::kMp3FileInfoBytes];
  mpeg::SerializeMp3FileInfo(in, b);
  mpeg::Mp3FileInfo out;
  mpeg::DeserializeMp3FileInfo(b, out);
  EXPECT_EQ(mpeg::RecordText(out.path), "/music/lesson 1.mp3");
  EXPECT_EQ(out.sampleRate, in.sampleRate);
  EXPECT_EQ(out.bitRateScaled, in.bitRateScaled);
  EXPECT_EQ(out.channels, in.channels);
  EXPECT_EQ(out.channelMode, in.channelMode);
  EXPECT_EQ(out.fileSize, in.fileSize);
  EXPECT_EQ(out.durationSeconds, in.durationSeconds);
  EXPECT_EQ(out.firstFrameBytes, in.firstFrameBytes);
  EXPECT_EQ(mpeg::RecordText(out.modifiedText), "2024-01-05 13:04:59");
  EXPECT_EQ(out.copyright, in.copyright);
  EXPECT_EQ(out.original, in.original);
  EXPECT_EQ(mpeg::RecordText(out.title), "Title");
  EXPECT_EQ(mpeg::RecordText(out.artist), "Artist");
  EXPECT_EQ(mpeg::RecordText(out.album), "Album");
  EXPECT_EQ(mpeg::RecordText(out.comment), "Comment");
  EXPECT_EQ(mpeg::RecordText(out.year), "2024");
  EXPECT_EQ(out.track, in.track);
  EXPECT_EQ(out.genre, in.genre);
  EXPECT_EQ(out.vbrKind, in.vbrKind);
  EXPECT_EQ(out.versionIndex, in.versionIndex);
  EXPECT_EQ(out.layerIndex, in.layerIndex);
  // Written as zero and read back as zero, although the input held 77 and 88.
  EXPECT_EQ(out.reserved1, 0);
  EXPECT_EQ(out.reserved2, 0);
}

// A record from a damaged or foreign cache file: texts without terminators,
// bytes after terminators and reserved fields holding rubbish.
TEST(Mp3FileInfo, UnterminatedTextsComeBackTerminated) {
  std::uint8_t b[mpeg::kMp3FileInfoBytes];
  std::memset(b, 'x', sizeof b);
  mpeg::Mp3FileInfo r;
  mpeg::DeserializeMp3FileInfo(b, r);
  // Each text loses its last byte to the terminator: 256-byte path to 255 characters, 40-byte date
  // to 39, 32-byte titles to 31, 30-byte comment to 29, 10-byte year to 9.
  EXPECT_EQ(mpeg::RecordText(r.path), std::string(255, 'x'));
  EXPECT_EQ(mpeg::RecordText(r.modifiedText), std::string(39, 'x'));
  EXPECT_EQ(mpeg::RecordText(r.title), std::string(31, 'x'));
  EXPECT_EQ(mpeg::RecordText(r.artist), std::string(31, 'x'));
  EXPECT_EQ(mpeg::RecordText(r.album), std::string(31, 'x'));
  EXPECT_EQ(mpeg::RecordText(r.comment), std::string(29, 'x'));
  EXPECT_EQ(mpeg::RecordText(r.year), std::string(9, 'x'));
  // Integers are not checked; four 'x' bytes come back as they are.
  EXPECT_EQ(r.sampleRate, 0x78787878);
  EXPECT_EQ(r.reserved1, 0);
  EXPECT_EQ(r.reserved2, 0);

  // Written back, each text keeps its terminator inside its field.
  std::uint8_t again[mpeg::kMp3FileInfoBytes];
  mpeg::SerializeMp3FileInfo(r, again);
  EXPECT_EQ(again[255], 0);
  EXPECT_EQ(again[288 + 39], 0);
  EXPECT_EQ(again[336 + 31], 0);
  EXPECT_EQ(again[432 + 29], 0);
  EXPECT_EQ(again[462 + 9], 0);
}

TEST(Mp3FileInfo, TextAfterATerminatorIsDropped) {
  std::uint8_t b[mpeg::kMp3FileInfoBytes] = {};
  std::memcpy(b + 336, "ab\0cd", 5);
  mpeg::Mp3FileInfo r;
  mpeg::DeserializeMp3FileInfo(b, r);
  EXPECT_EQ(mpeg::RecordText(r.title), "ab");
  // Bytes after the first terminator are cleared, so the 'c' at index 3 is gone.
  EXPECT_EQ(r.title[3], '\0');

  // In memory the same: what follows the terminator is not written.
  mpeg::Mp3FileInfo m;
  std::memcpy(m.title, "ab\0cd", 5);
  std::uint8_t out[mpeg::kMp3FileInfoBytes];
  mpeg::SerializeMp3FileInfo(m, out);
  // Serialization stops at the terminator, so the 'c' and 'd' left in memory after it are written
  // as zeros.
  EXPECT_EQ(out[336 + 3], 0);
  EXPECT_EQ(out[336 + 4], 0);
}

TEST(Mp3FileInfo, SetRecordTextCutsToTheField) {
  mpeg::Mp3FileInfo r;
  mpeg::SetRecordText(r.year, "2024-01-05 and more");
  // The year field holds 10 bytes, so 9 characters remain before the terminator.
  EXPECT_EQ(mpeg::RecordText(r.year), "2024-01-0");
}

}  // namespace
