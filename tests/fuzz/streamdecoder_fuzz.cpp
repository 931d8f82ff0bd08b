// Arbitrary bytes through the MPEG-2/2.5 stream decoder: along the play path
// (file chunks through the frame splitter) and directly (fed in pieces of
// varying size, decoded into buffers of varying size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mpeg/StreamDecoder.h"
#include "playback/FrameDecoder.h"
#include "playback/FrameSplitter.h"

namespace {

using namespace repetora;

constexpr std::size_t kMaxInput = 16384;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "streamdecoder_fuzz: broken invariant: %s\n", what);
    std::abort();
  }
}

struct Rng {
  std::uint32_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

void throughSplitter(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  auto decoder = playback::OpenFrameDecoder(1 + (mode & 1));
  check(decoder != nullptr, "stream decoder not created");
  playback::FrameSplitter splitter(*decoder, nullptr);
  const std::size_t chunk = (mode & 2) ? 384 : 512;
  const int vbrKind = (mode >> 2) % 3;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = size - at < chunk ? size - at : chunk;
    auto pcm = splitter.decodeStep(data + at, n, vbrKind, static_cast<std::uint32_t>(at + n));
    check(pcm.size() <= static_cast<std::size_t>(playback::FrameSplitter::kOutputCapacity),
          "more PCM than the output buffer");
    check(pcm.size() % 2 == 0, "odd PCM byte count");
    at += n;
  }
}

void direct(const std::uint8_t* data, std::size_t size, std::uint8_t mode) {
  mpeg::StreamDecoderHandle* handle = nullptr;
  // The play session's parameters most of the time, others now and then.
  const bool playParameters = (mode & 0x30) != 0;
  const int shift = playParameters ? 0 : (mode >> 2) % 3;
  const int eightBit = playParameters ? 0 : (mode >> 4) & 1;
  const int mono = playParameters ? 0 : (mode >> 6) & 1;
  check(mpeg::StreamDecoderCreate(&handle, shift, eightBit, mono, 1) == mpeg::SSC_OK, "create failed");
  Rng rng{0x9E3779B9u ^ (static_cast<std::uint32_t>(size) * 2654435761u) ^ mode};
  std::size_t offered = 0;
  int decodes = 0;
  while (decodes < 4000) {
    if (offered < size) {
      std::uint32_t piece = 1 + rng.next() % ((mode & 0x80) ? 16 : 2048);
      if (piece > size - offered) piece = static_cast<std::uint32_t>(size - offered);
      std::uint32_t accepted = 0xFFFFFFFF;
      check(mpeg::StreamDecoderFeed(handle, data + offered, piece, &accepted) == mpeg::SSC_OK,
            "feed failed");
      check(accepted <= piece, "accepted more than offered");
      offered += accepted;
    }
    // Decode until the decoder wants more input.
    bool wantsInput = false;
    while (!wantsInput && decodes < 4000) {
      static constexpr std::uint32_t kSizes[] = {8192, 4608, 2304, 2303, 1152, 576, 0};
      const std::uint32_t room = (rng.next() % 8 == 0) ? kSizes[rng.next() % 7] : 8192;
      // Exactly the room announced, so that the sanitizer sees any write past it.
      std::unique_ptr<std::uint8_t[]> pcm(new std::uint8_t[room]);
      std::uint32_t written = 0xFFFFFFFF;
      const mpeg::Mp3Ssc status = mpeg::StreamDecoderDecode(handle, pcm.get(), room, &written);
      ++decodes;
      check(written <= room, "wrote past the buffer");
      if (mpeg::SscIsSuccess(status) || mpeg::SscIsInfo(status)) {
        check(written > 0, "a frame without output");
        mpeg::DecoderOutputInfo info;
        check(mpeg::StreamDecoderGetOutputInfo(handle, &info) == mpeg::SSC_OK, "no output info");
        check(info.layer == 3, "not Layer III");
      } else {
        check(written == 0, "output with a warning or error");
        wantsInput = true;
      }
    }
    if (offered >= size) break;
  }
  check(mpeg::StreamDecoderDestroy(handle) == mpeg::SSC_OK, "destroy failed");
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
