/*
 * Runs each Layer III frame through its granule pipeline. For each granule and channel it locates
 * that channel's main-data bits, reads scale factors and Huffman lines, and requantises; joint
 * stereo and the optional mono mix follow. Each output channel then goes through reordering or
 * antialiasing, IMDCT with overlap-add, and synthesis before reaching PcmOutput. Scale factors,
 * overlap and synthesis state persist across frames, so frames must arrive in stream order.
 */
#include "mpeg/Layer3Decoder.h"

#include <algorithm>
#include <cstring>

#include "mpeg/BitReader.h"
#include "mpeg/Layer3Huffman.h"
#include "mpeg/Layer3Imdct.h"
#include "mpeg/Layer3Requantize.h"
#include "mpeg/Layer3Stereo.h"
#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

void Layer3Decoder::reset() {
  for (auto& sf : sf_) sf = Layer3ScaleFactors{};
  std::memset(xr_, 0, sizeof xr_);
  std::memset(overlap_, 0, sizeof overlap_);
  for (auto& s : synthesis_) s.reset();
}

void Layer3Decoder::decodeFrame(const MpegFrameHeader& h, Layer3SideInfo& si, const std::uint8_t* mainData,
                                std::size_t bytes, bool conceal, const Layer3Options& options,
                                const PcmOutput& out) {
  const int nch = h.channels;
  const int rateRow = h.rateRow();
  const bool intensity = h.mode == 1 && (h.modeExtension & 1);
  // Concealment gives zero available bits, so every reader below sees an empty range and reads
  // zeros.
  const std::size_t availableBits = conceal ? 0 : bytes * 8;
  std::size_t start = 0;
  const int outChannels = (options.monoMix && nch == 2) ? 1 : nch;
  for (int gr = 0; gr < si.granules; ++gr) {
    int nonzero[2] = {0, 0};
    for (int ch = 0; ch < nch; ++ch) {
      Layer3GranuleChannel& gc = si.gc[gr][ch];
      const std::size_t length = static_cast<std::size_t>(gc.part2_3_length);
      const std::size_t from = std::min(start, availableBits);
      const std::size_t end = std::min(start + length, availableBits);
      // The next channel's data begins dataBits after this one's; from and end are clamped to the
      // bits actually present.
      start += static_cast<std::size_t>(gc.dataBits);
      // The reader spans from the byte holding bit from to the end of the available data. The skip
      // moves it onto the exact bit, and endBit is counted from that byte.
      BitReader br(mainData + from / 8, (availableBits - from) / 8 + ((availableBits - from) % 8 ? 1 : 0));
      br.skip(static_cast<int>(from % 8));
      const std::size_t endBit = (from % 8) + (end - from);
      if (h.lsf()) {
        ReadLayer3ScaleFactorsLsf(br, gc, intensity && ch == 1, sf_[ch]);
      } else {
        ReadLayer3ScaleFactorsMpeg1(br, gc, si.scfsi[ch], gr, sf_[ch]);
      }
      int n = 0;
      // Huffman decoding runs only if bits remain after the scale factors; otherwise n stays 0.
      if (br.position() < endBit) {
        n = DecodeLayer3Huffman(br, endBit, gc, xr_[ch]);
        n = std::min(n, options.bandLimitLines);
      }
      nonzero[ch] = Layer3Requantize(n, gc, sf_[ch], rateRow, xr_[ch]);
    }
    if (nch == 2) Layer3Stereo(xr_, nonzero, h, si.gc[gr][1], sf_[1]);
    if (outChannels == 1 && nch == 2) {
      const int n = std::max(nonzero[0], nonzero[1]);
      // Averaging runs up to the larger nonzero count, so lines present in only one channel are
      // kept.
      for (int i = 0; i < n; ++i) xr_[0][i] = (xr_[0][i] + xr_[1][i]) * 0.5f;
      nonzero[0] = n;
    }
    for (int ch = 0; ch < outChannels; ++ch) {
      granuleChannelToSubbands(si.gc[gr][ch], rateRow, ch, nonzero[ch]);
      const int keep = 32 >> out.downShift;
      if (keep < 32) {
        // With a downShift, subbands from keep up are cleared before synthesis.
        for (auto& slot : subbands_) std::memset(slot + keep, 0, sizeof(float) * static_cast<std::size_t>(32 - keep));
      }
      synthesis_[ch].slots(subbands_, 18, pcm_[ch]);
    }
    if (outChannels == 2 && !out.eightBit && out.downShift == 0) {
      // Both channels in one interleaving pass.
      auto* dst = reinterpret_cast<std::int16_t*>(out.bytes) + 2 * 576 * gr;
      ConvertToPcm16Stereo(pcm_[0], pcm_[1], 576, dst, out.clipLow);
    } else {
      for (int ch = 0; ch < outChannels; ++ch) out.write(pcm_[ch], 576, ch, gr * 576);
    }
  }
}

