/*
 * Drives the slot-based frame decoder with whole and damaged frame records cut from a lame-encoded
 * 44.1 kHz stereo stream. The fixture resets slot 0, opens it on the bytes from the first frame,
 * and closes it after each test. record() builds one FrameRecord per frame, and can make it
 * shorter than its header says. The tests pin down how DecodeFrames reports its output size and
 * -1, what SlotDecoderLastError holds for short frames and refused headers, how the buffer size
 * limits output, and that a corrupt granule disturbs only nearby output.
 */
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "mpeg/SlotDecoder.h"

using namespace repetora::mpeg;
using namespace repetora::test;

namespace {

class SlotDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The "-m s" option asks lame for simple stereo, which codes the channels independently; the
    // big-values test depends on that.
    stream_ = encodeTones(dir_, "stereo", 1.0, 44100, 2, "-b 128 -m s");
    if (stream_.empty()) GTEST_SKIP() << "sox or lame missing";
    offsets_ = frameOffsets(stream_);
    ASSERT_GT(offsets_.size(), 10u);
    // Reset comes before Open. As the reset test shows, a reset slot refuses to decode until it is
    // opened again.
    SlotDecoderReset(0);
    ASSERT_EQ(SlotDecoderOpen(0, stream_.data() + offsets_[0], stream_.size() - offsets_[0]), 0);
  }
  void TearDown() override { SlotDecoderClose(0); }
  // cut removes bytes from the end of the record: with cut = 1 the record is one byte shorter than
  // the length frameAt reads from the header.
  FrameRecord record(std::size_t frame, int cut = 0) {
    FrameInfo f;
    frameAt(stream_, offsets_[frame], f);
    return recordOf(stream_, offsets_[frame], f.bytes - cut);
  }
  TempDir dir_;
  Bytes stream_;
  std::vector<std::size_t> offsets_;
  // Output bytes per frame: 1152 samples × 2 channels × 2 bytes = 4608.
  static constexpr int kFrameOutput = 1152 * 2 * 2;
};

TEST_F(SlotDecoderTest, OutputIsAppendedOnlyWhileStrictlyBelowTheBufferSize) {
  std::vector<FrameRecord> recs = {record(0), record(1), record(2)};
  std::vector<std::uint8_t> out(4 * kFrameOutput);
  // Three frames need 13824 bytes. A buffer of exactly 13824 gives -1, while 13825 takes all
  // three, so output must stay strictly below the buffer size.
  EXPECT_EQ(SlotDecoderDecodeFrames(0, recs.data(), 3, out.data(), 3 * kFrameOutput), -1);
  EXPECT_EQ(SlotDecoderDecodeFrames(0, recs.data(), 3, out.data(), 3 * kFrameOutput + 1), 3 * kFrameOutput);
  // Zero records write nothing and return 0, not -1.
  EXPECT_EQ(SlotDecoderDecodeFrames(0, recs.data(), 0, out.data(), 3 * kFrameOutput + 1), 0);
}

TEST_F(SlotDecoderTest, RecordShorterThanItsFrameGivesNoOutput) {
  std::vector<FrameRecord> all;
  for (std::size_t i = 0; i < 6; ++i) all.push_back(record(i));
  std::vector<std::uint8_t> whole(8 * kFrameOutput);
  ASSERT_EQ(SlotDecoderDecodeFrames(0, all.data(), 6, whole.data(), static_cast<int>(whole.size())),
            6 * kFrameOutput);

  // Reset and reopen, so the second pass starts from the same decoder state as the first and its
  // output can be compared value by value.
  SlotDecoderReset(0);
  ASSERT_EQ(SlotDecoderOpen(0, stream_.data() + offsets_[0], stream_.size() - offsets_[0]), 0);
  std::vector<FrameRecord> cut = all;
  // Frame 3 is one byte short. The call returns 5 × 4608 = 23040 bytes instead of 27648, and the
  // error is kSlotErrorShortFrame.
  cut[3] = record(3, 1);
  std::vector<std::uint8_t> out(8 * kFrameOutput);
  EXPECT_EQ(SlotDecoderDecodeFrames(0, cut.data(), 6, out.data(), static_cast<int>(out.size())), 5 * kFrameOutput);
  EXPECT_EQ(SlotDecoderLastError(), kSlotErrorShortFrame);
  // Frames before the cut one are unchanged, and it is not replaced by a copy of its predecessor.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3 * kFrameOutput, whole.begin()));
  EXPECT_FALSE(std::equal(out.begin() + 3 * kFrameOutput, out.begin() + 4 * kFrameOutput,
                          out.begin() + 2 * kFrameOutput));
}

TEST_F(SlotDecoderTest, RefusedHeaderFailsTheCallButKeepsDecoding) {
  std::vector<FrameRecord> recs = {record(0), record(1), record(2)};
  // Zeroing the first byte breaks the sync word, so frame 1 is refused with kSlotErrorNoSync and
  // the whole call returns -1.
  recs[1].data[0] = 0x00;
  std::vector<std::uint8_t> out(4 * kFrameOutput);
  EXPECT_EQ(SlotDecoderDecodeFrames(0, recs.data(), 3, out.data(), static_cast<int>(out.size())), -1);
  EXPECT_EQ(SlotDecoderLastError(), kSlotErrorNoSync);
  // Frame 1 is restored before a different header field is damaged.
  recs[1] = record(1);
  recs[1].data[2] = static_cast<std::uint8_t>(recs[1].data[2] | 0xF0);  // bit-rate index 15
  EXPECT_EQ(SlotDecoderDecodeFrames(0, recs.data(), 3, out.data(), static_cast<int>(out.size())), -1);
  EXPECT_EQ(SlotDecoderLastError(), kSlotErrorBadHeader);
}

