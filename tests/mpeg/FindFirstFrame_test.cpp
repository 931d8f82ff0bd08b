/*
 * Places 4-byte headers at chosen offsets in zeroed buffers and checks the offset FindFirstFrame
 * returns, or -1. The expected values fix its rules: a header needs two repeats at one distance of
 * up to 1200 bytes, the third header must lie inside the searched length, and 200 bytes must
 * follow the confirming header. The second byte must repeat exactly, and the bit-rate index and
 * byte 3 may not both change. Null, zero or negative lengths are refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

#include "SyntheticMp3.h"
#include "mpeg/Mp3FileAnalysis.h"

namespace {

using repetora::mpeg::FindFirstFrame;
using repetora::test::Bytes;

struct Placed {
  int at;
  std::uint8_t h[4];
};

// Headers may reach past the length searched; the buffer holds them all.
Bytes buffer(int length, const std::vector<Placed>& headers) {
  // The buffer grows past length when a header would be cut. This lets the search length fall
  // inside a header while the memory stays readable.
  Bytes b(static_cast<std::size_t>(length), 0);
  for (const auto& p : headers) {
    if (b.size() < static_cast<std::size_t>(p.at) + 4) b.resize(static_cast<std::size_t>(p.at) + 4, 0);
    std::memcpy(b.data() + p.at, p.h, 4);
  }
  return b;
}

constexpr std::uint8_t kH[4] = {0xFF, 0xFB, 0x90, 0x44};

struct Case {
  const char* what;
  int length;
  std::vector<Placed> headers;
  int expected;
};

// count copies of h at start, start + distance, and so on.
std::vector<Placed> every(int start, int distance, int count, const std::uint8_t h[4] = kH) {
  std::vector<Placed> out;
  for (int i = 0; i < count; ++i) out.push_back({start + i * distance, {h[0], h[1], h[2], h[3]}});
  return out;
}

std::vector<Placed> join(std::vector<Placed> a, const std::vector<Placed>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lets gtest print the case description instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class FindFirstFrameCases : public ::testing::TestWithParam<Case> {};

TEST_P(FindFirstFrameCases, FindsTheExpectedOffset) {
  const Case& c = GetParam();
  Bytes b = buffer(c.length, c.headers);
  // c.length is passed rather than b.size(), so bytes beyond it must not count.
  EXPECT_EQ(FindFirstFrame(b.data(), c.length), c.expected) << c.what;
}

// Worked example: headers at 0, 150 and 300 succeed in 350 bytes (150 + 200) and fail in 340.
INSTANTIATE_TEST_SUITE_P(
    HandBuilt, FindFirstFrameCases,
    ::testing::Values(
        Case{"200 bytes are too few even with headers", 200, every(0, 40, 5), -1},
        Case{"the same headers in 400 bytes", 400, every(0, 40, 5), 0},
        Case{"headers repeating 1200 bytes apart confirm", 2404, every(0, 1200, 3), 0},
        Case{"the third header must lie inside the buffer", 2403, every(0, 1200, 3), -1},
        Case{"headers 1201 bytes apart are too far", 4000, every(0, 1201, 3), -1},
        Case{"a confirming header needs 200 bytes after it", 340, every(0, 150, 3), -1},
        Case{"exactly 200 bytes after the confirming header", 350, every(0, 150, 3), 0},
        Case{"MPEG-1 Layer I without CRC has a second byte of 0xFF", 2000,
             every(0, 100, 10, std::array<std::uint8_t, 4>{0xFF, 0xFF, 0x90, 0x44}.data()), 0},
        Case{"a run of 0xFF padding is never a frame", 2000,
             every(0, 4, 500, std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}.data()), -1},
        Case{"0xFF 0xFF with the invalid bit-rate index 15 is passed over for the next byte", 2000,
             every(0, 100, 10, std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xF0, 0x44}.data()), 1},
        Case{"a lone stray pair before real frames", 3000,
             join({{10, {0xFF, 0xE3, 0x44, 0xC4}}}, every(300, 400, 6)), 300},
        Case{"a stray pair repeated once is not enough", 3000,
             join({{10, {0xFF, 0xE3, 0x44, 0xC4}}, {110, {0xFF, 0xE3, 0x44, 0xC4}}}, every(300, 400, 6)),
             300},
        Case{"a stray pair repeated twice at one distance is taken", 3000,
             join(every(10, 50, 3, std::array<std::uint8_t, 4>{0xFF, 0xE3, 0x44, 0xC4}.data()),
                  every(300, 400, 6)),
             10},
        Case{"only the bit-rate index changes (variable bit rate)", 2000,
             {{0, {0xFF, 0xFB, 0x90, 0x44}}, {400, {0xFF, 0xFB, 0xA0, 0x44}}, {800, {0xFF, 0xFB, 0xB0, 0x44}}},
             0},
        Case{"only byte 3 changes (mode extension)", 2000,
             {{0, {0xFF, 0xFB, 0x90, 0x44}}, {400, {0xFF, 0xFB, 0x92, 0x64}}, {800, {0xFF, 0xFB, 0x90, 0x54}}},
             0},
        Case{"bit-rate index and byte 3 both change", 2000,
             {{0, {0xFF, 0xFB, 0x90, 0x44}}, {400, {0xFF, 0xFB, 0xA0, 0x64}}, {800, {0xFF, 0xFB, 0x90, 0x44}}},
             -1},
        Case{"the second byte must repeat exactly", 2000,
             {{0, {0xFF, 0xFB, 0x90, 0x44}}, {400, {0xFF, 0xFA, 0x90, 0x44}}, {800, {0xFF, 0xFB, 0x90, 0x44}}},
             -1}));

// The last call shows that the same buffer is otherwise valid, so the -1 results come from the
// arguments alone.
TEST(FindFirstFrame, RefusesMissingOrNegativeBuffers) {
  const Bytes b = buffer(1000, every(0, 100, 9));
  EXPECT_EQ(FindFirstFrame(nullptr, 1000), -1);
  EXPECT_EQ(FindFirstFrame(b.data(), -5), -1);
  EXPECT_EQ(FindFirstFrame(b.data(), 0), -1);
  EXPECT_EQ(FindFirstFrame(b.data(), 1000), 0);
}

// The search never reads past the given length: the bytes after it belong to
// a buffer owned elsewhere and would complete the third header.
TEST(FindFirstFrame, StopsAtTheGivenLength) {
  // The third header starts at 2000 and ends at 2004. A length of 2003 cuts it and finds nothing,
  // while 2004 finds offset 0.
  const Bytes b = buffer(3000, every(0, 1000, 3));
  EXPECT_EQ(FindFirstFrame(b.data(), 2003), -1);
  EXPECT_EQ(FindFirstFrame(b.data(), 2004), 0);
}

}  // namespace
