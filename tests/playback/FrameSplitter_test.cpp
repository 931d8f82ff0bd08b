#include "playback/FrameSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace repetora::playback {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Header bytes 1 and 2 of the streams used here.
struct Kind {
  std::uint8_t b1;
  std::uint8_t b2;
  int length;  // announced frame length in bytes
  int pcm;     // PCM bytes per frame, stereo
};
constexpr Kind kL3_128k_44{0xFB, 0x90, 417, 4608};   // MPEG-1 Layer III
constexpr Kind kL3_320k_44{0xFB, 0xE0, 1044, 4608};
constexpr Kind kL3_32k_44{0xFB, 0x10, 104, 4608};
constexpr Kind kL1_32k_48{0xFE, 0x14, 32, 1536};     // Layer I with CRC
constexpr Kind kL2_384k_32{0xFD, 0xE8, 1728, 4608};  // too long for a record
constexpr Kind kM2L3_8k_24{0xF3, 0x14, 24, 2304};    // MPEG-2 Layer III
constexpr Kind kM2L3_64k_22{0xF3, 0x80, 208, 2304};

// A frame with a header and a body that holds no 0xFF byte.
Bytes makeFrame(const Kind& k, std::uint8_t b3 = 0x64, int seed = 0) {
  Bytes f(static_cast<std::size_t>(k.length));
  f[0] = 0xFF;
  f[1] = k.b1;
  f[2] = k.b2;
  f[3] = b3;
  for (int i = 4; i < k.length; ++i) f[i] = static_cast<std::uint8_t>((i * 37 + seed * 11) & 0x7F);
  return f;
}

struct Stream {
  Bytes bytes;
  std::vector<std::size_t> starts;  // frame offsets
  void add(const Bytes& frame) {
    starts.push_back(bytes.size());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
};

Stream makeStream(const Kind& k, int frames) {
  Stream s;
  for (int i = 0; i < frames; ++i) s.add(makeFrame(k, 0x64, i));
  return s;
}

class FakeDecoder final : public FrameDecoder {
 public:
  explicit FakeDecoder(bool records) : records_(records) {}
  bool takesRecords() const override { return records_; }
  bool openOnFirstFrame(const std::uint8_t* frame, std::size_t length) override {
    opens.emplace_back(frame, frame + length);
    return opensLeftToFail-- <= 0;
  }
  int decodeRecords(const mpeg::FrameRecord* records, int count, std::uint8_t* out,
                    int outSize) override {
    recordCalls.push_back(count);
    for (int i = 0; i < count; ++i) {
      frames.emplace_back(records[i].data, records[i].data + records[i].length);
    }
    if (failDecode) return -1;
    const int n = std::min(count, outSize);
    std::fill(out, out + n, std::uint8_t{0x5A});
    return n;
  }
  int decodeBytes(const std::uint8_t* bytes, std::size_t length, std::uint8_t* out, int outSize,
                  const std::atomic<bool>*) override {
    byteCalls.push_back(length);
    stream.insert(stream.end(), bytes, bytes + length);
    return 0;
  }