void Layer3Decoder::granuleChannelToSubbands(const Layer3GranuleChannel& gc, int rateRow, int ch, int nonzero) {
  float* xr = xr_[ch];
  const bool shortBlocks = gc.block_type == 2;
  // With the mixed flag the lowest subbands take the normal long window, also
  // next to start and stop windows (as the ISO reference decoder does).
  const int mixedSubbands = rateRow == 8 ? 4 : 2;
  const int longSubbands = gc.mixed_block_flag ? mixedSubbands : (shortBlocks ? 0 : 32);
  if (shortBlocks) {
    // Transmission order (band, window, line) to (band, line, window).
    const std::int16_t* sfbShort = tables::kSfbShort[rateRow];
    int sfb = gc.mixed_block_flag ? 3 : 0;
    int end = nonzero;
    // Bands are reordered only while they start below nonzero. In a band of width 4 at base,
    // window w line i moves from base + 4w + i to base + 3i + w.
    for (; sfb < 13 && 3 * sfbShort[sfb] < nonzero; ++sfb) {
      const int base = 3 * sfbShort[sfb];
      const int width = sfbShort[sfb + 1] - sfbShort[sfb];
      for (int w = 0; w < 3; ++w) {
        for (int i = 0; i < width; ++i) reorder_[base + 3 * i + w] = xr[base + w * width + i];
      }
      std::memcpy(xr + base, reorder_ + base, sizeof(float) * static_cast<std::size_t>(3 * width));
      end = base + 3 * width;
    }
    // nonzero grows to the end of the last reordered band, since its lines may now sit above the
    // old count.
    nonzero = std::max(nonzero, end);
    if (gc.mixed_block_flag) {
      Layer3Antialias(xr, 1);
      if (nonzero > 0) nonzero = std::max(nonzero, 26);
    }
  } else {
    // A border counts once a nonzero line lies within the eight lines below it: nonzero 20 gives
    // one border, and nonzero then rises to 18 + 8 = 26.
    const int borders = std::min(31, (nonzero + 7) / 18);
    Layer3Antialias(xr, borders);
    if (borders > 0) nonzero = std::max(nonzero, std::min(576, 18 * borders + 8));
  }
  // Subbands from active up hold only zero lines, so they emit their stored overlap and then clear
  // it.
  const int active = std::min(32, (nonzero + 17) / 18);
  float (*ov)[32] = overlap_[ch];
  const bool allLong = gc.block_type != 2 && !gc.mixed_block_flag;
  for (int sb0 = 0; sb0 < 32; sb0 += 8) {
    // In granules with only long windows, a group holding an active subband uses the eight-wide
    // IMDCT, which is given the count of active subbands from sb0.
    if (sb0 < active && allLong) {
      Layer3ImdctLongGroup(xr + 18 * sb0, active - sb0, gc.block_type, &ov[0][sb0], &subbands_[0][sb0]);
      continue;
    }
    for (int sb = sb0; sb < sb0 + 8; ++sb) {
      float tmp[18];
      if (sb < active) {
        float column[18];
        for (int i = 0; i < 18; ++i) column[i] = ov[i][sb];
        const int type = gc.mixed_block_flag && sb < longSubbands ? 0 : gc.block_type;
        Layer3ImdctSubband(xr + 18 * sb, type, column, tmp);
        for (int i = 0; i < 18; ++i) ov[i][sb] = column[i];
      } else {
        for (int i = 0; i < 18; ++i) {
          tmp[i] = ov[i][sb];
          ov[i][sb] = 0.0f;
        }
      }
      // Odd samples of odd subbands are negated, the frequency inversion applied before synthesis.
      if (sb & 1) {
        for (int i = 0; i < 18; i += 2) {
          subbands_[i][sb] = tmp[i];
          subbands_[i + 1][sb] = -tmp[i + 1];
        }
      } else {
        for (int i = 0; i < 18; ++i) subbands_[i][sb] = tmp[i];
      }
    }
  }
}

}  // namespace repetora::mpeg
