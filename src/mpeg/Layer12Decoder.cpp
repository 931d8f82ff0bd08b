#include "mpeg/Layer12Decoder.h"

#include <algorithm>
#include <cstring>

#include "mpeg/BitReader.h"
#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

// Dequantisation constants and ungrouping tables, built once by the constructor of the static
// kTables.
struct Layer12Tables {
  // Layer I: by bits per sample (2..15).
  float l1Factor[16];
  float l1Offset[16];
  // Layer II: by quantisation class.
  float l2Factor[17];
  float l2Offset[17];
  // Ungrouping of 3-, 5- and 9-level codes into three values each.
  std::uint8_t group3[32][3];
  std::uint8_t group5[128][3];
  std::uint8_t group9[1024][3];

  Layer12Tables() {
    for (int nb = 0; nb < 16; ++nb) {
      double levels = static_cast<double>((1 << nb) - 1);
      l1Factor[nb] = nb >= 2 ? static_cast<float>(2.0 / levels) : 0.0f;
      l1Offset[nb] = nb >= 2 ? static_cast<float>((1 << (nb - 1)) - 1) : 0.0f;
    }
    for (int c = 0; c < 17; ++c) {
      double levels = tables::kL2QuantClasses[c].levels;
      l2Factor[c] = static_cast<float>(2.0 / levels);
      l2Offset[c] = static_cast<float>((levels - 1) / 2);
    }
    fill(group3, 32, 3);
    fill(group5, 128, 5);
    fill(group9, 1024, 9);
  }
  static void fill(std::uint8_t (*t)[3], int codes, int levels) {
    for (int code = 0; code < codes; ++code) {
      // Digit k of the code in base levels is value k: with levels 3, code 23 = 2 + 1*3 + 2*9
      // gives 2, 1, 2.
      t[code][0] = static_cast<std::uint8_t>(code % levels);
      t[code][1] = static_cast<std::uint8_t>(code / levels % levels);
      // Codes past levels^3 are invalid; keep their values in range.
      t[code][2] = static_cast<std::uint8_t>(std::min(code / (levels * levels), levels - 1));
    }
  }
};

const Layer12Tables kTables;

inline const Layer12Tables& layer12Tables() { return kTables; }

}  // namespace

void Layer12Decoder::reset() {
  for (auto& s : synthesis_) s.reset();
  std::memset(samples_, 0, sizeof samples_);
}

int Layer12Decoder::layer2Table(const MpegFrameHeader& h) {
  // Every header with a nonzero versionIndex uses table 4, whatever its bit rate.
  if (h.versionIndex != 0) return 4;
  if (!Layer2ModeAllowed(h)) return -1;
  // Table choice follows the bit rate per channel: 192 kbps stereo at 44100 Hz gives 96, which
  // fails the first test and returns 1.
  const int perChannel = h.bitRateKbps / (h.channels == 1 ? 1 : 2);
  const int fs = h.sampleRate;
  if ((fs == 48000 && perChannel >= 56) || (perChannel >= 56 && perChannel <= 80)) return 0;
  if (fs != 48000 && perChannel >= 96) return 1;
  if (fs != 32000 && perChannel <= 48) return 2;
  return 3;
}

void Layer12Decoder::synthesize(int channels, int slots, int firstSlot, const PcmOutput& out) {
  for (int ch = 0; ch < channels; ++ch) {
    synthesis_[ch].slots(samples_[ch], slots, pcm_);
    out.write(pcm_, 32 * slots, ch, 32 * firstSlot);
  }
}

