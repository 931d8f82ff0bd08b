// pcmcompare STREAM OURS REFERENCE
// Compares our 16-bit decode of an MPEG audio stream with its reference,
// searching whole-frame offsets, and prints one line of figures:
//   offset_frames compared reference_values rms_lsb max_lsb top_band_rms_lsb
// Layer I and II references are cut to the stream's frame count.
#include <cstdio>

#include "PcmComparison.h"

using namespace repetora::test;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: pcmcompare STREAM OURS REFERENCE\n", stderr);
    return 2;
  }
  const auto stream = ReadFileBytes(argv[1]);
  const StreamFacts facts = ReadStreamFacts(stream);
  if (!facts.valid) {
    std::fprintf(stderr, "pcmcompare: %s: no MPEG audio header\n", argv[1]);
    return 1;
  }
  const auto ours = ToSamples(ReadFileBytes(argv[2]));
  const auto reference = ToSamples(ReadFileBytes(argv[3]));
  std::size_t limit = reference.size();
  if (facts.layerIndex < 2 && facts.frames > 0) {
    const std::size_t frames = static_cast<std::size_t>(facts.frames) * facts.frameSamples * facts.channels;
    if (frames < limit) limit = frames;
  }
  if (ours.empty() || limit == 0) {
    std::printf("- 0 - - -\n");
    return 0;
  }
  const PcmComparison c =
      CompareAligned(ours, reference, facts.channels, facts.frameSamples, 4, limit);
  const double topBand = TopBandRmsLsb(std::span(reference.data(), limit), facts.channels);
  std::printf("%ld %zu %zu %.3f %d %.3f\n", c.offsetSamples / facts.frameSamples, c.compared, limit,
              c.rmsLsb, c.maxLsb, topBand);
  return 0;
}
