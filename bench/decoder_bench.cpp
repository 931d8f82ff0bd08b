// Decoder throughput through the two decoder interfaces, on whole files:
//   REPETORA_BENCH_MP3=file.mp3 build/release/bin/decoder_bench
// MPEG-1 files go through the slot decoder (one record per frame), MPEG-2/2.5
// files through the stream decoder (fed in 4096-byte pieces). Compare with
// `mpg123 -q -s file.mp3 > /dev/null`; bench/decode_vs_mpg123.sh does both.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "mpeg/MpegTables.h"
#include "mpeg/SlotDecoder.h"
#include "mpeg/StreamDecoder.h"

using namespace repetora::mpeg;

namespace {

// Reads the whole file named by REPETORA_BENCH_MP3 into memory. The result is empty when the
// variable is unset, and also when the file cannot be opened, because the stream iterators then
// yield nothing.
std::vector<std::uint8_t> loadBenchFile() {
  const char* path = std::getenv("REPETORA_BENCH_MP3");
  if (path == nullptr) return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whole-frame offsets and lengths from the first header on (no resync).
struct Frames {
  // Parallel to lengths: entry i is where frame i starts in the file buffer and lengths[i] is its
  // byte count.
  std::vector<std::size_t> offsets;
  std::vector<int> lengths;
  // Version index of the first accepted frame; it stays -1 when no frame was found.
  int versionIndex = -1;
};

Frames splitFrames(const std::vector<std::uint8_t>& d) {
  Frames f;
  std::size_t pos = 0;
  if (d.size() > 10 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') {
    // An ID3v2 tag is skipped whole: a 10-byte header followed by a size spread over bytes 6 to 9,
    // seven bits each. For example, size bytes 00 00 02 01 give 2<<7 | 1 = 257, so frames are
    // searched from offset 267.
    pos = 10 + ((d[6] & 0x7Fu) << 21 | (d[7] & 0x7Fu) << 14 | (d[8] & 0x7Fu) << 7 | (d[9] & 0x7Fu));
  }
  while (pos + 4 <= d.size() && !(d[pos] == 0xFF && (d[pos + 1] & 0xE0) == 0xE0)) ++pos;
  // Frames are walked back to back, each starting where the previous one ended. The walk stops at
  // the first position without a sync pattern; it never searches forward again.
  while (pos + 4 <= d.size() && d[pos] == 0xFF && (d[pos + 1] & 0xE0) == 0xE0) {
    const int v = VersionIndexFromId((d[pos + 1] >> 3) & 3);
    const int layerBits = (d[pos + 1] >> 1) & 3;
    const int bri = d[pos + 2] >> 4;
    const int sri = (d[pos + 2] >> 2) & 3;
    // Header values that give no frame length end the walk: an unknown version, layer bits 0,
    // bitrate index 0 or 15, and sample-rate index 3.
    if (v < 0 || layerBits == 0 || bri == 0 || bri == 15 || sri == 3) break;
    // Layer bits 3, 2 and 1 stand for layers I, II and III.
    const int layer = 4 - layerBits;
    const int kbps = kBitRateKbps[v][layer - 1][bri];
    const int fs = kSampleRateHz[v][sri];
    const int pad = (d[pos + 2] >> 1) & 1;
    const int len = layer == 1 ? (12000 * kbps / fs + pad) * 4 : (layer == 3 && v ? 72000 : 144000) * kbps / fs + pad;
    // A frame that runs past the end of the file is dropped, together with everything after it.
    if (pos + static_cast<std::size_t>(len) > d.size()) break;
    // Only the first frame's version is kept; it picks the decoder path for the whole file.
    if (f.versionIndex < 0) f.versionIndex = v;
    f.offsets.push_back(pos);
    f.lengths.push_back(len);
    pos += static_cast<std::size_t>(len);
  }
  return f;
}

void BM_DecodeFile(benchmark::State& state) {
  const std::vector<std::uint8_t> data = loadBenchFile();
  const Frames frames = splitFrames(data);
  // An empty frame list means no file or no MPEG frames, and the benchmark reports the run as an
  // error instead of timing nothing.
  if (frames.offsets.empty()) {
    state.SkipWithError("set REPETORA_BENCH_MP3 to an MP3 file");
    return;
  }
  std::vector<FrameRecord> records;
  // Records are built once, outside the timed loop, so copying is not part of the measurement.
  if (frames.versionIndex == 0) {
    records.resize(frames.offsets.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      // The copy is clipped to the record's data capacity, while length still holds the full frame
      // length.
      const int n = std::min(frames.lengths[i], kFrameRecordData);
      std::memcpy(records[i].data, data.data() + frames.offsets[i], static_cast<std::size_t>(n));
      records[i].length = frames.lengths[i];
    }
  }
  // Every decode call may write up to 16384 bytes of output.
  std::vector<std::uint8_t> out(16384);
  // The total over all iterations; SetBytesProcessed turns it into output bytes per second.
  std::int64_t bytesOut = 0;
  for (auto _ : state) {
    if (frames.versionIndex == 0) {
      // Decoder slot 0 is reset and reopened on every iteration, so each pass decodes the file
      // from its first frame.
      SlotDecoderReset(0);
      SlotDecoderOpen(0, data.data() + frames.offsets[0], data.size() - frames.offsets[0]);
      for (const FrameRecord& r : records) {
        const int got = SlotDecoderDecodeFrames(0, &r, 1, out.data(), static_cast<int>(out.size()));
        // A negative result from the slot decoder adds nothing to the byte count.
        bytesOut += got > 0 ? got : 0;
      }
      SlotDecoderClose(0);
    } else {
      StreamDecoderHandle* h = nullptr;
      StreamDecoderCreate(&h, 0, 0, 0, 1);
      std::size_t pos = 0;
      for (;;) {
        std::uint32_t accepted = 0;
        if (pos < data.size()) {
          const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(4096, data.size() - pos));
          // Only the accepted part counts as fed: pos moves by accepted, so refused bytes are
          // offered again on the next pass.
          StreamDecoderFeed(h, data.data() + pos, n, &accepted);
          pos += accepted;
        }
        Mp3Ssc s;
        // Decoding repeats until the status is a warning or an error, and only then is more input
        // fed.
        do {
          std::uint32_t written = 0;
          s = StreamDecoderDecode(h, out.data(), static_cast<std::uint32_t>(out.size()), &written);
          bytesOut += written;
        } while (!SscIsWarning(s) && !SscIsError(s));
        // The loop ends once all input has been offered and the output after the last piece has
        // been drained.
        if (pos >= data.size()) break;
      }
      StreamDecoderDestroy(h);
    }
  }
  state.counters["frames"] = static_cast<double>(frames.offsets.size());
  state.SetBytesProcessed(bytesOut);
}

}  // namespace

BENCHMARK(BM_DecodeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
