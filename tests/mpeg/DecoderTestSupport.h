#pragma once
// Helpers for the decoder tests: encoded material made in a temporary folder
// with lame and sox, whole-frame splitting, decoding through both interfaces
// and bit-level edits of Layer III side information.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mpeg/MpegTables.h"
#include "mpeg/SlotDecoder.h"
#include "mpeg/StreamDecoder.h"

namespace repetora::test {

using Bytes = std::vector<std::uint8_t>;
using Pcm = std::vector<std::int16_t>;

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Pcm readPcm(const std::string& path) {
  Bytes b = readFile(path);
  Pcm out(b.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  }
  return out;
}

inline bool haveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "repetora-dec-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Encodes a two-tone test signal: seconds long, at rate Hz with channels,
// lame options appended. Empty when sox or lame is missing or fails.
inline Bytes encodeTones(const TempDir& dir, const std::string& name, double seconds, int rate, int channels,
                         const std::string& lameOptions) {
  if (!haveTool("sox") || !haveTool("lame")) return {};
  const std::string wav = dir.file(name + ".wav");
  const std::string mp3 = dir.file(name + ".mp3");
  std::string cmd = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " + wav +
                    " synth " + std::to_string(seconds) + " sine 440 sine 1250 tremolo 3 60 vol 0.5 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  cmd = "lame --quiet -t " + lameOptions + " " + wav + " " + mp3 + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return readFile(mp3);
}

struct FrameInfo {
  int versionIndex = 0;
  int layer = 0;
  int bytes = 0;
  int channels = 0;
  bool crc = false;
};

// Frame length from a header, or false.
inline bool frameAt(const Bytes& d, std::size_t pos, FrameInfo& f) {
  if (pos + 4 > d.size() || d[pos] != 0xFF || (d[pos + 1] & 0xE0) != 0xE0) return false;
  int v = mpeg::VersionIndexFromId((d[pos + 1] >> 3) & 3);
  int layerBits = (d[pos + 1] >> 1) & 3;
  int bri = d[pos + 2] >> 4;
  int sri = (d[pos + 2] >> 2) & 3;
  if (v < 0 || layerBits == 0 || bri == 0 || bri == 15 || sri == 3) return false;
  f.versionIndex = v;
  f.layer = 4 - layerBits;
  int kbps = mpeg::kBitRateKbps[v][f.layer - 1][bri];
  int fs = mpeg::kSampleRateHz[v][sri];
  int pad = (d[pos + 2] >> 1) & 1;
  if (f.layer == 1) {
    f.bytes = (12000 * kbps / fs + pad) * 4;
  } else {
    f.bytes = (f.layer == 3 && v ? 72000 : 144000) * kbps / fs + pad;
  }
  f.channels = ((d[pos + 3] >> 6) & 3) == 3 ? 1 : 2;
  f.crc = (d[pos + 1] & 1) == 0;
  return true;
}

// Offsets of the whole frames of a clean stream (first header at 0 or after an ID3v2 tag).
inline std::vector<std::size_t> frameOffsets(const Bytes& d) {
  std::vector<std::size_t> out;
  std::size_t pos = 0;
  if (d.size() > 10 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') {
    pos = 10 + ((d[6] & 0x7F) << 21 | (d[7] & 0x7F) << 14 | (d[8] & 0x7F) << 7 | (d[9] & 0x7F));
  }
  FrameInfo f;
  while (frameAt(d, pos, f) && pos + static_cast<std::size_t>(f.bytes) <= d.size()) {
    out.push_back(pos);
    pos += static_cast<std::size_t>(f.bytes);
  }
  return out;
}

inline mpeg::FrameRecord recordOf(const Bytes& d, std::size_t pos, int length) {
  mpeg::FrameRecord r;
  std::memset(&r, 0, sizeof r);
  const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(length), mpeg::kFrameRecordData, d.size() - pos});
  std::memcpy(r.data, d.data() + pos, n);
  r.length = length;
  return r;
}

// Whole stream through slot 0, one record per call.
inline Pcm decodeSlot(const Bytes& d) {
  Pcm pcm;
  auto offsets = frameOffsets(d);
  if (offsets.empty()) return pcm;
  mpeg::SlotDecoderReset(0);
  if (mpeg::SlotDecoderOpen(0, d.data() + offsets[0], d.size() - offsets[0]) != 0) return pcm;
  std::vector<std::uint8_t> out(16384);
  FrameInfo f;
  for (std::size_t pos : offsets) {
    frameAt(d, pos, f);
    mpeg::FrameRecord r = recordOf(d, pos, f.bytes);
    int got = mpeg::SlotDecoderDecodeFrames(0, &r, 1, out.data(), static_cast<int>(out.size()));
    for (int i = 0; i + 1 < got; i += 2) pcm.push_back(static_cast<std::int16_t>(out[i] | (out[i + 1] << 8)));
  }
  mpeg::SlotDecoderClose(0);
  return pcm;
}

