// Feeds arbitrary bytes to the lyric exchange file reader: it must stay
// within the input, keep its bounds, and read back what it would write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "modules/LyricExchangeFile.h"

namespace {

using namespace repetora::modules;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lyricfile_fuzz: broken invariant: %s\n", what);
    std::abort();
  }
}

// Reads the line count from the header. Each byte is widened before its shift, so shifting the top
// byte by 24 cannot overflow.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<LyricLine> lines = decodeLyricExchange(std::span(data, size));

  // A single line is never returned; such input decodes to no lines.
  check(lines.size() != 1, "one line means no lyrics");
  check(lines.size() <= kLyricMaxLines, "line count bound");
  if (!lines.empty()) {
    // Every returned line comes from a complete record inside the input, and never from more lines
    // than the header counts.
    check(size >= 4 + lines.size() * kLyricRecordBytes, "only whole records");
    check(le32(data) >= lines.size(), "no more lines than counted");
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LyricLine& line = lines[i];
    check(line.startSecond >= 0 && line.startSecond <= kLyricMaxStartSecond, "start second");
    check(line.text.size() <= kLyricTextMax, "text length");
    // Record i starts at 4 + i * kLyricRecordBytes, and its text starts 4 bytes into the record.
    const std::uint8_t* record = data + 4 + i * kLyricRecordBytes;
    check(std::memcmp(line.text.data(), record + 4, line.text.size()) == 0, "text bytes");
    // The text either fills kLyricTextMax bytes or stops at the first NUL in the record.
    check(line.text.size() == kLyricTextMax || record[4 + line.text.size()] == 0,
          "text ends at its terminator");
  }

  // Decoded lines are already within every bound, so encoding and decoding them again must change
  // nothing.
  check(decodeLyricExchange(encodeLyricExchange(lines)) == lines, "write and read back");
  return 0;
}
