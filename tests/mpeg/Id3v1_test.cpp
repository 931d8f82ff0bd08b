/*
 * Tests ReadId3v1, which reads the 128-byte ID3v1 tag at the very end of a file. Each file is
 * built from synthetic audio frames followed by a tag laid out byte by byte, then written under a
 * chosen name. The tests cover which file names are read at all, how NUL padding and inner NUL
 * bytes become spaces, how the comment and track share their 30 bytes, and the fixed empty result
 * returned when no tag is read.
 */
#include "mpeg/Id3v1.h"

#include <gtest/gtest.h>

#include <string>

#include "SyntheticMp3.h"
#include "TestPaths.h"

namespace {

namespace mpeg = repetora::mpeg;
using repetora::test::Bytes;
using repetora::test::TempDir;

// A 128-byte tag laid out byte by byte: "TAG", title 30, artist 30, album 30,
// year 4, 30 bytes of comment (or 28 + NUL + track), genre.
Bytes tag(const std::string& title, const std::string& artist, const std::string& album,
          const std::string& year, const std::string& comment30, int genre) {
  // Zero-filled, so any field shorter than its width ends in NUL padding; each substr cuts the
  // input to its field width so one field cannot spill into the next.
  Bytes t(128, 0);
  repetora::test::putText(t, 0, "TAG");
  repetora::test::putText(t, 3, title.substr(0, 30));
  repetora::test::putText(t, 33, artist.substr(0, 30));
  repetora::test::putText(t, 63, album.substr(0, 30));
  repetora::test::putText(t, 93, year.substr(0, 4));
  repetora::test::putText(t, 97, comment30.substr(0, 30));
  t[127] = static_cast<std::uint8_t>(genre);
  return t;
}

// Builds the 30-byte comment in the track layout: text padded or cut to 28 bytes, a zero byte,
// then the track as the last byte; withTrack("C", 3) gives 'C', 27 NULs, NUL, 3.
std::string withTrack(const std::string& comment28, int track) {
  std::string c = comment28;
  c.resize(28, '\0');
  c += '\0';
  c += static_cast<char>(track);
  return c;
}

// The result whenever no tag is read: noTag is 1, every text is empty, track is 0, and genre is 12
// rather than 0.
void expectEmpty(const mpeg::Id3v1Info& info) {
  EXPECT_EQ(info.noTag, 1);
  EXPECT_EQ(info.title, "");
  EXPECT_EQ(info.artist, "");
  EXPECT_EQ(info.album, "");
  EXPECT_EQ(info.year, "");
  EXPECT_EQ(info.comment, "");
  EXPECT_EQ(info.track, 0);
  EXPECT_EQ(info.genre, 12);
}

TEST(Id3v1, ReadsOnlyNamesEndingInMp3InAnyCase) {
  TempDir dir;
  const Bytes file =
      repetora::test::concat(repetora::test::frames48k(5), tag("T", "A", "B", "2000", withTrack("C", 3), 17));
  for (const char* name : {"a.mp3", "a.MP3", "a.Mp3", "a.mP3", "x.y.mp3"}) {
    const mpeg::Id3v1Info info = mpeg::ReadId3v1(dir.write(name, file));
    EXPECT_EQ(info.noTag, 0) << name;
    EXPECT_EQ(info.genre, 17) << name;
  }
  // Only the last extension counts and its case is ignored; "amp3" has no dot, and a bare "mp3"
  // path that names no file also gives the empty result.
  for (const char* name : {"a.mpeg", "a.mp3.bak", "a.mp2", "amp3", "a.mp4"}) {
    expectEmpty(mpeg::ReadId3v1(dir.write(name, file)));
  }
  expectEmpty(mpeg::ReadId3v1("mp3"));
}

// NULs become spaces but are never stripped, so each text keeps its full width: 8 title characters
// plus 22 spaces, a 2-character year plus 2 spaces, and an all-zero comment as 28 spaces.
TEST(Id3v1, NulPaddingReadsAsSpaces) {
  TempDir dir;
  const Bytes file = repetora::test::concat(
      repetora::test::frames48k(5), tag("Eight ch", std::string(30, 'A'), "Album", "99", withTrack("", 0), 0));
  const mpeg::Id3v1Info info = mpeg::ReadId3v1(dir.write("t.mp3", file));
  EXPECT_EQ(info.title, "Eight ch" + std::string(22, ' '));
  EXPECT_EQ(info.artist, std::string(30, 'A'));
  EXPECT_EQ(info.album, "Album" + std::string(25, ' '));
  EXPECT_EQ(info.year, "99  ");
  EXPECT_EQ(info.comment, std::string(28, ' '));
  EXPECT_EQ(info.track, 0);
  EXPECT_EQ(info.genre, 0);
}

TEST(Id3v1, InnerNulBecomesSpace) {
  TempDir dir;
  Bytes t = tag("", "", "", "", "", 1);
  const std::string title("Al\0bum", 6);
  repetora::test::putText(t, 3, title);
  const mpeg::Id3v1Info info = mpeg::ReadId3v1(dir.write("n.mp3", repetora::test::concat(repetora::test::frames48k(2), t)));
  // The NUL does not end the title; the bytes after it are still read.
  EXPECT_EQ(info.title, "Al bum" + std::string(24, ' '));
}

// The comment is always cut at 28 bytes and its last byte is read as the track even though byte 28
// here is '2', not zero, so the track is the character '3'.
TEST(Id3v1, FullCommentOfVersionOneZero) {
  TempDir dir;
  const Bytes file = repetora::test::concat(
      repetora::test::frames48k(5), tag("t", "a", "b", "2024", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 255));
  const mpeg::Id3v1Info info = mpeg::ReadId3v1(dir.write("c.mp3", file));
  EXPECT_EQ(info.comment, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01");
  EXPECT_EQ(info.track, '3');
  EXPECT_EQ(info.genre, 255);
  EXPECT_EQ(info.year, "2024");
}

TEST(Id3v1, TextBytesAreKeptAsStored) {
  TempDir dir;
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // two Chinese characters in GBK
  const Bytes file = repetora::test::concat(repetora::test::frames48k(5), tag(gbk, "", "", "", "", 12));
  const mpeg::Id3v1Info info = mpeg::ReadId3v1(dir.write("g.mp3", file));
  // No character conversion: the four stored bytes come back as they are, followed by 26 padding
  // spaces.
  EXPECT_EQ(info.title, gbk + std::string(26, ' '));
}

TEST(Id3v1, NoTagShortFileOrMissingFileGiveTheEmptyResult) {
  TempDir dir;
  expectEmpty(mpeg::ReadId3v1(dir.write("none.mp3", repetora::test::frames48k(5))));
  Bytes small = tag("T", "A", "B", "2000", "", 1);
  small.pop_back();  // 127 bytes starting with "TAG"
  // A file shorter than 128 bytes holds no tag even when it begins with TAG.
  expectEmpty(mpeg::ReadId3v1(dir.write("small.mp3", small)));
  expectEmpty(mpeg::ReadId3v1(dir.file("missing.mp3")));
  // A tag that is not in the last 128 bytes is not one.
  Bytes late = repetora::test::concat(tag("T", "A", "B", "2000", "", 1), Bytes(10, 0));
  // Here the last 128 bytes begin 10 bytes into the tag, so they do not start with TAG.
  expectEmpty(mpeg::ReadId3v1(dir.write("late.mp3", late)));
}

TEST(Id3v1, FixtureNamesDecideWhetherTheTagIsRead) {
  // The same fixture bytes are read under an upper-case .MP3 name and ignored under .mpeg.
  const auto upper = mpeg::ReadId3v1(repetora::test::fixture("analysis/id3v1-hand.MP3"));
  EXPECT_EQ(upper.noTag, 0);
  EXPECT_EQ(upper.title, "Eight ch" + std::string(22, ' '));
  EXPECT_EQ(upper.track, 7);
  expectEmpty(mpeg::ReadId3v1(repetora::test::fixture("analysis/id3v1-hand.mpeg")));
}

}  // namespace