  bool records_;
  int opensLeftToFail = 0;
  bool failDecode = false;
  std::vector<Bytes> opens;
  std::vector<int> recordCalls;
  std::vector<Bytes> frames;
  std::vector<std::size_t> byteCalls;
  Bytes stream;
};

struct OffsetLog final : FrameObserver {
  std::vector<std::uint32_t> offsets;
  void onFrameHandedOn(std::uint32_t frameOffset) override { offsets.push_back(frameOffset); }
};

// Feeds the bytes in chunks the way a play session reads them; base is the
// file offset of the first byte.
void feed(FrameSplitter& splitter, const Bytes& bytes, std::size_t chunk, int vbrKind,
          std::uint32_t base = 0, std::size_t* pcmBytes = nullptr) {
  for (std::size_t at = 0; at + chunk <= bytes.size(); at += chunk) {
    auto pcm = splitter.decodeStep(bytes.data() + at, chunk, vbrKind,
                                   base + static_cast<std::uint32_t>(at + chunk));
    if (pcmBytes) *pcmBytes += pcm.size();
  }
}

Bytes slice(const Stream& s, int first, int last) {  // frames first..last-1
  const std::size_t end = last < static_cast<int>(s.starts.size()) ? s.starts[last] : s.bytes.size();
  return Bytes(s.bytes.begin() + s.starts[first], s.bytes.begin() + end);
}

TEST(FrameSplitter, HandsOnEveryWholeFrameOfAConstantRateStream) {
  Stream s;
  for (int i = 0; i < 40; ++i) s.add(makeFrame(i % 3 == 1 ? Kind{0xFB, 0x92, 418, 4608} : kL3_128k_44, 0x64, i));
  FakeDecoder dec(true);
  OffsetLog log;
  FrameSplitter splitter(dec, nullptr, &log);
  feed(splitter, s.bytes, 512, 0, 1000);

  ASSERT_EQ(dec.opens.size(), 1u);
  EXPECT_EQ(dec.opens[0], slice(s, 0, 1));
  EXPECT_EQ(splitter.frameLength(), 417);
  // Frames arrive whole and in order; those still in the unread tail do not.
  const std::size_t bytesFed = s.bytes.size() / 512 * 512;
  std::size_t expected = 0;
  while (expected + 1 < s.starts.size() && s.starts[expected + 1] + 4 <= bytesFed) ++expected;
  ASSERT_GE(dec.frames.size() + 3, expected);
  ASSERT_LE(dec.frames.size(), expected);
  for (std::size_t i = 0; i < dec.frames.size(); ++i) {
    EXPECT_EQ(dec.frames[i], slice(s, static_cast<int>(i), static_cast<int>(i) + 1)) << i;
    EXPECT_EQ(log.offsets[i], 1000 + s.starts[i]) << i;
  }
  for (int count : dec.recordCalls) EXPECT_LE(count, FrameSplitter::kMaxRecords);
}

TEST(FrameSplitter, GathersBytesBeforeSplitting) {
  const Stream s = makeStream(kL3_128k_44, 20);
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  // Not synced: up to 1199 bytes are only gathered.
  EXPECT_TRUE(splitter.decodeStep(s.bytes.data(), 1199, 0, 1199).empty());
  EXPECT_EQ(splitter.carryLength(), 1199);
  EXPECT_EQ(splitter.frameLength(), 0);
  // The 1200th byte starts the split.
  splitter.decodeStep(s.bytes.data() + 1199, 1, 0, 1200);
  EXPECT_EQ(splitter.frameLength(), 417);
  EXPECT_EQ(dec.frames.size(), 2u);
  const int carry = splitter.carryLength();
  EXPECT_EQ(carry, 1200 - 2 * 417);
  // Synced: below 400 bytes in all, nothing is split.
  const std::size_t more = 399 - static_cast<std::size_t>(carry);
  splitter.decodeStep(s.bytes.data() + 1200, more, 0, static_cast<std::uint32_t>(1200 + more));
  EXPECT_EQ(dec.frames.size(), 2u);
  EXPECT_EQ(splitter.carryLength(), 399);
}

TEST(FrameSplitter, DropsEverythingBeyondItsRoom) {
  const Stream s = makeStream(kL3_128k_44, 30);
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  EXPECT_TRUE(splitter.decodeStep(s.bytes.data(), 8001, 0, 8001).empty());
  EXPECT_EQ(splitter.carryLength(), 0);
  EXPECT_EQ(splitter.frameLength(), 0);
  EXPECT_TRUE(dec.frames.empty());
  // 8000 bytes still fit; one decode call takes what its output holds.
  splitter.decodeStep(s.bytes.data(), 8000, 0, 8000);
  EXPECT_EQ(dec.frames.size(), static_cast<std::size_t>((FrameSplitter::kOutputCapacity - 1) / 4608));
}

TEST(FrameSplitter, DropsBytesWithoutSync) {
  Bytes junk(1500);
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i & 0x7F);
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  splitter.decodeStep(junk.data(), junk.size(), 0, 1500);
  EXPECT_EQ(splitter.carryLength(), 0);
  EXPECT_EQ(splitter.frameLength(), 0);
  EXPECT_TRUE(dec.opens.empty());
}