struct StreamRun {
  Pcm pcm;
  std::vector<mpeg::Mp3Ssc> frameStatus;  // statuses of calls that produced output
  std::vector<mpeg::Mp3Ssc> all;          // every status
};

// Feeds the stream in pieces of chunk bytes and decodes until the decoder
// wants more; after the end, decodes what is left.
inline StreamRun decodeStream(const Bytes& d, std::size_t chunk, int mono = 0) {
  StreamRun run;
  mpeg::StreamDecoderHandle* h = nullptr;
  if (mpeg::StreamDecoderCreate(&h, 0, 0, mono, 1) != mpeg::SSC_OK) return run;
  std::vector<std::uint8_t> out(4608);
  std::size_t pos = 0;
  auto drain = [&]() {
    for (;;) {
      std::uint32_t written = 0;
      mpeg::Mp3Ssc s = mpeg::StreamDecoderDecode(h, out.data(), static_cast<std::uint32_t>(out.size()), &written);
      run.all.push_back(s);
      if (written) {
        run.frameStatus.push_back(s);
        for (std::uint32_t i = 0; i + 1 < written; i += 2) {
          run.pcm.push_back(static_cast<std::int16_t>(out[i] | (out[i + 1] << 8)));
        }
      }
      if (mpeg::SscIsWarning(s) || mpeg::SscIsError(s)) return;
    }
  };
  while (pos < d.size()) {
    std::uint32_t accepted = 0;
    const auto n = static_cast<std::uint32_t>(std::min(chunk, d.size() - pos));
    mpeg::StreamDecoderFeed(h, d.data() + pos, n, &accepted);
    pos += accepted;
    drain();
  }
  drain();
  mpeg::StreamDecoderDestroy(h);
  return run;
}

// Bit access for side-information edits (most significant bit first).
inline unsigned getBits(const Bytes& d, std::size_t bitPos, int n) {
  unsigned v = 0;
  for (int i = 0; i < n; ++i, ++bitPos) v = (v << 1) | ((d[bitPos / 8] >> (7 - bitPos % 8)) & 1);
  return v;
}
inline void setBits(Bytes& d, std::size_t bitPos, int n, unsigned value) {
  for (int i = n - 1; i >= 0; --i, ++bitPos) {
    const unsigned bit = (value >> i) & 1;
    auto& byte = d[bitPos / 8];
    const int shift = 7 - static_cast<int>(bitPos % 8);
    byte = static_cast<std::uint8_t>((byte & ~(1 << shift)) | (bit << shift));
  }
}

// Bit position of granule gr, channel ch's side information in a Layer III
// frame at pos (its part2_3_length field).
inline std::size_t granuleBits(const Bytes& d, std::size_t pos, int gr, int ch) {
  FrameInfo f;
  frameAt(d, pos, f);
  std::size_t bit = (pos + 4 + (f.crc ? 2 : 0)) * 8;
  const bool lsf = f.versionIndex != 0;
  if (lsf) {
    bit += 8 + (f.channels == 1 ? 1 : 2);
  } else {
    bit += 9 + (f.channels == 1 ? 5 : 3) + 4 * static_cast<std::size_t>(f.channels);
  }
  const std::size_t perGranule = lsf ? 63 : 59;
  return bit + perGranule * static_cast<std::size_t>(gr * f.channels + ch);
}

inline unsigned mainDataBegin(const Bytes& d, std::size_t pos) {
  FrameInfo f;
  frameAt(d, pos, f);
  return getBits(d, (pos + 4 + (f.crc ? 2 : 0)) * 8, f.versionIndex ? 8 : 9);
}

// RMS difference of count values, a from skipA on against b from 0.
inline double rmsDiff(const Pcm& a, const Pcm& b, std::size_t skipA, std::size_t count, int* maxDiff) {
  double sum = 0;
  int m = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int diff = a[skipA + i] - b[i];
    sum += static_cast<double>(diff) * diff;
    m = std::max(m, std::abs(diff));
  }
  *maxDiff = m;
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

}  // namespace repetora::test