TEST_F(SlotDecoderTest, ResetOfAnUnknownSlotChangesNothing) {
  // Reset returns the slot number it was given, even for these numbers, and leaves slot 0 open.
  EXPECT_EQ(SlotDecoderReset(12), 12);
  EXPECT_EQ(SlotDecoderReset(40), 40);
  FrameRecord r = record(0);
  std::vector<std::uint8_t> out(2 * kFrameOutput);
  EXPECT_EQ(SlotDecoderDecodeFrames(0, &r, 1, out.data(), static_cast<int>(out.size())), kFrameOutput);
  EXPECT_EQ(SlotDecoderReset(0), 0);
  // After its own reset, slot 0 refuses the same record until it is opened again.
  EXPECT_EQ(SlotDecoderDecodeFrames(0, &r, 1, out.data(), static_cast<int>(out.size())), -1);
}

TEST_F(SlotDecoderTest, OversizedBigValuesSilenceOnlyTheirGranule) {
  // Simple stereo: the right channel of the damaged granule is independent of the left.
  const std::size_t k = 5;
  Bytes damaged = stream_;
  // The position used for the left channel's first granule of frame 5. In the Layer III side-info
  // layout, the 12 bits there are part2_3_length and the next 9 bits are big_values.
  const std::size_t at = granuleBits(damaged, offsets_[k], 0, 0);
  ASSERT_GT(getBits(damaged, at, 12), 0u);
  // 300 pairs exceed the 288 pairs that fit in 576 lines, so big_values is out of range.
  setBits(damaged, at + 12, 9, 300);
  Pcm clean = decodeSlot(stream_);
  Pcm hurt = decodeSlot(damaged);
  ASSERT_EQ(clean.size(), hurt.size());
  const std::size_t frameValues = 1152 * 2;
  for (std::size_t i = 0; i < clean.size(); i += 2) {
    // Values alternate left and right. Every right value must match, because simple stereo keeps
    // the channels apart.
    ASSERT_EQ(hurt[i + 1], clean[i + 1]) << "right channel at value " << i;
  }
  // Left: the damaged granule differs; from two granules later on all is as before.
  bool differs = false;
  // With k = 5, the left samples of the damaged granule are at values 11520 to 12671.
  for (std::size_t i = k * frameValues; i < k * frameValues + 576 * 2; i += 2) differs |= hurt[i] != clean[i];
  EXPECT_TRUE(differs);
  // Comparison resumes at (k + 1) × 2304 + 1152 = 14976. This skips the two granules that follow
  // the damaged one.
  for (std::size_t i = (k + 1) * frameValues + 576 * 2; i < clean.size(); i += 2) {
    ASSERT_EQ(hurt[i], clean[i]) << "left channel at value " << i;
  }
}

TEST(SlotDecoderLayer2Test, ForbiddenBitRateAndModeIsRefused) {
  // MPEG-1 Layer II 48 kHz stereo: 192 kbit/s frames of 576 bytes, then 32 kbit/s (forbidden in stereo).
  Bytes good(576, 0);
  good[0] = 0xFF;
  good[1] = 0xFD;
  good[2] = 0xA4;
  good[3] = 0x00;
  // This test uses slot 1 on its own, without the fixture, and closes it at the end.
  ASSERT_EQ(SlotDecoderReset(1), 0);
  ASSERT_EQ(SlotDecoderOpen(1, good.data(), good.size()), 0);
  FrameRecord r = recordOf(good, 0, 576);
  std::vector<std::uint8_t> out(16384);
  // One stereo Layer II frame gives 1152 × 4 = 4608 bytes.
  EXPECT_EQ(SlotDecoderDecodeFrames(1, &r, 1, out.data(), static_cast<int>(out.size())), 1152 * 4);
  Bytes bad(96, 0);
  bad[0] = 0xFF;
  bad[1] = 0xFD;
  bad[2] = 0x14;
  bad[3] = 0x00;
  r = recordOf(bad, 0, 96);
  // A header that syncs but carries a combination the decoder refuses is reported as
  // kSlotErrorBadHeader, not as lost sync.
  EXPECT_EQ(SlotDecoderDecodeFrames(1, &r, 1, out.data(), static_cast<int>(out.size())), -1);
  EXPECT_EQ(SlotDecoderLastError(), kSlotErrorBadHeader);
  bad[3] = 0xC0;  // the same bit rate in mono is allowed
  r = recordOf(bad, 0, 96);
  // Mono halves the output: 1152 × 2 = 2304 bytes.
  EXPECT_EQ(SlotDecoderDecodeFrames(1, &r, 1, out.data(), static_cast<int>(out.size())), 1152 * 2);
  EXPECT_EQ(SlotDecoderClose(1), 0);
}

TEST(SlotDecoderOpenTest, UnusableSlotOrFrame) {
  std::uint8_t junk[8] = {0x12, 0x34, 0, 0, 0, 0, 0, 0};
  // Slot 12 cannot be opened, a null data pointer is refused, and bytes with no sync word fail
  // with kSlotErrorNoSync.
  EXPECT_EQ(SlotDecoderOpen(12, junk, sizeof junk), -1);
  EXPECT_EQ(SlotDecoderOpen(0, nullptr, 8), -1);
  EXPECT_EQ(SlotDecoderOpen(0, junk, sizeof junk), -1);
  EXPECT_EQ(SlotDecoderLastError(), kSlotErrorNoSync);
  FrameRecord r{};
  std::uint8_t out[16];
  EXPECT_EQ(SlotDecoderDecodeFrames(11, &r, 1, out, 16), -1);  // never opened
}

}  // namespace