TEST(FrameSplitter, FindsTheFirstFrameAfterLeadingJunk) {
  Stream s;
  Bytes junk(300, 0x21);
  s.bytes = junk;
  for (int i = 0; i < 10; ++i) s.add(makeFrame(kL3_128k_44, 0x64, i));
  FakeDecoder dec(true);
  OffsetLog log;
  FrameSplitter splitter(dec, nullptr, &log);
  feed(splitter, s.bytes, 512, 0);
  ASSERT_FALSE(log.offsets.empty());
  EXPECT_EQ(log.offsets[0], 300u);
  EXPECT_EQ(dec.frames[0], slice(s, 0, 1));
}

struct HeaderCase {
  const char* name;
  std::uint8_t b2;
  std::uint8_t b3;
  bool frameStart;
};

class FrameSplitterHeaderMatch : public ::testing::TestWithParam<HeaderCase> {};

// Against a joint-stereo 44.1 kHz reference: what may change from one frame
// to the next and what may not.
TEST_P(FrameSplitterHeaderMatch, DecidesAFrameStart) {
  const HeaderCase& hc = GetParam();
  const Kind k = kL3_128k_44;
  Stream s;
  s.add(makeFrame(k, 0x64, 0));
  s.add(makeFrame(k, 0x64, 1));
  Bytes odd = makeFrame(k, hc.b3, 2);
  odd[2] = hc.b2;
  s.add(odd);
  for (int i = 3; i < 8; ++i) s.add(makeFrame(k, 0x64, i));
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 512, 0);
  ASSERT_GE(dec.frames.size(), 4u);
  EXPECT_EQ(dec.frames[0].size(), 417u);
  // Frame 1 runs on through frame 2 unless frame 2's header counts.
  EXPECT_EQ(dec.frames[1].size(), hc.frameStart ? 417u : 2u * 417);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSplitterHeaderMatch,
    ::testing::Values(HeaderCase{"mode_extension", 0x90, 0x54, true},
                      HeaderCase{"stereo", 0x90, 0x04, true},
                      HeaderCase{"dual_channel", 0x90, 0xB4, true},
                      HeaderCase{"copyright_original_emphasis", 0x90, 0x6B, true},
                      HeaderCase{"other_bit_rate", 0x70, 0x64, true},
                      HeaderCase{"single_channel", 0x90, 0xE4, false},
                      HeaderCase{"other_sampling_frequency", 0x94, 0x64, false},
                      HeaderCase{"bit_rate_index_15", 0xF0, 0x64, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameSplitter, VariableRateFramesAreNotCutAtHeaderLookAlikes) {
  // With a VBR header every frame's own header tells where it ends; data
  // that looks like a header inside it is no frame start.
  Stream s;
  const Kind kinds[] = {kL3_128k_44, kL3_320k_44, kL3_32k_44};
  for (int i = 0; i < 30; ++i) {
    Bytes f = makeFrame(kinds[i % 3], 0x64, i);
    if (i > 0) f[60] = 0xFF, f[61] = 0xFB, f[62] = 0x90, f[63] = 0x64;
    s.add(f);
  }
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 512, 2);
  ASSERT_GE(dec.frames.size(), 20u);
  for (std::size_t i = 0; i < dec.frames.size(); ++i) {
    EXPECT_EQ(dec.frames[i], slice(s, static_cast<int>(i), static_cast<int>(i) + 1)) << i;
  }
}

