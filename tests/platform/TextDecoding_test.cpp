/*
 * Checks that DecodeByteText passes valid UTF-8 through, decodes GBK bytes, and replaces bytes it
 * cannot decode with the replacement character while carrying on. IsValidUtf8 must reject
 * truncated, overlong, surrogate and out-of-range sequences.
 */
#include "platform/TextDecoding.h"

#include <gtest/gtest.h>

using repetora::platform::DecodeByteText;
using repetora::platform::IsValidUtf8;

TEST(TextDecoding, ValidUtf8PassesThrough) {
  EXPECT_EQ(DecodeByteText("abc"), "abc");
  EXPECT_EQ(DecodeByteText("泽乐"), "泽乐");
  EXPECT_EQ(DecodeByteText(""), "");
}

TEST(TextDecoding, GbkBytesAreDecoded) {
  // "中文" in GBK/GB18030.
  EXPECT_EQ(DecodeByteText("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_EQ(DecodeByteText("Track \xD2\xBB\xB6\xFE"), "Track 一二");
}

TEST(TextDecoding, BrokenBytesBecomeReplacementAndDoNotStop) {
  // The literal is split so that b is not read as part of the \xFF escape.
  std::string out = DecodeByteText(std::string("a\xFF" "b", 3));
  EXPECT_EQ(out, "a\xEF\xBF\xBD" "b");
  // A lead byte cut off at the end.
  EXPECT_EQ(DecodeByteText("x\xD6"), "x\xEF\xBF\xBD");
}

TEST(TextDecoding, Utf8Validation) {
  struct Case { std::string bytes; bool valid; } cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xC3", false},              // cut
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF0\x9F\x98\x80", true},
  };
  // Prints the failing bytes with the message.
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}
