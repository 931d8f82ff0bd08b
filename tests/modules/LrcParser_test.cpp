/*
 * Checks parseLrc and cutText against the results the tests expect. A table of LRC texts is turned
 * into lines holding a start second and a text, and each result is compared as a whole vector, so
 * order, count and content must all match. The separate tests pin down the 255-byte text cut,
 * which keeps whole multibyte characters, along with clamping of early times to zero, very large
 * times and offsets, and the kLrcMaxLines cap.
 */
#include "modules/LrcParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using repetora::modules::cutText;
using repetora::modules::LyricLine;
using repetora::modules::parseLrc;

namespace {

using Lines = std::vector<LyricLine>;

// One table row; name is only streamed into the failure message so that a failing row can be
// found.
struct Case {
  const char* name;
  std::string lrc;
  Lines expected;
};

TEST(LrcParser, Table) {
  // Worked offsets: +1500 ms turns 10.00 into 8.5 and then 8, and turns 1.00 into a negative time
  // that becomes 0. An offset of -2500 gives 10 + 2.5 = 12, even though it comes after the line.
  // With offsets 500 then 2000, only 2000 counts, so 10 - 2 = 8. Sorting uses the full time, so
  // 5.20 comes before 5.80 although both give second 5.
  const Case cases[] = {
      {"empty file", "", {}},
      {"plain tags", "[00:01.00]one\n[00:02.50]two\n", {{1, "one"}, {2, "two"}}},
      {"no fraction and long minutes", "[1:05]a\n[120:00]b\n", {{65, "a"}, {7200, "b"}}},
      {"fraction of one to three digits", "[00:01.9]a\n[00:01.99]b\n[00:01.999]c\n[00:02:50]d\n",
       {{1, "a"}, {1, "b"}, {1, "c"}, {2, "d"}}},
      {"several tags on one line", "[00:30.00][00:10.00] [00:20.00]chorus\n",
       {{10, "chorus"}, {20, "chorus"}, {30, "chorus"}}},
      {"sorted by time, equal times keep file order",
       "[00:09.00]late\n[00:03.00]x1\n[00:03.00]x2\n[00:01.00]early\n",
       {{1, "early"}, {3, "x1"}, {3, "x2"}, {9, "late"}}},
      {"order within a second follows the fraction", "[00:05.80]b\n[00:05.20]a\n",
       {{5, "a"}, {5, "b"}}},
      {"metadata ignored",
       "[ti:Title]\n[ar:Artist]\n[al:Album]\n[by:me]\n[length:03:00]\n[00:01.00]line\n",
       {{1, "line"}}},
      {"positive offset shows lines earlier", "[offset:+1500]\n[00:10.00]a\n[00:01.00]b\n",
       {{0, "b"}, {8, "a"}}},
      {"negative offset shows lines later", "[00:10.00]a\n[offset:-2500]\n", {{12, "a"}}},
      {"offset without sign, last one wins", "[offset:500]\n[offset: 2000 ]\n[00:10.00]a\n",
       {{8, "a"}}},
      {"bad offset ignored", "[offset:abc]\n[offset:+]\n[00:10.00]a\n", {{10, "a"}}},
      {"bad tags ignored",
       "[0a:12]x\n[00:60.00]x\n[00:1x]x\n[00:01.1234]x\n[:01]x\n[00:]x\n[ 00:01]x\n[00:01\n"
       "text without tag\n[123456:00]x\n[00:02]ok\n",
       {{2, "ok"}}},
      {"bracket after the times is text", "[00:01.00][Chorus] la la\n[00:02][ar:x]\n",
       {{1, "[Chorus] la la"}, {2, "[ar:x]"}}},
      {"empty text kept", "[00:01.00]\n[00:02.00]   \n", {{1, ""}, {2, ""}}},
      {"blanks around text dropped, inside kept", "  [00:01.00]  two  words \t\n",
       {{1, "two  words"}}},
      {"CRLF and lone CR", "[00:01.00]a\r\n[00:02.00]b\r[00:03.00]c", {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[00:01.00]a\n", {{1, "a"}}},
      {"GBK bytes kept as stored", "[00:01.00]\xC4\xE3\xBA\xC3\n", {{1, "\xC4\xE3\xBA\xC3"}}},
      {"text ends at NUL", std::string("[00:01.00]ab\0cd\n", 16), {{1, "ab"}}},
  };
  // EXPECT rather than ASSERT, so every row runs and reports even after one fails.
  for (const Case& c : cases) EXPECT_EQ(parseLrc(c.lrc), c.expected) << c.name;
}

// The limit is 255 bytes of text. When a character would cross it, the cut moves back to the last
// whole character.
TEST(LrcParser, LongLinesAreCutAt255Bytes) {
  std::string ascii(300, 'a');
  Lines lines = parseLrc("[00:01.00]" + ascii + "\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, std::string(255, 'a'));

  // 127 GBK characters are 254 bytes; the 128th would cross 255.
  std::string gbk;
  for (int i = 0; i < 150; ++i) gbk += "\xC4\xE3";
  lines = parseLrc("[00:01.00]" + gbk + "\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, gbk.substr(0, 254));

  // "x" then 3-byte UTF-8 characters: 1 + 84 * 3 = 253 bytes fit, 256 would not.
  std::string utf8 = "x";
  for (int i = 0; i < 100; ++i) utf8 += "词";
  lines = parseLrc("[00:01.00]" + utf8 + "\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, utf8.substr(0, 253));
}

// cutText(text, limit) keeps as many whole characters as fit in limit bytes. For example, "ab"
// plus one four-byte sequence gives "ab" at limit 5 and the whole string at limit 6.
TEST(LrcParser, CutKeepsWholeCharacters) {
  // GB18030 four-byte sequences count as one character.
  std::string four = "ab\x81\x30\x81\x30";
  EXPECT_EQ(cutText(four, 5), "ab");
  EXPECT_EQ(cutText(four, 6), four);
  EXPECT_EQ(cutText("abc", 2), "ab");
  EXPECT_EQ(cutText("\xC4\xE3\xC4\xE3", 3), "\xC4\xE3");
  // A limit of 4 holds only the first three-byte sequence; the second one would need bytes 4 to 6.
  EXPECT_EQ(cutText("\xE8\xAF\x8D\xE8\xAF\x8D", 4), "\xE8\xAF\x8D");
}

// +90000 ms is 90 s: 30 - 90 is clamped to 0, and 100 - 90 gives 10.
TEST(LrcParser, TimesBeforeTheStartBecomeZero) {
  Lines lines = parseLrc("[offset:+90000]\n[00:30.00]a\n[01:40.00]b\n");
  EXPECT_EQ(lines, (Lines{{0, "a"}, {10, "b"}}));
}

// Five minute digits are accepted here, while the six-digit tag in the table is rejected. The
// offset line comes after the timed line but still applies.
TEST(LrcParser, HugeTimesDoNotOverflow) {
  Lines lines = parseLrc("[99999:59.999]end\n[offset:-999999999]\n");
  ASSERT_EQ(lines.size(), 1u);
  // 5999999.999 s + 999999.999 s
  EXPECT_EQ(lines[0].startSecond, 6999999);
}

// Both many source lines and one line carrying many tags are capped at kLrcMaxLines, so the cap
// counts produced entries, not lines of input.
TEST(LrcParser, LineCountIsBounded) {
  std::string many;
  for (std::size_t i = 0; i < repetora::modules::kLrcMaxLines + 50; ++i) many += "[0:01]x\n";
  EXPECT_EQ(parseLrc(many).size(), repetora::modules::kLrcMaxLines);
  std::string tags;
  for (std::size_t i = 0; i < repetora::modules::kLrcMaxLines + 50; ++i) tags += "[0:01]";
  EXPECT_EQ(parseLrc(tags + "x").size(), repetora::modules::kLrcMaxLines);
}

}  // namespace