TEST(FrameSplitter, ConstantRateSkipJumpsOverFalseHeadersInFrameData) {
  Stream s;
  for (int i = 0; i < 12; ++i) {
    Bytes f = makeFrame(kL3_128k_44, 0x64, i);
    // A header look-alike 50 bytes into the frame data (from the second
    // frame on: the first frame's length is not known yet).
    if (i > 0) f[50] = 0xFF, f[51] = 0xFB, f[52] = 0x90, f[53] = 0x64;
    s.add(f);
  }
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 512, 0);
  ASSERT_GE(dec.frames.size(), 8u);
  for (const Bytes& f : dec.frames) EXPECT_EQ(f.size(), 417u);
}

TEST(FrameSplitter, ChangingBitRateWithoutVbrHeaderKeepsFramesApart) {
  // A variable-rate stream without a VBR header is read as constant rate:
  // the skip after a large first frame must not run over smaller frames.
  Stream s;
  s.add(makeFrame(kL3_320k_44, 0x64, 0));
  for (int i = 1; i < 30; ++i) s.add(makeFrame(i % 2 ? kL3_32k_44 : kL3_128k_44, 0x64, i));
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 512, 0);
  ASSERT_GE(dec.frames.size(), 20u);
  for (std::size_t i = 0; i < dec.frames.size(); ++i) {
    EXPECT_EQ(dec.frames[i], slice(s, static_cast<int>(i), static_cast<int>(i) + 1)) << i;
  }
}

TEST(FrameSplitter, FramesTooLongForARecordAreNotHandedOn) {
  const Stream s = makeStream(kL2_384k_32, 6);
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 512, 0);
  EXPECT_TRUE(dec.frames.empty());
  EXPECT_TRUE(dec.opens.empty());
  EXPECT_GT(splitter.frameLength(), 0);  // still synced
}

struct BudgetCase {
  const char* name;
  Kind kind;
  bool records;
  std::uint8_t b3;
  std::size_t chunk;
  int expectedFirstCall;  // frames in the first decode call
};

class FrameSplitterBudget : public ::testing::TestWithParam<BudgetCase> {};

