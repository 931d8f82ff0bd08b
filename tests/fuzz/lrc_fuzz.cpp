// Feeds arbitrary bytes to the LRC parser and carries its lines through the
// lyric exchange layout and back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "modules/LrcParser.h"
#include "modules/LyricExchangeFile.h"

namespace {

using namespace repetora::modules;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lrc_fuzz: broken invariant: %s\n", what);
    std::abort();
  }
}

}  // namespace

// Parses, checks the parsed lines, encodes them to the exchange layout, and checks that decoding
// gives back the expected lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<LyricLine> lines = parseLrc(bytes);

  check(lines.size() <= kLrcMaxLines, "line count bound");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check(lines[i].startSecond >= 0, "start second not negative");
    check(lines[i].text.size() <= kLyricTextMax, "text length");
    check(lines[i].text.find('\0') == std::string::npos, "no NUL in text");
    // Equal start times are allowed; only a decrease breaks the order.
    check(i == 0 || lines[i - 1].startSecond <= lines[i].startSecond, "sorted by time");
  }

  const std::vector<std::uint8_t> encoded = encodeLyricExchange(lines);
  // A 4-byte header, then one fixed-size record per line.
  check(encoded.size() == 4 + lines.size() * kLyricRecordBytes, "encoded size");

  std::vector<LyricLine> expected;
  // Fewer than two lines decode to an empty list. Otherwise the decoder keeps at most
  // kLyricMaxLines lines, with start seconds capped at kLyricMaxStartSecond.
  if (lines.size() >= 2) {
    expected.assign(lines.begin(), lines.begin() + std::min(lines.size(), kLyricMaxLines));
    for (LyricLine& line : expected)
      line.startSecond = std::min(line.startSecond, kLyricMaxStartSecond);
  }
  check(decodeLyricExchange(encoded) == expected, "exchange round trip");
  return 0;
}