bool Layer12Decoder::decodeFrame(const MpegFrameHeader& h, const std::uint8_t* frame, std::size_t bytes,
                                 int subbandLimit, const PcmOutput& out) {
  const Layer12Tables& t = layer12Tables();
  // The allocation starts after the 4-byte header and, when present, the 16-bit CRC.
  const std::size_t headerBytes = h.hasCrc ? 6 : 4;
  if (bytes < headerBytes) return false;
  BitReader br(frame + headerBytes, bytes - headerBytes);
  const int nch = h.channels;
  const int limit = std::clamp(subbandLimit, 0, 32);

  if (h.layer == 1) {
    // In joint stereo, subbands from bound up share one allocation and one sample set; mode
    // extension 1 puts bound at 8.
    const int bound = h.mode == 1 ? std::min(32, (h.modeExtension + 1) * 4) : 32;
    int alloc[2][32] = {};
    int scale[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) alloc[ch][sb] = static_cast<int>(br.read(4));
      // Copying the allocation lets scale-factor reading and the shared samples below treat both
      // channels alike.
      if (sb >= bound) alloc[1][sb] = alloc[0][sb];
      for (int ch = 0; ch < nch; ++ch) {
        if (alloc[ch][sb] == 15) alloc[ch][sb] = 0;  // forbidden value
      }
    }
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < nch; ++ch) {
        if (alloc[ch][sb]) scale[ch][sb] = static_cast<int>(br.read(6));
      }
    }
    for (int s = 0; s < 12; ++s) {
      for (int sb = 0; sb < 32; ++sb) {
        if (sb < bound) {
          for (int ch = 0; ch < nch; ++ch) {
            const int nb = alloc[ch][sb] ? alloc[ch][sb] + 1 : 0;
            float v = 0.0f;
            if (nb) {
              const float raw = static_cast<float>(br.read(nb));
              v = (raw - t.l1Offset[nb]) * t.l1Factor[nb] * tables::kL12ScaleFactor[scale[ch][sb]];
            }
            // Samples are read even above limit, so the reader stays aligned; only the stored
            // value is zeroed.
            samples_[ch][s][sb] = sb < limit ? v : 0.0f;
          }
        } else {
          const int nb = alloc[0][sb] ? alloc[0][sb] + 1 : 0;
          float q = 0.0f;
          // One quantised value per shared subband, scaled by each channel's own scale factor.
          if (nb) q = (static_cast<float>(br.read(nb)) - t.l1Offset[nb]) * t.l1Factor[nb];
          for (int ch = 0; ch < nch; ++ch) {
            samples_[ch][s][sb] = sb < limit ? q * tables::kL12ScaleFactor[scale[ch][sb]] : 0.0f;
          }
        }
      }
    }
    synthesize(nch, 12, 0, out);
    return true;
  }

  const int table = layer2Table(h);
  if (table < 0) return false;
  const int sblimit = tables::kL2SbLimit[table];
  // Bound is capped at sblimit, since no allocation is read above it.
  const int bound = h.mode == 1 ? std::min(sblimit, (h.modeExtension + 1) * 4) : sblimit;
  int alloc[2][32] = {};
  int scfsi[2][32] = {};
  int scale[2][32][3] = {};
  for (int sb = 0; sb < sblimit; ++sb) {
    const int nbal = tables::kL2Nbal[table][sb];
    for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) alloc[ch][sb] = static_cast<int>(br.read(nbal));
    if (sb >= bound) alloc[1][sb] = alloc[0][sb];
  }
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (alloc[ch][sb]) scfsi[ch][sb] = static_cast<int>(br.read(2));
    }
  }
  for (int sb = 0; sb < sblimit; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (!alloc[ch][sb]) continue;
      int* s = scale[ch][sb];
      // scfsi picks how many of the three part scale factors are sent and which parts share one: 1
      // shares the first two, 2 all three, 3 the last two.
      switch (scfsi[ch][sb]) {
        case 0:
          s[0] = static_cast<int>(br.read(6));
          s[1] = static_cast<int>(br.read(6));
          s[2] = static_cast<int>(br.read(6));
          break;
        case 1:
          s[0] = s[1] = static_cast<int>(br.read(6));
          s[2] = static_cast<int>(br.read(6));
          break;
        case 2:
          s[0] = s[1] = s[2] = static_cast<int>(br.read(6));
          break;
        default:
          s[0] = static_cast<int>(br.read(6));
          s[1] = s[2] = static_cast<int>(br.read(6));
          break;
      }
    }
  }
  // Reads the three samples of one granule of one subband, as offsets from the middle.
  auto readTriple = [&](int cls, float* v) {
    const tables::L2QuantClass& q = tables::kL2QuantClasses[cls];
    if (q.grouped) {
      // Masking bounds the index to each table's size.
      const unsigned code = br.read(q.bits);
      const std::uint8_t* g = q.levels == 3 ? t.group3[code & 31] : q.levels == 5 ? t.group5[code & 127]
                                                                                  : t.group9[code & 1023];
      for (int k = 0; k < 3; ++k) v[k] = (static_cast<float>(g[k]) - t.l2Offset[cls]) * t.l2Factor[cls];
    } else {
      for (int k = 0; k < 3; ++k) {
        v[k] = (static_cast<float>(br.read(q.bits)) - t.l2Offset[cls]) * t.l2Factor[cls];
      }
    }
  };
  for (int gr = 0; gr < 12; ++gr) {
    // Each part's scale factor covers four granules of three samples, so granules 0..3 use part 0.
    const int part = gr / 4;
    for (int sb = 0; sb < 32; ++sb) {
      // Subbands from sblimit up carry nothing; their slots are zeroed every frame because
      // samples_ persists.
      if (sb >= sblimit) {
        for (int ch = 0; ch < nch; ++ch) {
          for (int k = 0; k < 3; ++k) samples_[ch][3 * gr + k][sb] = 0.0f;
        }
        continue;
      }
      float v[2][3] = {};
      if (sb < bound) {
        for (int ch = 0; ch < nch; ++ch) {
          if (alloc[ch][sb]) readTriple(tables::kL2AllocClass[table][sb][alloc[ch][sb]], v[ch]);
        }
      } else if (alloc[0][sb]) {
        readTriple(tables::kL2AllocClass[table][sb][alloc[0][sb]], v[0]);
        // v[1] is filled whatever nch is, but it is read only for a second channel.
        for (int k = 0; k < 3; ++k) v[1][k] = v[0][k];
      }
      for (int ch = 0; ch < nch; ++ch) {
        // An unallocated subband leaves v at zero and also gets scale factor 0.
        const float sf = alloc[ch][sb] && sb < limit ? tables::kL12ScaleFactor[scale[ch][sb][part]] : 0.0f;
        for (int k = 0; k < 3; ++k) samples_[ch][3 * gr + k][sb] = v[ch][k] * sf;
      }
    }
  }
  synthesize(nch, 36, 0, out);
  return true;
}

}  // namespace repetora::mpeg
