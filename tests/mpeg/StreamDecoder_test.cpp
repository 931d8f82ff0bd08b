/*
 * Tests the feed-and-decode stream decoder on a lame-encoded MPEG-2 22.05 kHz stream, on
 * bit-shifted and CRC-damaged copies of it, and on hand-built input. A caller creates a handle,
 * pushes bytes into its ring with StreamDecoderFeed, and pulls PCM with StreamDecoderDecode, which
 * returns an Mp3Ssc status. decodeStream runs that loop with a given chunk size and collects the
 * PCM and the statuses. The handle tests cover null and foreign pointers, the ring's capacity, and
 * an output buffer too small for one frame.
 */
#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "mpeg/Crc16.h"
#include "mpeg/StreamDecoder.h"

using namespace repetora::mpeg;
using namespace repetora::test;

namespace {

// MPEG-2 22.05 kHz joint stereo with the bit reservoir in use.
class StreamDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MPEG-2 Layer III frames hold 576 samples per channel, and at 64 kbit/s lame uses the
    // reservoir, so frames borrow main data from earlier ones.
    stream_ = encodeTones(dir_, "lsf", 1.5, 22050, 2, "-b 64");
    if (stream_.empty()) GTEST_SKIP() << "sox or lame missing";
    offsets_ = frameOffsets(stream_);
    ASSERT_GT(offsets_.size(), 20u);
  }
  TempDir dir_;
  Bytes stream_;
  std::vector<std::size_t> offsets_;
};

TEST_F(StreamDecoderTest, ByteByByteFeedingGivesTheSamePcmAsOnePiece) {
  StreamRun whole = decodeStream(stream_, stream_.size());
  StreamRun bytes = decodeStream(stream_, 1);
  ASSERT_FALSE(whole.pcm.empty());
  // There is one frame per header offset, giving frames × 576 samples × 2 channels of 16-bit
  // values.
  EXPECT_EQ(whole.pcm.size(), offsets_.size() * 576 * 2);
  EXPECT_EQ(bytes.pcm, whole.pcm);
  // Feeding one byte at a time may only add "need data" or "searched" warnings. Any other warning
  // fails the test.
  for (Mp3Ssc s : bytes.all) {
    if (!SscIsWarning(s)) continue;
    EXPECT_TRUE(s == SSC_W_MPGA_SYNCNEEDDATA || s == SSC_W_MPGA_SYNCSEARCHED) << std::hex << s;
  }
}

TEST_F(StreamDecoderTest, BitShiftedStreamAfterGarbageIsFoundBitByBit) {
  // Start inside a frame whose successor borrows from the reservoir, and shift
  // everything by 3 bits so that no header is byte-aligned.
  std::size_t k = 5;
  while (k + 1 < offsets_.size() && mainDataBegin(stream_, offsets_[k + 1]) == 0) ++k;
  ASSERT_LT(k + 1, offsets_.size());
  // The tail starts 7 bytes into frame k, past its 4-byte header. The first complete frame is
  // therefore k + 1, and it borrows from reservoir bytes that lie before the cut.
  Bytes tail(stream_.begin() + static_cast<long>(offsets_[k] + 7), stream_.end());
  Bytes shifted(tail.size() + 1, 0);
  // Each byte is shifted right by 3 bits: its top 5 bits land in the low bits of its own slot and
  // its low 3 bits in the top of the next. For example, 0xFF gives 0x1F, then 0xE0.
  for (std::size_t i = 0; i < tail.size(); ++i) {
    shifted[i] |= static_cast<std::uint8_t>(tail[i] >> 3);
    shifted[i + 1] |= static_cast<std::uint8_t>(tail[i] << 5);
  }
  // With 700-byte chunks, headers also straddle feed boundaries, not just byte boundaries.
  StreamRun run = decodeStream(shifted, 700);
  ASSERT_FALSE(run.frameStatus.empty());
  // Frame k + 1 cannot reach its borrowed main data and reports SSC_I_MPGA_NOMAINDATA.
  EXPECT_EQ(run.frameStatus.front(), SSC_I_MPGA_NOMAINDATA);
  // Every frame from k + 1 to the end is found and reported, so the misalignment loses none of
  // them.
  EXPECT_EQ(run.frameStatus.size(), offsets_.size() - k - 1);
  // Once the reservoir has caught up, and the overlap and the synthesis memory
  // have been refilled (two more frames), the output is that of the aligned stream.
  StreamRun whole = decodeStream(stream_, stream_.size());
  const std::size_t frameValues = 576 * 2;
  std::size_t settle = 0;
  while (settle < run.frameStatus.size() && run.frameStatus[settle] == SSC_I_MPGA_NOMAINDATA) ++settle;
  // For example, if only the first frame lacks main data, settle is 3 and comparison starts at
  // value 3456.
  settle += 2;
  ASSERT_GT(run.pcm.size(), settle * frameValues);
  // The expected values are the last got.size() values of the aligned decode, because the shifted
  // run ends where the stream ends.
  Pcm expected(whole.pcm.end() - static_cast<long>(run.pcm.size() - settle * frameValues), whole.pcm.end());
  Pcm got(run.pcm.begin() + static_cast<long>(settle * frameValues), run.pcm.end());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t f = 0; f < got.size() / frameValues; ++f) {
    EXPECT_TRUE(std::equal(got.begin() + f * frameValues, got.begin() + (f + 1) * frameValues,
                           expected.begin() + f * frameValues)) << "frame " << f << " status " << std::hex << run.frameStatus[f + settle];
  }
}

