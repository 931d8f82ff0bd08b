/*
 * Tests a binary lyric exchange format, which the layout test shows to be a little-endian 32-bit
 * count followed by fixed kLyricRecordBytes records. Each record is a 32-bit start second followed
 * by NUL-terminated text. Here, 4 + kLyricRecordBytes is 264. The encoder cuts text to 255 bytes
 * and always terminates it. The decoder is checked on short, truncated, over-claiming and garbage
 * input, and on the kLyricMaxLines cap. The file functions are tested in a per-process temporary
 * folder.
 */
#include "modules/LyricExchangeFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace repetora::modules;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<LyricLine>;

// Least significant byte first at offset at. There is no bounds check, so the caller sizes b.
void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file of `records` zeroed records (plus `extra` bytes) that claims `count` lines.
Bytes fileBytes(std::uint32_t count, std::size_t records, std::size_t extra = 0) {
  // Each record gets its index as start second and one letter as text. The remaining zero bytes
  // terminate that text.
  Bytes b(4 + records * kLyricRecordBytes + extra, 0);
  putLe32(b, 0, count);
  for (std::size_t i = 0; i < records; ++i) {
    putLe32(b, 4 + i * kLyricRecordBytes, static_cast<std::uint32_t>(i));
    b[4 + i * kLyricRecordBytes + 4] = static_cast<std::uint8_t>('a' + i % 26);
  }
  return b;
}

// 0x01020304 is stored as 04 03 02 01. Bytes 11 to 263 are the zero fill of the first record's
// text field.
TEST(LyricExchangeFile, LayoutIsFieldByFieldLittleEndian) {
  Bytes b = encodeLyricExchange({{1, "ab"}, {0x01020304, "x"}});
  ASSERT_EQ(b.size(), 4 + 2 * kLyricRecordBytes);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 11), (Bytes{1, 0, 0, 0, 'a', 'b', 0}));
  for (std::size_t i = 11; i < 264; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(Bytes(b.begin() + 264, b.begin() + 270), (Bytes{4, 3, 2, 1, 'x', 0}));
}

// 300 'z' are cut to 255 with a NUL at byte 255 of the text field. The embedded NUL in "a\0b" ends
// the second text, so it decodes as "a".
TEST(LyricExchangeFile, LongTextIsCutAndTerminated) {
  Bytes b = encodeLyricExchange({{0, std::string(300, 'z')}, {1, std::string("a\0b", 3)}});
  EXPECT_EQ(b[4 + 4 + 254], 'z');
  EXPECT_EQ(b[4 + 4 + 255], 0);
  EXPECT_EQ(b[4 + kLyricRecordBytes + 5], 0);
  Lines back = decodeLyricExchange(b);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].text, std::string(255, 'z'));
  EXPECT_EQ(back[1].text, "a");
}

// Covers empty text, GBK bytes, UTF-8 and exactly 255 bytes, the longest text that comes back
// unchanged.
TEST(LyricExchangeFile, RoundTrip) {
  const Lines lines = {{0, ""}, {3, "\xC4\xE3\xBA\xC3"}, {65, "第一课"}, {7200, std::string(255, 'q')}};
  EXPECT_EQ(decodeLyricExchange(encodeLyricExchange(lines)), lines);
}

// lines is only the expected count of decoded lines, not their content.
struct DecodeCase {
  const char* name;
  Bytes bytes;
  std::size_t lines;
};

// Worked counts: a claim of 3 with two whole records and a cut one gives 2. A claim of 0xFFFFFFFF
// over 4 records gives 4. A claim of 2 over 5 records gives 2. A claim of 1000 over 600 records
// gives 512.
TEST(LyricExchangeFile, ShortAndOddFiles) {
  const DecodeCase cases[] = {
      {"empty", {}, 0},
      {"cut count", {2, 0, 0}, 0},
      {"count 0", fileBytes(0, 3), 0},
      {"count 1", fileBytes(1, 3), 0},
      {"count 2, one record", fileBytes(2, 1, kLyricRecordBytes - 1), 0},
      {"count 3, two whole records and a cut one", fileBytes(3, 2, 100), 2},
      {"count above what is there", fileBytes(0xFFFFFFFF, 4), 4},
      {"fewer records than there are", fileBytes(2, 5), 2},
      {"more than 512", fileBytes(1000, 600), 512},
  };
  for (const DecodeCase& c : cases)
    EXPECT_EQ(decodeLyricExchange(c.bytes).size(), c.lines) << c.name;
}

// Every byte is 0xFF, except the count and the second start. The first start reads as -1 and is
// clamped to 0. Its text field has no NUL, so it decodes as 255 bytes. The second start,
// 0x7FFFFFFF, is clamped to kLyricMaxStartSecond.
TEST(LyricExchangeFile, GarbageRecordsStayInBounds) {
  Bytes b(4 + 2 * kLyricRecordBytes, 0xFF);
  putLe32(b, 0, 2);
  putLe32(b, 4 + kLyricRecordBytes, 0x7FFFFFFF);
  Lines lines = decodeLyricExchange(b);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].startSecond, 0);  // 0xFFFFFFFF is -1
  EXPECT_EQ(lines[1].startSecond, kLyricMaxStartSecond);
  EXPECT_EQ(lines[0].text, std::string(255, '\xFF'));
}

TEST(LyricExchangeFile, WriteAndReadFile) {
  // The process id in the name keeps concurrent test runs from sharing the folder.
  fs::path dir = fs::temp_directory_path() / ("repetora-lyricfile-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "tmp.dat").string();
  const Lines lines = {{0, "a"}, {10, "b"}, {20, "c"}};
  ASSERT_TRUE(writeLyricExchangeFile(path, lines));
  EXPECT_EQ(fs::file_size(path), 4 + 3 * kLyricRecordBytes);
  EXPECT_EQ(readLyricExchangeFile(path), lines);

  // An empty list still writes the 4-byte count.
  ASSERT_TRUE(writeLyricExchangeFile(path, {}));
  EXPECT_EQ(fs::file_size(path), 4u);
  EXPECT_TRUE(readLyricExchangeFile(path).empty());

  // A file far larger than 512 lines is read only as far as needed.
  Bytes big = fileBytes(2000, 2000);
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(big.data()),
                                              static_cast<std::streamsize>(big.size()));
  EXPECT_EQ(readLyricExchangeFile(path).size(), kLyricMaxLines);

  EXPECT_TRUE(readLyricExchangeFile((dir / "missing.dat").string()).empty());
  // The parent folder "no" does not exist, so the write must report failure.
  EXPECT_FALSE(writeLyricExchangeFile((dir / "no" / "tmp.dat").string(), lines));
  fs::remove_all(dir);
}

}  // namespace
