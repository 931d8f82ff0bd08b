// Real encoder output (lame, twolame, ffmpeg; see scripts/fixtures/decoder.sh)
// decoded through the play path and by mpg123 as an independent reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DecodeHelpers.h"
#include "PcmComparison.h"
#include "TestPaths.h"

namespace repetora::test {
namespace {

struct EncodedCase {
  const char* file;
  bool bandLimited = false;  // the encoder puts sound in subband 31
};

// mpg123 leaves out the VBR/Info header frame that lame and ffmpeg write.
// The play path decodes it (a silent frame, offset +1) when the first-frame
// search accepts it, which needs the next two frames at the same distance;
// otherwise it starts at the first frame that has them (offset 0 or below,
// and those first frames lack the main data that lies before them).
const EncodedCase kCases[] = {
    {"l3-44k-cbr128-joint.mp3"},   {"l3-44k-vbr-stereo.mp3"},    {"l3-48k-cbr320-stereo.mp3"},
    {"l3-32k-cbr64-mono.mp3"},     {"l3-44k-crc-160.mp3"},       {"l3-44k-vbr-noheader.mp3"},
    {"l3-44k-id3v2-big.mp3"},      {"l3-22k-cbr64-joint.mp3"},   {"l3-24k-vbr-mono.mp3"},
    {"l3-16k-cbr32-stereo.mp3"},   {"l3-22k-speech-mono.mp3"},   {"l3-11k-cbr32-stereo.mp3"},
    {"l3-12k-vbr-joint.mp3"},      {"l3-8k-cbr16-mono.mp3"},     {"l2-48k-twolame-192.mp2"},
    {"l2-32k-twolame-mono-64.mp2"}, {"l2-44k-ffmpeg-224.mp2"},   {"l3-44k-ffmpeg-lame-vbr.mp3"},
    {"l3-24k-ffmpeg-lame-mono.mp3"},
    // libshine has no low-pass: its frames carry lines up to 576, above the
    // slot decoder's deliberate band limit (lines at or above 18 x 31 are
    // zeroed), and the source has sound up there.
    {"l3-48k-shine-128.mp3", true},
};

std::vector<std::int16_t> DecodeWithMpg123(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const std::string cmd = "mpg123 --no-gapless -q -s '" + path + "' 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {};
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  pclose(p);
  return ToSamples(bytes);
}

class EncoderComparison : public ::testing::TestWithParam<EncodedCase> {};

TEST_P(EncoderComparison, MatchesMpg123) {
  const EncodedCase& c = GetParam();
  const std::string path = fixture(std::string("decoder/") + c.file);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing: " << path;

  const auto stream = ReadFileBytes(path);
  const StreamFacts facts = ReadStreamFacts(stream);
  ASSERT_TRUE(facts.valid);
  const auto reference = DecodeWithMpg123(path);
  ASSERT_FALSE(reference.empty()) << "mpg123 gave nothing";

  const PlayPathDecode d = DecodeLikePlayback(path);
  ASSERT_GE(d.openResult, 0);
  ASSERT_EQ(d.analysis.channels, facts.channels);
  const int skip = LeadingFramesWithoutMainData(facts, d.firstFrameOffset);
  const std::size_t skipValues = static_cast<std::size_t>(skip) * facts.frameSamples * facts.channels;
  ASSERT_GT(d.samples.size(), skipValues);
  PcmComparison cmp = CompareAligned(std::span(d.samples).subspan(skipValues), reference,
                                     facts.channels, facts.frameSamples, 12, reference.size());
  cmp.offsetSamples += static_cast<long>(skip) * facts.frameSamples;
  RecordProperty("rms_lsb", std::to_string(cmp.rmsLsb));
  RecordProperty("max_lsb", std::to_string(cmp.maxLsb));
  std::printf("%-30s offset %+ld frames, compared %zu of %zu, rms %.3f, max %d\n", c.file,
              cmp.offsetSamples / facts.frameSamples, cmp.compared, reference.size(), cmp.rmsLsb,
              cmp.maxLsb);
  // Where the play path starts depends on the frame lengths at the start of
  // the file; it never starts before the VBR header frame and never skips
  // more than a few frames.
  EXPECT_LE(cmp.offsetSamples, static_cast<long>(facts.frameSamples));
  EXPECT_GE(cmp.offsetSamples, -6L * facts.frameSamples);
  // Besides the frames before where it starts (and those not compared after
  // a late start) the play path leaves out only the end of the file: the
  // last frame and the short last chunk.
  const long frameValues = static_cast<long>(facts.frameSamples) * facts.channels;
  const long notReached = std::max(0L, -cmp.offsetSamples / facts.frameSamples) + skip +
                          EndFramesNotPlayed(facts, stream.size(), d.chunkSize);
  EXPECT_GE(static_cast<long>(cmp.compared) + notReached * frameValues,
            static_cast<long>(reference.size()))
      << "compared " << cmp.compared << " of " << reference.size();
  if (c.bandLimited) {
    // All of the difference is the band the decoder leaves out.
    const double topBand = TopBandRmsLsb(reference, facts.channels);
    EXPECT_GT(topBand, 1.0);
    EXPECT_LE(cmp.rmsLsb, 1.25 * topBand + 1.0) << "top band " << topBand << ", max " << cmp.maxLsb;
  } else {
    EXPECT_LE(cmp.rmsLsb, 1.0) << "max " << cmp.maxLsb;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EncoderComparison, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace repetora::test
