/*
 * Tests the INI-style profile functions on files in a per-test temporary folder: reading integers
 * and strings by section and key, and writing values while keeping the rest of the file. Reads
 * match section and key names regardless of ASCII case and surrounding spaces, and look only in
 * the first matching section. Writes replace a value in place, add new keys at the end of their
 * section and new sections at the end of the file, and keep the file's line endings, byte order
 * mark, permissions and symlink. A failed write leaves the old file and no extra files behind.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace repetora::platform;

namespace {

const char* const kSection = "泽乐VE3doraz";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so parallel test processes and
    // separate tests do not share a file.
    dir = fs::temp_directory_path() /
          ("repetora-profile-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "zelocfg.ini").string();
  }
  void TearDown() override {
    // Owner rights are restored first, in case a test stopped before undoing its read-only folder,
    // because remove_all needs them to delete.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // Binary mode writes the text byte for byte, so \r\n and a byte order mark reach the file
  // unchanged.
  void put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string content() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    // Listing the folder checks that a write left no files beside the profile.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
  }

  fs::path dir;
  std::string path;
};

const char* const kSample =
    "stray=1\n"
    "; a comment=9\n"
    "[泽乐VE3doraz]\n"
    "软件界面颜色=538680\n"
    "digits=12abc\n"
    "letters=abc\n"
    "  spaced   =   7  \n"
    "empty=\n"
    "negative=-25\n"
    "plus=+9\n"
    "sign=-\n"
    "huge=99999999999\n"
    "hugeNegative=-99999999999\n"
    "MixedCase=3\n"
    "twice=1\n"
    "twice=2\n"
    "# hash=4\n"
    "noequals\n"
    "\n"
    "[ Other ]\n"
    "onlyOther=5\n"
    "[泽乐VE3doraz]\n"
    "inSecondCopy=6\n";

struct IntCase {
  const char* section;
  const char* key;
  int expected;
};

TEST_F(ProfileTest, ReadIntTable) {
  put(kSample);
  // Numbers come from leading digits with an optional sign ("12abc" gives 12, while "-" and "abc"
  // give 0) and clamp to INT_MIN or INT_MAX on overflow. A key that is absent, commented out,
  // without "=", before the first section or only in a later copy of the section gives -1.
  const IntCase cases[] = {
      {kSection, "软件界面颜色", 538680},
      {kSection, "digits", 12},
      {kSection, "letters", 0},
      {kSection, "spaced", 7},
      {kSection, "empty", 0},
      {kSection, "negative", -25},
      {kSection, "plus", 9},
      {kSection, "sign", 0},
      {kSection, "huge", INT_MAX},
      {kSection, "hugeNegative", INT_MIN},
      {kSection, "mixedcase", 3},
      {kSection, "twice", 1},
      {kSection, "missing", -1},
      {kSection, "; a comment", -1},
      {kSection, "# hash", -1},
      {kSection, "noequals", -1},
      {kSection, "stray", -1},
      {kSection, "onlyOther", -1},
      {kSection, "inSecondCopy", -1},
      {"other", "onlyOther", 5},
      {" OTHER ", " onlyother ", 5},
      {"泽乐ve3DORAZ", "digits", 12},
      {"nowhere", "digits", -1},
  };
  // " OTHER " finds "[ Other ]" and "mixedcase" finds "MixedCase". For "twice", the first line
  // wins.
  for (const IntCase& c : cases)
    EXPECT_EQ(readProfileInt(c.section, c.key, path), c.expected)
        << "[" << c.section << "] " << c.key;
}

TEST_F(ProfileTest, MissingFileReadsAsMissing) {
  EXPECT_EQ(readProfileInt(kSection, "软件界面颜色", path), -1);
  EXPECT_EQ(readProfileString(kSection, "图片ID", path), "");
  // Reading a missing file does not create it.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProfileTest, ReadStringTrimsAndKeepsInnerText) {
  put("[s]\nname =  two words ; not a comment \r\nempty=\n");
  // A ";" inside a value is kept; only the surrounding spaces and the \r are trimmed.
  EXPECT_EQ(readProfileString("s", "name", path), "two words ; not a comment");
  EXPECT_EQ(readProfileString("s", "empty", path), "");
  EXPECT_EQ(readProfileString("s", "none", path), "");
}

TEST_F(ProfileTest, ReadStringIsCutAt255BytesOnACharacterBoundary) {
  std::string ascii(300, 'x');
  std::string chinese = "ab";
  // "ab" plus 84 three-byte characters fill 254 bytes. The 85th character would run to byte 257,
  // so it is dropped whole.
  for (int i = 0; i < 100; ++i) chinese += "中";
  put("[s]\nascii=" + ascii + "\nchinese=" + chinese + "\n");
  // Plain ASCII is cut at exactly 255 bytes.
  EXPECT_EQ(readProfileString("s", "ascii", path), std::string(255, 'x'));
  // Byte 255 falls inside a character: the cut moves back to its start.
  EXPECT_EQ(readProfileString("s", "chinese", path), chinese.substr(0, 254));
}

TEST_F(ProfileTest, CrLfFileReadsWithoutCarriageReturns) {
  put("[s]\r\na=5\r\nb=text\r\n");
  EXPECT_EQ(readProfileInt("s", "a", path), 5);
  EXPECT_EQ(readProfileString("s", "b", path), "text");
}

TEST_F(ProfileTest, ByteOrderMarkBeforeTheFirstSection) {
  // The UTF-8 byte order mark before the first section does not hide "[s]".
  put("\xEF\xBB\xBF[s]\na=5\n");
  EXPECT_EQ(readProfileInt("s", "a", path), 5);
  ASSERT_TRUE(writeProfileInt("t", "b", path, 6));
  // The mark is kept, and the new section is appended after one blank line.
  EXPECT_EQ(content(), "\xEF\xBB\xBF[s]\na=5\n\n[t]\nb=6\n");
}

TEST_F(ProfileTest, WriteCreatesFileAndSection) {
  ASSERT_TRUE(writeProfileInt(kSection, "软件界面颜色", path, 538680));
  // A missing file is created with just the section line and the key.
  EXPECT_EQ(content(), "[泽乐VE3doraz]\n软件界面颜色=538680\n");
  ASSERT_TRUE(writeProfileInt("another", "k", path, -3));
  // Each section added after the first is preceded by a blank line.
  EXPECT_EQ(content(), "[泽乐VE3doraz]\n软件界面颜色=538680\n\n[another]\nk=-3\n");
}

TEST_F(ProfileTest, RewriteReplacesValueInPlaceAndKeepsEverythingElse) {
  const std::string before =
      "; settings\n"
      "[a]\n"
      "x = 1\n"
      "Key = old value  \n"
      "z=3\n"
      "\n"
      "[泽乐VE3doraz]\n"
      "key=untouched\n";
  put(before);
  // "A" finds "[a]" and "key" finds "Key". Only the value text changes: the spaces around it and
  // the two trailing spaces stay, and the same key in the other section is left alone.
  ASSERT_TRUE(writeProfileString("A", "key", path, "new"));
  EXPECT_EQ(content(),
            "; settings\n"
            "[a]\n"
            "x = 1\n"
            "Key = new  \n"
            "z=3\n"
            "\n"
            "[泽乐VE3doraz]\n"
            "key=untouched\n");
}

TEST_F(ProfileTest, NewKeyGoesAtTheEndOfItsSection) {
  put("[a]\nx=1\n; last word of a\n\n[b]\ny=2\n");
  ASSERT_TRUE(writeProfileInt("a", "new", path, 7));
  // The new key goes after the last non-blank line of its section, here the comment, and before
  // the blank line that separates the sections.
  EXPECT_EQ(content(), "[a]\nx=1\n; last word of a\nnew=7\n\n[b]\ny=2\n");
  ASSERT_TRUE(writeProfileInt("b", "other", path, 8));
  // In the last section, the key is appended at the end of the file.
  EXPECT_EQ(content(), "[a]\nx=1\n; last word of a\nnew=7\n\n[b]\ny=2\nother=8\n");
}

TEST_F(ProfileTest, LastLineWithoutBreakGetsOne) {
  put("[a]\nx=1");
  ASSERT_TRUE(writeProfileInt("a", "y", path, 2));
  EXPECT_EQ(content(), "[a]\nx=1\ny=2\n");
  put("[a]\nx=1");
  ASSERT_TRUE(writeProfileInt("b", "y", path, 2));
  // Before a new section, the missing break is added first, then the blank separator line.
  EXPECT_EQ(content(), "[a]\nx=1\n\n[b]\ny=2\n");
}

TEST_F(ProfileTest, CrLfFileGetsCrLfLines) {
  put("[a]\r\nx=1\r\n");
  ASSERT_TRUE(writeProfileInt("a", "y", path, 2));
  ASSERT_TRUE(writeProfileInt("b", "z", path, 3));
  // Lines written into a \r\n file use \r\n as well, including the blank separator.
  EXPECT_EQ(content(), "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\nz=3\r\n");
}

TEST_F(ProfileTest, ChineseSectionAndKeysRoundTrip) {
  const struct {
    const char* key;
    int value;
  } ints[] = {{"软件界面颜色", 538680}, {"界面显示", 1},   {"界面换肤", 2},
              {"软件界面边框", 0},      {"软件界面类型", 0}, {"主窗口透明度", 255}};
  for (const auto& e : ints) ASSERT_TRUE(writeProfileInt(kSection, e.key, path, e.value));
  ASSERT_TRUE(writeProfileString(kSection, "图片ID", path, "广告图片07"));
  // Rewriting an existing key changes its value in place, so the key order stays the same and 图片ID
  // remains last.
  ASSERT_TRUE(writeProfileInt(kSection, "主窗口透明度", path, 120));

  for (const auto& e : ints) {
    int expected = std::string(e.key) == "主窗口透明度" ? 120 : e.value;
    EXPECT_EQ(readProfileInt(kSection, e.key, path), expected) << e.key;
  }
  EXPECT_EQ(readProfileString(kSection, "图片ID", path), "广告图片07");
  EXPECT_EQ(readProfileInt(kSection, "最新软件版本", path), -1);
  EXPECT_EQ(content(),
            "[泽乐VE3doraz]\n软件界面颜色=538680\n界面显示=1\n界面换肤=2\n软件界面边框=0\n"
            "软件界面类型=0\n主窗口透明度=120\n图片ID=广告图片07\n");
}

TEST_F(ProfileTest, UnstorableNamesAndValuesAreRefusedAndChangeNothing) {
  put("[a]\nx=1\n");
  // A value with a line break would split into new lines and a new section, so it is refused.
  EXPECT_FALSE(writeProfileString("a", "x", path, "1\n[b]\ny=2"));
  EXPECT_FALSE(writeProfileString("a", "x\ny", path, "1"));
  // Keys containing "=" or line breaks, empty keys, keys starting with "[", section names
  // containing "]" and blank section names are all refused.
  EXPECT_FALSE(writeProfileString("a", "x=y", path, "1"));
  EXPECT_FALSE(writeProfileString("a", "", path, "1"));
  EXPECT_FALSE(writeProfileString("a", "[x", path, "1"));
  EXPECT_FALSE(writeProfileString("a]", "x", path, "1"));
  EXPECT_FALSE(writeProfileString(" ", "x", path, "1"));
  // None of the refused calls changed the file.
  EXPECT_EQ(content(), "[a]\nx=1\n");
}

TEST_F(ProfileTest, WriteIntoMissingFolderFails) {
  EXPECT_FALSE(writeProfileInt("a", "x", (dir / "no" / "such.ini").string(), 1));
}

TEST_F(ProfileTest, FailedWriteLeavesOldFileAndNoLeftovers) {
  // Root ignores the folder's write permission, so this failure cannot be provoked as root.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  put("[a]\nx=1\n");
  // The file itself stays writable; only the folder becomes read-only. The write still fails, so
  // it needs to create a file in the folder.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(writeProfileInt("a", "x", path, 2));
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(content(), "[a]\nx=1\n");
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"zelocfg.ini"});
}

// A file-size limit makes the write fail part-way, as a full disk would.
TEST_F(ProfileTest, WriteCutShortLeavesOldFileAndNoLeftovers) {
  const std::string before = "[a]\nx=1\n";
  put(before);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // 16 bytes is more than the 8-byte old file but less than a line holding 100 "v"s, so the new
  // content cannot be written in full.
  small.rlim_cur = 16;
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which would end the process. Ignoring it turns the
  // overflow into a failed write.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written = writeProfileString("a", "x", path, std::string(100, 'v'));
  // The limit and the handler are restored right after the call, before any check, so later tests
  // and gtest's own output are not limited.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(content(), before);
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"zelocfg.ini"});
}

TEST_F(ProfileTest, WriteOverADirectoryFailsAndLeavesNoLeftovers) {
  // The profile path is a non-empty directory, so no file can replace it.
  fs::create_directories(fs::path(path) / "inside");
  EXPECT_FALSE(writeProfileInt("a", "x", path, 1));
  // Only that directory remains, and no temporary file is left beside it.
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"zelocfg.ini"});
}

TEST_F(ProfileTest, WritesLeaveNoTemporaryFilesAndKeepPermissions) {
  put("[a]\nx=1\n");
  // The file is set to owner read and write only, and this mode must survive five rewrites.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(writeProfileInt("a", "x", path, i));
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"zelocfg.ini"});
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The last of the five writes, 4, is the value kept.
  EXPECT_EQ(readProfileInt("a", "x", path), 4);
}

TEST_F(ProfileTest, WritingThroughASymlinkKeepsTheLink) {
  fs::path real = dir / "real.ini";
  std::ofstream(real) << "[a]\nx=1\n";
  // path is a symlink to real.ini. Writing through it updates the target and leaves the link in
  // place instead of replacing it with a plain file.
  fs::create_symlink(real, path);
  ASSERT_TRUE(writeProfileInt("a", "x", path, 2));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(readProfileInt("a", "x", real.string()), 2);
}

}  // namespace