TEST_F(StreamDecoderTest, BufferOneByteTooSmallConsumesNothing) {
  StreamDecoderHandle* h = nullptr;
  ASSERT_EQ(StreamDecoderCreate(&h, 0, 0, 0, 1), SSC_OK);
  std::uint32_t accepted = 0;
  // 8192 bytes is the ring's capacity, as the ring test shows, so the feed takes all of them.
  ASSERT_EQ(StreamDecoderFeed(h, stream_.data(), 8192, &accepted), SSC_OK);
  EXPECT_EQ(accepted, 8192u);
  std::vector<std::uint8_t> out(4608);
  // It starts at 1, so the test proves that the failing call writes 0.
  std::uint32_t written = 1;
  // One MPEG-2 stereo frame is 576 × 2 × 2 = 2304 bytes. 2303 is refused and consumes no input, so
  // the next call still returns the first frame.
  EXPECT_EQ(StreamDecoderDecode(h, out.data(), 2303, &written), SSC_E_MPGA_BUFFERTOOSMALL);
  EXPECT_EQ(written, 0u);
  Mp3Ssc s = StreamDecoderDecode(h, out.data(), 2304, &written);
  EXPECT_FALSE(SscIsWarning(s) || SscIsError(s));
  EXPECT_EQ(written, 2304u);
  StreamRun whole = decodeStream(stream_, stream_.size());
  // The first 1152 16-bit values are that frame's 576 stereo samples, compared with the one-piece
  // decode.
  EXPECT_TRUE(std::equal(whole.pcm.begin(), whole.pcm.begin() + 1152, reinterpret_cast<std::int16_t*>(out.data())));
  DecoderOutputInfo info;
  // The output info reflects the stream decoded so far: Layer III at 22.05 kHz and 64 kbit/s, with
  // 16-bit stereo output.
  ASSERT_EQ(StreamDecoderGetOutputInfo(h, &info), SSC_OK);
  EXPECT_EQ(info.layer, 3);
  EXPECT_EQ(info.versionIndex, 1);
  EXPECT_EQ(info.sampleRate, 22050);
  EXPECT_EQ(info.bitRate, 64000);
  EXPECT_EQ(info.outputChannels, 2);
  EXPECT_EQ(info.outputBitsPerSample, 16);
  EXPECT_EQ(StreamDecoderDestroy(h), SSC_OK);
}

TEST_F(StreamDecoderTest, CrcMismatchReportsAndClearsTheReservoir) {
  // -p makes lame protect each frame with a CRC. SetUp has already skipped the test if the tools
  // are missing, so an empty result here counts as a failure.
  Bytes crcStream = encodeTones(dir_, "crc", 1.5, 22050, 2, "-b 64 -p");
  ASSERT_FALSE(crcStream.empty());
  auto offsets = frameOffsets(crcStream);
  std::size_t k = 8;
  while (k + 1 < offsets.size() && mainDataBegin(crcStream, offsets[k + 1]) == 0) ++k;
  ASSERT_LT(k + 1, offsets.size());
  StreamRun clean = decodeStream(crcStream, crcStream.size());
  for (Mp3Ssc s : clean.frameStatus) EXPECT_NE(s, SSC_I_MPGA_CRCERROR);
  // Byte 4 is the first byte after the 4-byte header. Flipping bits there makes the check fail
  // while the audio data stays unchanged.
  crcStream[offsets[k] + 4] ^= 0x5A;  // the stored CRC word
  StreamRun run = decodeStream(crcStream, crcStream.size());
  // A CRC mismatch still yields a status for its frame, so the status count equals the frame
  // count.
  ASSERT_EQ(run.frameStatus.size(), offsets.size());
  EXPECT_EQ(run.frameStatus[k], SSC_I_MPGA_CRCERROR);
  // The next frame borrows main data that was thrown away.
  EXPECT_EQ(run.frameStatus[k + 1], SSC_I_MPGA_NOMAINDATA);
}

