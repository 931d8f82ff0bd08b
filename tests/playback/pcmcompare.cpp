// pcmcompare STREAM OURS REFERENCE
// Compares our 16-bit decode of an MPEG audio stream with its reference,
// searching whole-frame offsets, and prints one line of figures:
//   offset_frames compared reference_values rms_lsb max_lsb top_band_rms_lsb
// Layer I and II references are cut to the stream's frame count. When the
// play path starts after the stream's first Layer III frame, our first frame
// (whose main data lies before the start) is left out of the comparison;
// the offset still counts it. Prints "unsupported OFFSET" when the play
// path starts at a header look-alike of another layer or version.
#include <cstdio>

#include "PcmComparison.h"
#include "mpeg/Mp3FileAnalysis.h"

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
  std::uint32_t playFirst = 0;
  int vbrKind = 0;
  const bool opened = repetora::mpeg::OpenMp3ForPlay(argv[1], playFirst, vbrKind, nullptr) >= 0;
  // A first frame of another version or layer than the stream's own is a
  // look-alike in the data: the play path does not take this stream.
  if (opened && playFirst + 1 < stream.size() && stream[playFirst + 1] != stream[facts.firstHeader + 1]) {
    std::printf("unsupported %u\n", playFirst);
    return 0;
  }
  if (ours.empty() || limit == 0) {
    std::printf("- 0 - - -\n");
    return 0;
  }
  const int skip = opened ? LeadingFramesWithoutMainData(facts, playFirst) : 0;
  const std::size_t skipValues = static_cast<std::size_t>(skip) * facts.frameSamples * facts.channels;
  if (ours.size() <= skipValues) {
    std::printf("- 0 - - -\n");
    return 0;
  }
  const PcmComparison c = CompareAligned(std::span(ours).subspan(skipValues), reference,
                                         facts.channels, facts.frameSamples, 6, limit);
  const double topBand = TopBandRmsLsb(std::span(reference.data(), limit), facts.channels);
  std::printf("%ld %zu %zu %.3f %d %.3f\n", c.offsetSamples / facts.frameSamples + skip, c.compared, limit,
              c.rmsLsb, c.maxLsb, topBand);
  return 0;
}
