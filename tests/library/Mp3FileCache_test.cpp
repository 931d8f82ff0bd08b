/*
 * Exercises the MP3 file table and its cache file: adding files by path with duplicate and
 * capacity checks, removing entries, and saving to and loading from a binary file made of a 4-byte
 * count, least significant byte first, followed by fixed-size serialized records. Each test works
 * in its own temporary folder, created fresh in SetUp and deleted in TearDown. Audio comes from
 * the shared analysis fixtures. writeCache builds cache files by hand, so a test can make the
 * announced count disagree with the records that follow it.
 */
#include "library/Mp3FileCache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestPaths.h"
#include "library/Mp3FileRecord.h"
#include "mpeg/Mp3FileInfo.h"

namespace fs = std::filesystem;
using namespace repetora;
using library::AddResult;
using library::Mp3FileTable;

namespace {

std::string mp3(const std::string& name) { return test::fixture("analysis/" + name); }

class Mp3FileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and different tests out of each other's
    // folders; remove_all first clears anything left by an earlier run that aborted.
    dir = fs::temp_directory_path() /
          ("repetora-cache-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The cache lives alone in the test folder under the library's own file name, so counting the
    // folder's entries shows whether a save left any other file behind.
    cache = (dir / library::kMp3CacheFileName).string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A cache file with `announced` in its count and the given records.
  void writeCache(std::int32_t announced, const std::vector<mpeg::Mp3FileInfo>& records,
                  std::size_t extraBytes = 0) {
    std::ofstream out(cache, std::ios::binary);
    // Converting to unsigned keeps the bit pattern, so a negative count is written as its
    // two's-complement bytes: -7 becomes 0xFFFFFFF9, written F9 FF FF FF.
    const auto c = static_cast<std::uint32_t>(announced);
    for (int b = 0; b < 4; ++b) out.put(static_cast<char>(c >> (8 * b)));
    std::uint8_t bytes[mpeg::kMp3FileInfoBytes];
    for (const auto& r : records) {
      mpeg::SerializeMp3FileInfo(r, bytes);
      out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    // Filler after the last whole record stands for a partial record at the end of the file.
    for (std::size_t i = 0; i < extraBytes; ++i) out.put('\x55');
  }

  // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
  // returns a value.
  static mpeg::Mp3FileInfo record(const std::string& path) {
    mpeg::Mp3FileInfo r;
    EXPECT_EQ(library::BuildMp3FileInfo(path, r), 0) << path;
    return r;
  }

  fs::path dir;
  std::string cache;
};

TEST_F(Mp3FileCacheTest, AddRefusesAnExactDuplicateButNotAnotherSpelling) {
  Mp3FileTable table;
  int index = -1;
  // The first add to an empty table lands at index 0. Adding the identical path string again gives
  // kDuplicate and points index at the existing entry.
  EXPECT_EQ(library::AddMp3File(table, mp3("cbr128-44k-joint.mp3"), &index), AddResult::kAdded);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(library::AddMp3File(table, mp3("cbr128-44k-joint.mp3"), &index),
            AddResult::kDuplicate);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(table.count(), 1);

  // The same file by another path: a second entry.
  const fs::path link = dir / "CBR128.MP3";
  // The duplicate check compares the path text, so a symlink to the same file is added as a second
  // entry at index 1.
  fs::create_symlink(mp3("cbr128-44k-joint.mp3"), link);
  EXPECT_EQ(library::AddMp3File(table, link.string(), &index), AddResult::kAdded);
  EXPECT_EQ(index, 1);

  // Not MPEG audio, or gone: silently not added.
  std::ofstream(dir / "text.mp3") << "no frames in here at all";
  // Neither file is added: one holds no MPEG frames and the other does not exist. The count stays
  // at 2.
  EXPECT_EQ(library::AddMp3File(table, (dir / "text.mp3").string()), AddResult::kNotAdded);
  EXPECT_EQ(library::AddMp3File(table, (dir / "gone.mp3").string()), AddResult::kNotAdded);
  EXPECT_EQ(table.count(), 2);
}

TEST_F(Mp3FileCacheTest, AddStopsAt999Entries) {
  Mp3FileTable table;
  const auto r = record(mp3("cbr128-44k-joint.mp3"));
  // table.add skips AddMp3File's checks and fills 998 copies of one record quickly.
  for (int i = 0; i < 998; ++i) table.add(r);
  EXPECT_EQ(library::AddMp3File(table, mp3("vbr-xing-44k.mp3")), AddResult::kAdded);
  EXPECT_EQ(table.count(), 999);
  // At 999 entries a further valid file is refused. Load, by contrast, accepts up to 1000 rows, as
  // the capacity test below shows.
  EXPECT_EQ(library::AddMp3File(table, mp3("cbr64-32k-mono.mp3")), AddResult::kNotAdded);
  EXPECT_EQ(table.count(), 999);
}

TEST_F(Mp3FileCacheTest, RemoveMovesLaterEntriesDown) {
  Mp3FileTable table;
  for (const char* name : {"cbr128-44k-joint.mp3", "vbr-xing-44k.mp3", "cbr64-32k-mono.mp3"})
    ASSERT_EQ(library::AddMp3File(table, mp3(name)), AddResult::kAdded);
  // Removing index 0 shifts the later rows down by one, and FindEntryByPath sees their new
  // positions. Index 2, now past the end, and -1 are refused.
  EXPECT_TRUE(library::RemoveMp3Entry(table, 0));
  ASSERT_EQ(table.count(), 2);
  EXPECT_EQ(mpeg::RecordText(table.at(0).path), mp3("vbr-xing-44k.mp3"));
  EXPECT_EQ(mpeg::RecordText(table.at(1).path), mp3("cbr64-32k-mono.mp3"));
  EXPECT_EQ(library::FindEntryByPath(table, mp3("cbr64-32k-mono.mp3")), 1);
  EXPECT_EQ(library::FindEntryByPath(table, mp3("cbr128-44k-joint.mp3")), -1);
  EXPECT_FALSE(library::RemoveMp3Entry(table, 2));
  EXPECT_FALSE(library::RemoveMp3Entry(table, -1));
}

TEST_F(Mp3FileCacheTest, SaveAndReloadGiveTheSameRowsMinusVanishedFiles) {
  const fs::path copy = dir / "copy.mp3";
  fs::copy_file(mp3("vbr-xing-44k.mp3"), copy);
  Mp3FileTable table;
  for (const std::string& p : {mp3("cbr128-44k-joint.mp3"), copy.string(), mp3("layer2-48k-192.mp3")})
    ASSERT_EQ(library::AddMp3File(table, p), AddResult::kAdded) << p;
  ASSERT_TRUE(library::SaveMp3FileCache(cache, table));
  // The file is the 4-byte count plus exactly three records, with nothing before, between or after
  // them.
  EXPECT_EQ(fs::file_size(cache), 4u + 3u * mpeg::kMp3FileInfoBytes);

  Mp3FileTable loaded;
  auto facts = library::LoadMp3FileCache(cache, loaded);
  ASSERT_EQ(loaded.count(), 3);
  ASSERT_EQ(facts.size(), 3u);
  // Comparing the serialized bytes instead of single fields makes every field take part in the
  // round trip.
  for (int i = 0; i < 3; ++i) {
    std::uint8_t a[mpeg::kMp3FileInfoBytes], b[mpeg::kMp3FileInfoBytes];
    mpeg::SerializeMp3FileInfo(table.at(i), a);
    mpeg::SerializeMp3FileInfo(loaded.at(i), b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << i;
  }
  // The facts list has one entry per loaded row, in row order. Here row 1 is the Xing VBR copy and
  // row 2 is the Layer II file.
  EXPECT_EQ(facts[1].vbrKind, 2);
  EXPECT_EQ(facts[2].layerIndex, 1);

  // With the copy gone, the reload drops its row, so the Layer II file moves up to index 1.
  fs::remove(copy);
  facts = library::LoadMp3FileCache(cache, loaded);
  ASSERT_EQ(loaded.count(), 2);
  EXPECT_EQ(mpeg::RecordText(loaded.at(1).path), mp3("layer2-48k-192.mp3"));
  // Only this file beside the cache: no temporary left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

TEST_F(Mp3FileCacheTest, LoadStopsAtCapacityAndAtTheEndOfAShortFile) {
  const auto r = record(mp3("cbr128-44k-joint.mp3"));
  Mp3FileTable table;
  // 1005 records are announced and present, and load keeps only the first 1000.
  writeCache(1005, std::vector<mpeg::Mp3FileInfo>(1005, r));
  EXPECT_EQ(library::LoadMp3FileCache(cache, table).size(), 1000u);
  EXPECT_EQ(table.count(), 1000);

  // Count says 50, the file holds 3 records and half of a fourth.
  writeCache(50, std::vector<mpeg::Mp3FileInfo>(3, r), 200);
  // The file length wins over the count: only the 3 whole records are read, and the 200 trailing
  // bytes are ignored.
  EXPECT_EQ(library::LoadMp3FileCache(cache, table).size(), 3u);
  EXPECT_EQ(table.count(), 3);

  // A negative count, a truncated count, a missing file: empty.
  writeCache(-7, {r});
  // The table held 3 rows before this call and ends empty, so load clears the table before it
  // reads anything.
  library::LoadMp3FileCache(cache, table);
  EXPECT_EQ(table.count(), 0);
  // Two bytes are too short for the 4-byte count.
  std::ofstream(cache, std::ios::binary) << "\x02\x00";
  table.add(r);
  library::LoadMp3FileCache(cache, table);
  EXPECT_EQ(table.count(), 0);
  fs::remove(cache);
  table.add(r);
  library::LoadMp3FileCache(cache, table);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(Mp3FileCacheTest, LoadedTextsAreTerminatedInsideTheirFields) {
  auto r = record(mp3("cbr128-44k-joint.mp3"));
  writeCache(1, {r});
  // Fill title, artist, album, comment and year without terminators.
  {
    std::fstream f(cache, std::ios::binary | std::ios::in | std::ios::out);
    // The offset 4 skips the count; bytes 336 up to 472 of the record are then overwritten with
    // 'A' and hold no zero byte.
    f.seekp(4 + 336);
    for (int i = 0; i < 472 - 336; ++i) f.put('A');
  }
  Mp3FileTable table;
  library::LoadMp3FileCache(cache, table);
  ASSERT_EQ(table.count(), 1);
  // Load puts a zero into the last byte of each text field: the title reads as 31 characters with
  // index 31 zero, and year index 9 is zero.
  EXPECT_EQ(table.at(0).title[31], '\0');
  EXPECT_EQ(mpeg::RecordText(table.at(0).title).size(), 31u);
  EXPECT_EQ(table.at(0).year[9], '\0');
}

TEST_F(Mp3FileCacheTest, AFailedSaveLeavesTheEarlierListWhole) {
  Mp3FileTable table;
  ASSERT_EQ(library::AddMp3File(table, mp3("cbr128-44k-joint.mp3")), AddResult::kAdded);
  ASSERT_TRUE(library::SaveMp3FileCache(cache, table));
  const auto before = fs::file_size(cache);
  ASSERT_EQ(library::AddMp3File(table, mp3("vbr-xing-44k.mp3")), AddResult::kAdded);
  ASSERT_EQ(library::AddMp3File(table, mp3("cbr64-32k-mono.mp3")), AddResult::kAdded);

  // A full disk: writes beyond 1000 bytes fail (also for root).
  rlimit saved{};
  // RLIMIT_FSIZE caps the size of files this process writes. A write past the cap fails and raises
  // SIGXFSZ, which is ignored here so the test keeps running.
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved3 = library::SaveMp3FileCache(cache, table);
  // The limit and the handler are restored right after the save, before any assertion, so no later
  // failure can leave them in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved3);
  // The earlier file keeps its size and its single row, and the folder still holds only the cache:
  // the failed save left no partial file behind.
  EXPECT_EQ(fs::file_size(cache), before);
  Mp3FileTable loaded;
  library::LoadMp3FileCache(cache, loaded);
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

}  // namespace
