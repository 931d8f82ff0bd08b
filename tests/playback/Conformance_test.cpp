// The ISO/IEC 11172-4 compliance streams and MPEG-2 LSF Layer III streams,
// decoded through the play path and compared with their reference output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "DecodeHelpers.h"
#include "PcmComparison.h"
#include "TestPaths.h"

namespace repetora::test {
namespace {

// ISO limited accuracy: RMS below 2^-11/sqrt(12) of full scale.
constexpr double kLimitedAccuracyLsb = 4.6188;

struct ConformanceCase {
  const char* stream;
  int offsetFrames;  // ours[i + offset] = reference[i], in frames
  bool bandLimited;  // the reference carries sound in subband 31
};

// Target: RMS <= 1 LSB and max <= 2 LSB, except where the slot decoder's
// deliberate band limit (no subband 31 in Layers I/II, no Layer III lines at
// or above 18 x the subband limit) removes sound the reference has: there
// the difference must be what the reference carries in that band.
// Offsets are what the play path gives: it starts at the first frame the
// analysis accepts. l3-si: the analysis passes over frame 0 (its padding
// changes the distance to the next headers), so we start one frame late.
// l3-sin1k0db: the reference leaves out the frames before the third whole
// one; we start at the first whole frame.
const ConformanceCase kCases[] = {
    {"l1-fl1", 0, false},  {"l1-fl2", 0, false},  {"l1-fl3", 0, false},
    {"l1-fl4", 0, false},  {"l1-fl5", 0, false},  {"l1-fl8", 0, false},  {"l1-fl6", 0, true},   {"l2-fl10", 0, false},
    {"l2-fl11", 0, false}, {"l2-fl12", 0, false}, {"l2-fl13", 0, false},
    {"l2-fl14", 0, false}, {"l2-fl15", 0, false}, {"l3-compl", 0, false},
    {"l3-he_32khz", 0, false}, {"l3-he_44khz", 0, false}, {"l3-he_48khz", 0, false},
    {"l3-si", -1, false},  {"l3-sin1k0db", 2, false},
    {"M2L3_bitrate_16_all", 0, false}, {"M2L3_bitrate_22_all", 0, false},
    {"M2L3_bitrate_24_all", 0, false}, {"M2L3_compl24", 0, false},
};

class Conformance : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(Conformance, MatchesTheReference) {
  const ConformanceCase& c = GetParam();
  const std::string base = vectorDir() + "/" + c.stream;
  if (!std::filesystem::exists(base + ".bit")) GTEST_SKIP() << "no conformance streams";

  const auto stream = ReadFileBytes(base + ".bit");
  const StreamFacts facts = ReadStreamFacts(stream);
  ASSERT_TRUE(facts.valid);
  const auto reference = ToSamples(ReadFileBytes(base + ".pcm"));
  // Layer I and II references are padded after the stream's frames.
  std::size_t limit = reference.size();
  if (facts.layerIndex < 2) {
    limit = std::min(limit, static_cast<std::size_t>(facts.frames) * facts.frameSamples * facts.channels);
  }

  const PlayPathDecode d = DecodeLikePlayback(base + ".bit");
  ASSERT_GE(d.openResult, 0) << "the play path does not take " << c.stream;
  ASSERT_EQ(d.analysis.channels, facts.channels);

  // A first frame whose main data lies before where the play path starts
  // is not comparable.
  const int skip = LeadingFramesWithoutMainData(facts, d.firstFrameOffset);
  const std::size_t skipValues = static_cast<std::size_t>(skip) * facts.frameSamples * facts.channels;
  ASSERT_GT(d.samples.size(), skipValues);
  PcmComparison cmp = CompareAligned(std::span(d.samples).subspan(skipValues), reference,
                                     facts.channels, facts.frameSamples, 6, limit);
  cmp.offsetSamples += static_cast<long>(skip) * facts.frameSamples;
  RecordProperty("rms_lsb", std::to_string(cmp.rmsLsb));
  RecordProperty("max_lsb", std::to_string(cmp.maxLsb));
  EXPECT_EQ(cmp.offsetSamples, static_cast<long>(c.offsetFrames) * facts.frameSamples);
  // The play path leaves out the end of the file (the last frame and the
  // short last chunk), never more than a few frames.
  const long frameValues = static_cast<long>(facts.frameSamples) * facts.channels;
  const long notReached = std::max(0L, -cmp.offsetSamples / facts.frameSamples) + skip +
                          EndFramesNotPlayed(facts, stream.size(), d.chunkSize);
  EXPECT_GE(static_cast<long>(cmp.compared) + notReached * frameValues, static_cast<long>(limit))
      << "compared " << cmp.compared << " of " << limit;
  if (c.bandLimited) {
    // All of the difference is the band the decoder leaves out.
    const double topBand = TopBandRmsLsb(std::span(reference.data(), limit), facts.channels);
    EXPECT_GT(topBand, 1.0);
    EXPECT_LE(cmp.rmsLsb, 1.25 * topBand + 1.0) << "top band " << topBand;
  } else {
    EXPECT_LT(cmp.rmsLsb, kLimitedAccuracyLsb);
    EXPECT_LE(cmp.rmsLsb, 1.0);
    EXPECT_LE(cmp.maxLsb, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Conformance, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.stream;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

// Streams the play path cannot take, and why: the first-frame search of
// the analysis settles on a header look-alike in the data (a "Layer I"
// header) instead of the real frames. l3-he_free is free format, whose frames
// the search cannot confirm; in l3-si_block look-alikes with 0xFF as their
// second byte come before the first real frame.
TEST(ConformanceUnsupported, PlayPathStartsAtALookAlike) {
  for (const char* stream : {"l3-he_free", "l3-si_block"}) {
    const std::string path = vectorDir() + "/" + stream + ".bit";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no conformance streams";
    const PlayPathDecode d = DecodeLikePlayback(path);
    if (d.openResult < 0) continue;  // refused outright: also not taken
    const auto bytes = ReadFileBytes(path);
    const StreamFacts facts = ReadStreamFacts(bytes);
    ASSERT_LT(d.firstFrameOffset + 1, bytes.size());
    EXPECT_NE(bytes[d.firstFrameOffset + 1], bytes[facts.firstHeader + 1])
        << "the play path now finds the frames of " << stream << ": add it to kCases";
  }
}

}  // namespace
}  // namespace repetora::test
