#pragma once
// Builds small MPEG-looking files for the analysis tests: headers repeated at
// a fixed distance, ID3v2 and ID3v1 tags byte by byte, in a temporary folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace repetora::test {

using Bytes = std::vector<std::uint8_t>;

// MPEG-1 Layer III, 192 kbit/s, 48 kHz, stereo: frames of exactly 576 bytes.
inline constexpr std::uint8_t kHeader48k192[4] = {0xFF, 0xFB, 0xB4, 0x04};
inline constexpr int kFrame48k192 = 576;

inline Bytes repeatedFrames(const std::uint8_t header[4], int count, int frameBytes) {
  Bytes out(static_cast<std::size_t>(count) * frameBytes, 0);
  for (int i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) out[static_cast<std::size_t>(i) * frameBytes + b] = header[b];
  return out;
}

inline Bytes frames48k(int count) { return repeatedFrames(kHeader48k192, count, kFrame48k192); }

// An ID3v2.3 tag of 'total' bytes, its 10-byte header included.
inline Bytes id3v2Tag(std::uint32_t total) {
  const std::uint32_t body = total - 10;
  Bytes out = {'I', 'D', '3', 3, 0, 0,
               static_cast<std::uint8_t>((body >> 21) & 0x7F),
               static_cast<std::uint8_t>((body >> 14) & 0x7F),
               static_cast<std::uint8_t>((body >> 7) & 0x7F),
               static_cast<std::uint8_t>(body & 0x7F)};
  out.resize(total, 0);
  return out;
}

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void putText(Bytes& b, std::size_t at, std::string_view text) {
  if (b.size() < at + text.size()) b.resize(at + text.size(), 0);
  for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}

inline void putBigEndian32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A folder under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "repetora-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const Bytes& bytes) const {
    const std::string p = file(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::string path_;
};

}  // namespace repetora::test
