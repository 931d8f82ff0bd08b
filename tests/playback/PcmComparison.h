#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Comparing decoded 16-bit PCM with a reference decode. The play path may
// leave out or add whole frames at the start (a cut first frame, a VBR
// header frame), so the comparison searches a few frame offsets.
namespace repetora::test {

struct PcmComparison {
  long offsetSamples = 0;   // ours[i + offset] matches reference[i] (per channel)
  std::size_t compared = 0;  // values compared (samples x channels)
  double rmsLsb = 0;
  int maxLsb = 0;
};

// Compares ours against the first referenceLimit values of reference,
// trying ours shifted by every multiple of frameSamples from -maxFrames to
// +maxFrames; the best RMS among shifts that compare at least half of what
// the best-covered shift compares wins.
PcmComparison CompareAligned(std::span<const std::int16_t> ours,
                             std::span<const std::int16_t> reference, int channels,
                             int frameSamples, int maxFrames, std::size_t referenceLimit);

// RMS in LSB of what lies in the top 1/32 of the spectrum (the band of
// subband 31), over blocks of 1152 samples per channel.
double TopBandRmsLsb(std::span<const std::int16_t> pcm, int channels);

// Facts read from the first frame header of an MPEG audio stream.
struct StreamFacts {
  bool valid = false;
  int versionIndex = 0;
  int layerIndex = 0;
  int sampleRate = 0;
  int channels = 0;
  int frameSamples = 0;
  int frames = 0;  // whole frames counted by header lengths; 0 for free format
  std::size_t firstHeader = 0;  // offset of the first header followed by another
};
StreamFacts ReadStreamFacts(std::span<const std::uint8_t> bytes);

// Layer III main data may begin in frames before a frame. When the play path
// starts later than the stream's first frame, its first frames of output
// lack that data (and the frame after them overlaps with a wrong one): how
// many leading frames of our output not to compare.
int LeadingFramesWithoutMainData(const StreamFacts& facts, std::uint32_t playFirstFrame);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::vector<std::int16_t> ToSamples(std::span<const std::uint8_t> bytes);  // little-endian

}  // namespace repetora::test
