/*
 * Helpers for comparing our decoded 16-bit PCM with a reference decode. parseHeader reads one
 * four-byte MPEG audio frame header into version, layer, rate, channels, samples per frame and
 * byte length; ReadStreamFacts uses it to find the first header that another header follows and to
 * count whole frames from there. CompareAligned slides our PCM against the reference by whole
 * frames and keeps the best RMS, TopBandRmsLsb measures energy in the top 1/32 of the spectrum
 * with a windowed DFT, and the remaining functions load files and turn little-endian bytes into
 * samples.
 */
#include "PcmComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace repetora::test {
namespace {

// Kilobit rates indexed by version group (0 for MPEG-1, 1 for MPEG-2 and 2.5), layer index as set
// by parseHeader, and the four-bit bit rate index of the header; index 0 holds 0, which
// parseHeader treats as free format.
constexpr int kKbps[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
// Sample rates indexed by parseHeader's version index and the two-bit rate index.
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct Header {
  int version, layer, rate, channels, samples, length;
};

// Reads p[0] to p[3], so the caller must ensure four bytes remain. Returns false on a missing sync
// or a reserved version, layer or rate index.
bool parseHeader(const std::uint8_t* p, Header& h) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int id = (p[1] >> 3) & 3;
  if (id == 1) return false;
  // Header id 3 becomes version 0, id 2 becomes 1 and id 0 becomes 2, the order of the rows of
  // kRates.
  h.version = id == 3 ? 0 : id == 2 ? 1 : 2;
  const int layerBits = (p[1] >> 1) & 3;
  if (layerBits == 0) return false;
  // Layer bits 3, 2 and 1 become layer indices 0, 1 and 2, so index 2 is Layer III.
  h.layer = 3 - layerBits;
  const int rateIndex = (p[2] >> 2) & 3;
  if (rateIndex == 3) return false;
  h.rate = kRates[h.version][rateIndex];
  // Channel mode 3 is the only mono mode; every other mode counts as two channels.
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  static constexpr int kSamples[2][3] = {{384, 1152, 1152}, {384, 1152, 576}};
  h.samples = kSamples[h.version == 0 ? 0 : 1][h.layer];
  const int bitRate = kKbps[h.version == 0 ? 0 : 1][h.layer][p[2] >> 4] * 1000;
  const int pad = (p[2] >> 1) & 1;
  if (bitRate == 0) {
    // A zero length marks free format, whose frame length the header does not give; callers test
    // for it.
    h.length = 0;
  } else if (h.layer == 0) {
    h.length = (12 * bitRate / h.rate + pad) * 4;
  } else if (h.layer == 2 && h.version != 0) {
    h.length = 72 * bitRate / h.rate + pad;
  } else {
    // E.g. MPEG-1 Layer III at 128 kbps and 44100 Hz: 144 * 128000 / 44100 = 417 after integer
    // division, 418 with padding.
    h.length = 144 * bitRate / h.rate + pad;
  }
  return true;
}

}  // namespace

PcmComparison CompareAligned(std::span<const std::int16_t> ours,
                             std::span<const std::int16_t> reference, int channels,
                             int frameSamples, int maxFrames, std::size_t referenceLimit) {
  // Counts are in frames (samples per channel); referenceLimit caps how much of the reference
  // takes part.
  const long refFrames = static_cast<long>(std::min(referenceLimit, reference.size()) / channels);
  const long ourFrames = static_cast<long>(ours.size() / channels);
  struct Candidate {
    PcmComparison c;
    double sumSq = 0;
  };
  std::vector<Candidate> results;
  for (int k = -maxFrames; k <= maxFrames; ++k) {
    // Offsets move in whole frames of frameSamples, e.g. k = -1 with 1152 gives -1152, so
    // reference frames from 1152 on are compared with ours from 0.
    const long offset = static_cast<long>(k) * frameSamples;
    const long first = std::max(0L, -offset);
    // first and last bound reference frames whose shifted index stays inside both signals; when
    // they do not overlap the candidate keeps compared at 0.
    const long last = std::min(refFrames, ourFrames - offset);
    Candidate cand;
    cand.c.offsetSamples = offset;
    if (last > first) {
      for (long i = first * channels; i < last * channels; ++i) {
        // ours is indexed by the reference index plus the offset scaled by channels, keeping
        // channels interleaved in step.
        const int d = std::abs(static_cast<int>(ours[i + offset * channels]) - reference[i]);
        cand.sumSq += static_cast<double>(d) * d;
        cand.c.maxLsb = std::max(cand.c.maxLsb, d);
      }
      cand.c.compared = static_cast<std::size_t>((last - first) * channels);
      cand.c.rmsLsb = std::sqrt(cand.sumSq / static_cast<double>(cand.c.compared));
    }
    results.push_back(cand);
  }
  std::size_t mostCompared = 0;
  for (const auto& r : results) mostCompared = std::max(mostCompared, r.c.compared);
  PcmComparison best;
  bool found = false;
  for (const auto& r : results) {
    // Shifts with no overlap, or with less than half the overlap of the best-covered shift, are
    // skipped so a tiny overlap cannot win with a low RMS by chance.
    if (r.c.compared == 0 || r.c.compared * 2 < mostCompared) continue;
    // Strict less-than keeps the first of equal RMS values, i.e. the most negative shift; if
    // nothing qualifies the default result with compared 0 is returned.
    if (!found || r.c.rmsLsb < best.rmsLsb) {
      best = r.c;
      found = true;
    }
  }
  return best;
}