// Small frames: one step can hold more frames than the records or the output
// buffer take. The surplus waits in the carry; nothing is lost.
TEST_P(FrameSplitterBudget, SurplusFramesWaitForTheNextStep) {
  const BudgetCase& c = GetParam();
  Stream s;
  for (int i = 0; i < 400; ++i) s.add(makeFrame(c.kind, c.b3, i));
  FakeDecoder dec(c.records);
  OffsetLog log;
  FrameSplitter splitter(dec, nullptr, &log);
  feed(splitter, s.bytes, c.chunk, 0);
  const std::size_t pcmPerFrame = static_cast<std::size_t>(c.kind.pcm / (c.b3 >> 6 == 3 ? 2 : 1));
  if (c.records) {
    ASSERT_FALSE(dec.recordCalls.empty());
    EXPECT_EQ(dec.recordCalls[0], c.expectedFirstCall);
    for (int count : dec.recordCalls) {
      EXPECT_LE(count, FrameSplitter::kMaxRecords);
      EXPECT_LT(count * pcmPerFrame, static_cast<std::size_t>(FrameSplitter::kOutputCapacity));
    }
  } else {
    ASSERT_FALSE(dec.byteCalls.empty());
    EXPECT_EQ(dec.byteCalls[0], static_cast<std::size_t>(c.expectedFirstCall * c.kind.length));
    for (std::size_t bytes : dec.byteCalls) {
      const std::size_t frames = bytes / static_cast<std::size_t>(c.kind.length);
      EXPECT_LE((frames + 1) * pcmPerFrame, static_cast<std::size_t>(FrameSplitter::kOutputCapacity));
    }
  }
  // Every frame offset in order, none skipped.
  ASSERT_GT(log.offsets.size(), 250u);
  for (std::size_t i = 0; i < log.offsets.size(); ++i) ASSERT_EQ(log.offsets[i], s.starts[i]) << i;
  if (!c.records) {
    EXPECT_EQ(dec.stream, Bytes(s.bytes.begin(), s.bytes.begin() + dec.stream.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSplitterBudget,
    ::testing::Values(BudgetCase{"layer1_stereo_output_bound", kL1_32k_48, true, 0x04, 512, 19},
                      BudgetCase{"layer1_mono_record_bound", kL1_32k_48, true, 0xC4, 512, 31},
                      BudgetCase{"mpeg2_stereo_output_bound", kM2L3_8k_24, false, 0x04, 384, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameSplitter, StreamDecoderGetsTheFramesAsOneByteRun) {
  const Stream s = makeStream(kM2L3_64k_22, 50);
  FakeDecoder dec(false);
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 384, 0);
  ASSERT_EQ(dec.opens.size(), 1u);
  EXPECT_TRUE(splitter.decoderOpened());
  ASSERT_GT(dec.stream.size(), 40u * 208);
  EXPECT_EQ(dec.stream, Bytes(s.bytes.begin(), s.bytes.begin() + dec.stream.size()));
  EXPECT_EQ(dec.stream.size() % 208, 0u);
}

TEST(FrameSplitter, ResyncFollowsTheReferenceHeader) {
  const Stream s = makeStream(kL3_128k_44, 40);
  FakeDecoder dec(true);
  OffsetLog log;
  FrameSplitter splitter(dec, nullptr, &log);
  feed(splitter, Bytes(s.bytes.begin(), s.bytes.begin() + 4096), 512, 0);
  ASSERT_TRUE(splitter.decoderOpened());
  // Jump into the middle of frame 20, right onto a look-alike of another
  // stream's header: only a header like the reference counts now.
  Bytes tail(s.bytes.begin() + s.starts[20] + 100, s.bytes.end());
  tail[0] = 0xFF, tail[1] = 0xF3, tail[2] = 0x90, tail[3] = 0x64;
  splitter.resync();
  log.offsets.clear();
  const std::uint32_t base = static_cast<std::uint32_t>(s.starts[20] + 100);
  feed(splitter, tail, 512, 0, base);
  ASSERT_FALSE(log.offsets.empty());
  EXPECT_EQ(log.offsets[0], s.starts[21]);
  EXPECT_EQ(dec.opens.size(), 1u);  // not opened again
}

TEST(FrameSplitter, FailedOpenIsRetriedOnTheNextFirstFrame) {
  const Stream s = makeStream(kL3_128k_44, 20);
  FakeDecoder dec(true);
  dec.opensLeftToFail = 1;
  FrameSplitter splitter(dec, nullptr);
  feed(splitter, s.bytes, 512, 0);
  ASSERT_EQ(dec.opens.size(), 2u);
  EXPECT_TRUE(splitter.decoderOpened());
}

TEST(FrameSplitter, RefusedDecodeYieldsNoPcm) {
  const Stream s = makeStream(kL3_128k_44, 20);
  FakeDecoder dec(true);
  FrameSplitter splitter(dec, nullptr);
  std::size_t pcm = 0;
  dec.failDecode = true;
  feed(splitter, s.bytes, 512, 0, 0, &pcm);
  EXPECT_EQ(pcm, 0u);
  dec.failDecode = false;
  const Stream more = makeStream(kL3_128k_44, 10);
  feed(splitter, more.bytes, 512, 0, 0, &pcm);
  EXPECT_GT(pcm, 0u);
}

TEST(FrameSplitter, StopsWhenPlayingClears) {
  const Stream s = makeStream(kL3_128k_44, 20);
  FakeDecoder dec(true);
  std::atomic<bool> playing{false};
  FrameSplitter splitter(dec, &playing);
  EXPECT_TRUE(splitter.decodeStep(s.bytes.data(), 3000, 0, 3000).empty());
  EXPECT_TRUE(dec.recordCalls.empty());
  EXPECT_EQ(splitter.carryLength(), 0);
}

}  // namespace
}  // namespace repetora::playback