TEST(StreamDecoderSyncTest, Mpeg2LayerIIStreamNeverSyncs) {
  // MPEG-2 Layer II, 64 kbit/s, 22.05 kHz: 417-byte frames with valid headers.
  Bytes stream;
  for (int i = 0; i < 30; ++i) {
    Bytes frame(417, 0x55);
    frame[0] = 0xFF;
    frame[1] = 0xF5;
    frame[2] = 0x80;
    frame[3] = 0x04;
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  // The stream is fed in 1000-byte chunks.
  StreamRun run = decodeStream(stream, 1000);
  EXPECT_TRUE(run.pcm.empty());
  // Every status returned, not only the per-frame ones, must be SSC_W_MPGA_SYNCSEARCHED: for this
  // input the decoder keeps searching and produces no PCM.
  for (Mp3Ssc s : run.all) EXPECT_EQ(s, SSC_W_MPGA_SYNCSEARCHED) << std::hex << s;
}

TEST(StreamDecoderHandleTest, BadHandlesAndNullPointers) {
  // A null out-pointer for Create is a parameter error, while a null handle elsewhere is an
  // invalid handle.
  EXPECT_EQ(StreamDecoderCreate(nullptr, 0, 0, 0, 1), SSC_E_WRONGPARAM);
  std::uint32_t n = 0;
  std::uint8_t byte = 0;
  EXPECT_EQ(StreamDecoderFeed(nullptr, &byte, 1, &n), SSC_E_INVALIDHANDLE);
  EXPECT_EQ(StreamDecoderDecode(nullptr, &byte, 1, &n), SSC_E_INVALIDHANDLE);
  EXPECT_EQ(StreamDecoderDestroy(nullptr), SSC_E_INVALIDHANDLE);
  // A record of three words that is not a decoder handle.
  struct FakeHandle {
    std::uint32_t magic;
    void* decoder;
    void* aux;
  };
  int dummy = 0;
  FakeHandle wrongMagic{0x00736972, &dummy, &dummy};
  FakeHandle noDecoder{0x00726973, nullptr, &dummy};
  // The two records differ in their first word, and one holds a null second word. Both must be
  // refused with SSC_E_INVALIDHANDLE.
  for (FakeHandle* fake : {&wrongMagic, &noDecoder}) {
    auto* h = reinterpret_cast<StreamDecoderHandle*>(fake);
    EXPECT_EQ(StreamDecoderFeed(h, &byte, 1, &n), SSC_E_INVALIDHANDLE);
    EXPECT_EQ(StreamDecoderDecode(h, &byte, 1, &n), SSC_E_INVALIDHANDLE);
    EXPECT_EQ(StreamDecoderDestroy(h), SSC_E_INVALIDHANDLE);
  }
  StreamDecoderHandle* h = nullptr;
  ASSERT_EQ(StreamDecoderCreate(&h, 0, 0, 0, 1), SSC_OK);
  // With a valid handle, a missing result pointer gives SSC_E_WRONGPARAM instead.
  EXPECT_EQ(StreamDecoderFeed(h, &byte, 1, nullptr), SSC_E_WRONGPARAM);
  EXPECT_EQ(StreamDecoderDecode(h, &byte, 1, nullptr), SSC_E_WRONGPARAM);
  EXPECT_EQ(StreamDecoderGetOutputInfo(h, nullptr), SSC_E_WRONGPARAM);
  EXPECT_EQ(StreamDecoderDestroy(h), SSC_OK);
}

TEST(StreamDecoderHandleTest, FeedTakesWhatFitsInTheRing) {
  StreamDecoderHandle* h = nullptr;
  ASSERT_EQ(StreamDecoderCreate(&h, 0, 0, 0, 1), SSC_OK);
  Bytes junk(10000, 0);
  std::uint32_t accepted = 0;
  EXPECT_EQ(StreamDecoderFeed(h, junk.data(), 10000, &accepted), SSC_OK);
  // The ring holds 8192 bytes, and the other 1808 of the 10000 are left with the caller.
  EXPECT_EQ(accepted, 8192u);
  EXPECT_EQ(StreamDecoderFeed(h, junk.data(), 10, &accepted), SSC_OK);
  // A full ring is not an error: the feed returns SSC_OK and takes nothing.
  EXPECT_EQ(accepted, 0u);
  std::vector<std::uint8_t> out(4608);
  std::uint32_t written = 0;
  // All zero bits: searched through, then room again.
  EXPECT_EQ(StreamDecoderDecode(h, out.data(), 4608, &written), SSC_W_MPGA_SYNCSEARCHED);
  EXPECT_EQ(StreamDecoderFeed(h, junk.data(), 10000, &accepted), SSC_OK);
  // The bound allows up to 4 bytes to stay in the ring after the search.
  EXPECT_GE(accepted, 8188u);
  EXPECT_EQ(StreamDecoderDestroy(h), SSC_OK);
}

TEST(Crc16Test, KnownValue) {
  // CRC-16 with polynomial 0x8005, MSB first, initial 0xFFFF over "123456789".
  const char* text = "123456789";
  EXPECT_EQ(Crc16Update(0xFFFF, reinterpret_cast<const std::uint8_t*>(text), 9), 0xAEE7);
}

}  // namespace