double TopBandRmsLsb(std::span<const std::int16_t> pcm, int channels) {
  // Blocks of 1152 frames per channel; a trailing partial block is not measured.
  constexpr int kBlock = 1152;
  const std::size_t frames = pcm.size() / channels;
  double energy = 0;
  std::size_t count = 0;
  // Plain DFT over the top 1/32 of the bins only; with a Hann window so that
  // strong low tones do not leak into the band.
  const int firstBin = kBlock / 2 * 31 / 32;
  std::vector<double> window(kBlock), cosTable(kBlock), sinTable(kBlock);
  double windowPower = 0;
  for (int n = 0; n < kBlock; ++n) {
    window[n] = 0.5 - 0.5 * std::cos(2 * M_PI * n / kBlock);
    // The window's summed square scales the result back to the power of the unwindowed signal.
    windowPower += window[n] * window[n];
    cosTable[n] = std::cos(2 * M_PI * n / kBlock);
    sinTable[n] = std::sin(2 * M_PI * n / kBlock);
  }
  for (int ch = 0; ch < channels; ++ch) {
    for (std::size_t start = 0; start + kBlock <= frames; start += kBlock) {
      for (int k = firstBin; k <= kBlock / 2; ++k) {
        double re = 0, im = 0;
        for (int n = 0; n < kBlock; ++n) {
          const double x = pcm[(start + n) * channels + ch] * window[n];
          // k * n modulo the block length picks the matching entry of the one-period cos and sin
          // tables instead of calling them again.
          const int idx = static_cast<int>((static_cast<long>(k) * n) % kBlock);
          re += x * cosTable[idx];
          im -= x * sinTable[idx];
        }
        // Parseval: the bin pair k and N-k carries twice this power.
        const double factor = (k == kBlock / 2) ? 1.0 : 2.0;
        // Dividing by N times the window power makes each block add the band's mean square per
        // sample, so averaging over blocks and taking the root gives an RMS in LSB.
        energy += factor * (re * re + im * im) / (kBlock * windowPower);
      }
      // count grows once per channel per block, so the average runs over all channels' blocks
      // together.
      ++count;
    }
  }
  // Returns 0 when no channel has a whole block.
  return count ? std::sqrt(energy / static_cast<double>(count)) : 0.0;
}

StreamFacts ReadStreamFacts(std::span<const std::uint8_t> bytes) {
  StreamFacts facts;
  Header first{};
  std::size_t at = 0;
  // Scans byte by byte, so a stray sync pattern in a tag is passed over unless a second valid
  // header sits where its length points.
  for (; at + 4 <= bytes.size(); ++at) {
    Header h{};
    if (!parseHeader(bytes.data() + at, h)) continue;
    // Taken when a second header follows where this one says (or always for
    // free format, whose length the header does not give).
    if (h.length == 0 ||
        (at + h.length + 4 <= bytes.size() && parseHeader(bytes.data() + at + h.length, first))) {
      first = h;
      break;
    }
  }
  // The loop only ends with at + 4 beyond the end when no header qualified; then facts stays
  // invalid.
  if (at + 4 > bytes.size()) return facts;
  facts.valid = true;
  facts.firstHeader = at;
  facts.versionIndex = first.version;
  facts.layerIndex = first.layer;
  facts.sampleRate = first.rate;
  facts.channels = first.channels;
  facts.frameSamples = first.samples;
  // Free format has no lengths to walk, so frames stays 0.
  if (first.length == 0) return facts;
  while (at + 4 <= bytes.size()) {
    Header h{};
    // Walking stops at the first byte that is not a header or a frame running past the end; a zero
    // length must stop it too, or at would never advance.
    if (!parseHeader(bytes.data() + at, h) || h.length == 0 || at + h.length > bytes.size()) break;
    ++facts.frames;
    at += h.length;
  }
  return facts;
}

// Returns 4 only for Layer III streams whose play start lies past the first header; every other
// case compares from the start.
int LeadingFramesWithoutMainData(const StreamFacts& facts, std::uint32_t playFirstFrame) {
  // The reservoir reaches back up to 511 bytes (255 for MPEG-2 and 2.5,
  // whose frames are short), so the first two or three frames may be short
  // of data, and the next one still overlaps with a wrong granule.
  return facts.layerIndex == 2 && playFirstFrame > facts.firstHeader ? 4 : 0;
}

// Reads in 64 KiB chunks; a file that cannot be opened gives an empty vector, the same as an empty
// file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<std::uint8_t> data;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

std::vector<std::int16_t> ToSamples(std::span<const std::uint8_t> bytes) {
  // An odd trailing byte is dropped.
  std::vector<std::int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return s;
}

}  // namespace repetora::test
