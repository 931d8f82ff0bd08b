/*
 * Converts lyric lines to and from the exchange file's bytes and moves those bytes through stdio
 * files. encodeLyricExchange fills a zeroed buffer with the count and the records.
 * decodeLyricExchange bounds everything it reads by the buffer size and the header limits. The
 * file functions wrap the two: the writer deletes any partial output, and the reader reads no more
 * than the largest input the decoder would use.
 */
#include "modules/LyricExchangeFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

namespace repetora::modules {
namespace {

constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kTextField = kLyricRecordBytes - 4;

void putLe32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = static_cast<std::uint8_t>(v >> 16);
  out[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t getLe32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::vector<std::uint8_t> encodeLyricExchange(const std::vector<LyricLine>& lines) {
  // Zero-filled, so each text's terminator and padding need no writes; the count field holds
  // lines.size() even beyond kLyricMaxLines.
  std::vector<std::uint8_t> out(kCountBytes + lines.size() * kLyricRecordBytes, 0);
  putLe32(out.data(), static_cast<std::uint32_t>(lines.size()));
  std::uint8_t* record = out.data() + kCountBytes;
  for (const LyricLine& line : lines) {
    putLe32(record, static_cast<std::uint32_t>(line.startSecond));
    std::string_view text = line.text;
    // When the text has no NUL, find returns npos and loses the min, so the text is cut only at
    // kLyricTextMax.
    text = text.substr(0, std::min({text.find('\0'), text.size(), kLyricTextMax}));
    std::copy(text.begin(), text.end(), record + 4);
    record += kLyricRecordBytes;
  }
  return out;
}

std::vector<LyricLine> decodeLyricExchange(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kCountBytes) return {};
  std::uint32_t count = getLe32(bytes.data());
  if (count < 2) return {};
  // Only complete records count: 4 + 3*260 + 100 bytes with a stored count of 5 give whole = 3 and
  // n = 3.
  std::size_t whole = (bytes.size() - kCountBytes) / kLyricRecordBytes;
  std::size_t n = std::min<std::size_t>({count, kLyricMaxLines, whole});
  if (n < 2) return {};

  std::vector<LyricLine> lines(n);
  const std::uint8_t* record = bytes.data() + kCountBytes;
  for (LyricLine& line : lines) {
    auto second = static_cast<std::int32_t>(getLe32(record));
    // The start second is stored unsigned, so 0xFFFFFFFF reads as -1 and clamps to 0.
    line.startSecond = std::clamp<std::int32_t>(second, 0, kLyricMaxStartSecond);
    const char* text = reinterpret_cast<const char*>(record + 4);
    std::string_view field(text, kTextField - 1);  // the last byte is the terminator's place
    line.text = std::string(field.substr(0, field.find('\0')));
    record += kLyricRecordBytes;
  }
  return lines;
}

bool writeLyricExchangeFile(const std::string& path, const std::vector<LyricLine>& lines) {
  std::vector<std::uint8_t> bytes = encodeLyricExchange(lines);
  bool ok;
  {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // fclose's result is checked too, since buffered data may fail only when flushed; release
    // keeps the deleter from closing the file a second time.
    ok = std::fclose(f.release()) == 0 && ok;
  }
  // A cut file could be taken for lyrics; none is better.
  if (!ok) std::remove(path.c_str());
  return ok;
}

std::vector<LyricLine> readLyricExchangeFile(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return {};
  // Bytes past the largest decodable size are never read; a longer file decodes as if it were cut
  // there.
  std::vector<std::uint8_t> bytes(kCountBytes + kLyricMaxLines * kLyricRecordBytes);
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  bytes.resize(got);
  return decodeLyricExchange(bytes);
}

}  // namespace repetora::modules
