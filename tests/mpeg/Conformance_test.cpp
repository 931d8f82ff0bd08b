/*
 * Decodes a few conformance bitstreams through either the slot decoder or the stream decoder. The
 * output is compared with reference PCM by RMS and by the largest single sample difference. Each
 * case is skipped when its .bit file is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DecoderTestSupport.h"
#include "TestPaths.h"

using namespace repetora::test;

namespace {

// maxRms and maxDiff are the accepted limits for this stream.
struct ConformanceCase {
  const char* name;
  bool stream;        // through the stream decoder, else the slot decoder
  double maxRms;
  int maxDiff;
};

class QuickConformanceTest : public ::testing::TestWithParam<ConformanceCase> {};

// A few ISO streams against their reference output (the full set is scripts/conformance.sh).
TEST_P(QuickConformanceTest, MatchesReference) {
  const ConformanceCase c = GetParam();
  const std::string base = vectorDir() + "/" + c.name;
  if (!std::filesystem::exists(base + ".bit")) GTEST_SKIP() << "no conformance streams";
  Bytes bit = readFile(base + ".bit");
  Pcm ref = readPcm(base + ".pcm");
  // The stream decoder is fed 4096-byte pieces.
  Pcm ours = c.stream ? decodeStream(bit, 4096).pcm : decodeSlot(bit);
  ASSERT_FALSE(ours.empty());
  // Only the common length is compared, but more than half of the reference must have been
  // produced.
  const std::size_t n = std::min(ours.size(), ref.size());
  ASSERT_GT(n, ref.size() / 2);
  int maxDiff = 0;
  const double rms = rmsDiff(ours, ref, 0, n, &maxDiff);
  EXPECT_LE(rms, c.maxRms);
  EXPECT_LE(maxDiff, c.maxDiff);
}

INSTANTIATE_TEST_SUITE_P(Streams, QuickConformanceTest,
                         ::testing::Values(ConformanceCase{"l1-fl8", false, 1.0, 2},
                                           ConformanceCase{"l2-fl13", false, 1.0, 2},
                                           ConformanceCase{"l3-si_block", false, 1.0, 2},
                                           ConformanceCase{"M2L3_compl24", true, 1.0, 2}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "l1-fl8"
                           // becomes "l1_fl8".
                           std::string n = info.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

}  // namespace
