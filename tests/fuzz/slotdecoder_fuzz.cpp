// Arbitrary bytes through the MPEG-1 slot decoder: along the play path (file
// chunks through the frame splitter) and directly (open on the input, decode
// records cut from it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mpeg/SlotDecoder.h"
#include "playback/FrameSplitter.h"
#include "playback/SlotFrameDecoder.h"

namespace {

using namespace repetora;

constexpr std::size_t kMaxInput = 16384;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "slotdecoder_fuzz: broken invariant: %s\n", what);
    std::abort();
  }
}

// Frame offsets must rise and lie inside what was read.
struct OffsetCheck final : playback::FrameObserver {
  std::uint32_t readSoFar = 0;
  std::uint32_t last = 0;
  bool any = false;
  void onFrameHandedOn(std::uint32_t offset) override {
    check(offset < readSoFar, "frame offset beyond the bytes read");
    check(!any || offset > last, "frame offsets do not rise");
    last = offset;
    any = true;
  }
};

void throughSplitter(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  playback::SlotFrameDecoder decoder;
  OffsetCheck offsets;
  playback::FrameSplitter splitter(decoder, nullptr, &offsets);
  const std::size_t chunk = (mode & 1) ? 384 : 512;
  const int vbrKind = (mode >> 1) % 3;
  std::size_t at = 0;
  while (at < size) {
    // Mostly play-sized chunks; the last piece may be short.
    const std::size_t n = size - at < chunk ? size - at : chunk;
    offsets.readSoFar = static_cast<std::uint32_t>(at + n);
    auto pcm = splitter.decodeStep(data + at, n, vbrKind, offsets.readSoFar);
    check(pcm.size() <= static_cast<std::size_t>(playback::FrameSplitter::kOutputCapacity),
          "more PCM than the output buffer");
    check(pcm.size() % 2 == 0, "odd PCM byte count");
    check(splitter.carryLength() <= playback::FrameSplitter::kCarryCapacity, "carry overflow");
    at += n;
  }
}

void direct(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  constexpr int kSlot = 1;
  constexpr int kRecords = 8;
  static mpeg::FrameRecord records[kRecords];
  mpeg::SlotDecoderReset(kSlot);
  if (mpeg::SlotDecoderOpen(kSlot, data, size) == 0) {
    // Records: a 2-byte length (0..1600), then up to that many bytes.
    int count = 0;
    std::size_t at = 0;
    while (count < kRecords && at + 2 <= size) {
      const int want = ((data[at] << 8) | data[at + 1]) % (mpeg::kFrameRecordData + 1);
      at += 2;
      const std::size_t take = size - at < static_cast<std::size_t>(want) ? size - at : want;
      std::memset(records[count].data, 0, sizeof records[count].data);
      std::memcpy(records[count].data, data + at, take);
      records[count].length = want;
      at += take;
      ++count;
    }
    static constexpr int kSizes[] = {30000, 4608, 4609, 2304, 1536, 100, 0};
    const int outSize = kSizes[(mode >> 3) % 7];
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[outSize]);
    const int r = mpeg::SlotDecoderDecodeFrames(kSlot, records, count, output.get(), outSize);
    check(r == -1 || (r >= 0 && (r == 0 || r < outSize)), "decode result out of range");
  }
  check(mpeg::SlotDecoderClose(kSlot) == 0, "close failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // A few dozen frames say all there is to say; longer inputs only slow the
  // runs down.
  if (size > kMaxInput) size = kMaxInput;
  const std::uint8_t mode = data[0];
  throughSplitter(data + 1, size - 1, mode);
  direct(data + 1, size - 1, mode);
  return 0;
}
