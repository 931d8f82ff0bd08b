/*
 * Checks Mp3SscMessage against a table of known status codes and its fallback text for unknown
 * codes, then checks one constant for each of the four SscIs class tests. Known codes give a fixed
 * string with the "(Mp3Ssc)" prefix and a class word; any other value prints its own value.
 */
#include <gtest/gtest.h>

#include "mpeg/Mp3Ssc.h"

using namespace repetora::mpeg;

TEST(Mp3SscTest, FixedMessages) {
  const std::pair<Mp3Ssc, const char*> cases[] = {
      {0x00000000, "(Mp3Ssc) success: no error"},
      {0xC0000001, "(Mp3Ssc) error: at least one parameter is wrong"},
      {0xC0000002, "(Mp3Ssc) error: not enough memory"},
      {0xC0000003, "(Mp3Ssc) error: invalid handle"},
      {0x80010001, "(Mp3Ssc) error: I/O - generic error"},
      {0x80010002, "(Mp3Ssc) error: I/O - open failed"},
      {0x80010003, "(Mp3Ssc) error: I/O - close failed"},
      {0x80010004, "(Mp3Ssc) error: I/O - read error"},
      {0x41010001, "(Mp3Ssc) info: Decoder - CRC error"},
      {0x41010002, "(Mp3Ssc) info: Decoder - not enough main data present"},
      {0xC1010001, "(Mp3Ssc) error: Decoder - generic error"},
      {0xC1010002, "(Mp3Ssc) error: Decoder - wrong MPEG layer"},
      {0xC1010003, "(Mp3Ssc) error: Decoder - buffer is too small"},
      {0x81010001, "(Mp3Ssc) warning: Decoder - sync searched"},
      {0x81010002, "(Mp3Ssc) warning: Decoder - sync lost"},
      {0x81010003, "(Mp3Ssc) warning: Decoder - sync need data"},
      {0x81010004, "(Mp3Ssc) warning: Decoder - sync eof"},
  };
  // Each text is a const char*, so this EXPECT_EQ compares by content only if Mp3SscMessage
  // returns a string type rather than a pointer.
  for (const auto& [code, text] : cases) EXPECT_EQ(Mp3SscMessage(code), text);
}

TEST(Mp3SscTest, UnknownCodesShowTheirValue) {
  // 0x81010005 sits next to the four sync warnings but is not one of them, so it takes the
  // fallback.
  EXPECT_EQ(Mp3SscMessage(0x81010005), "(Mp3Ssc) unknown SSC (0x81010005)");
  // The fallback pads to eight lowercase hex digits: 0x2A becomes 0x0000002a.
  EXPECT_EQ(Mp3SscMessage(0x0000002A), "(Mp3Ssc) unknown SSC (0x0000002a)");
  EXPECT_EQ(Mp3SscMessage(0xFFFFFFFF), "(Mp3Ssc) unknown SSC (0xffffffff)");
}

TEST(Mp3SscTest, ClassesFromTheTopBits) {
  EXPECT_TRUE(SscIsSuccess(SSC_OK));
  EXPECT_TRUE(SscIsInfo(SSC_I_MPGA_CRCERROR));
  EXPECT_TRUE(SscIsWarning(SSC_W_MPGA_SYNCLOST));
  EXPECT_TRUE(SscIsError(SSC_E_MPGA_BUFFERTOOSMALL));
}
