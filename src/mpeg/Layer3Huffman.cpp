#include "mpeg/Layer3Huffman.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

// |x|^(4/3) for every value a big-values pair can carry (15 + 2^13 - 1).
struct Pow43Table {
  float v[8207];
  Pow43Table() {
    for (int i = 0; i < 8207; ++i) v[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
  }
};
const Pow43Table kPow43;

// magnitude with its sign bit set when sign is 1.
inline float withSign(float magnitude, std::uint32_t sign) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | (sign << 31));
}

// 0, 1 or -1 from a count1 magnitude bit and its sign bit.
inline float unitWithSign(std::uint32_t one, std::uint32_t sign) {
  return std::bit_cast<float>((one * 0x3F800000u) | (sign << 31));
}

// One code from a multi-level lookup; returns its value. The cache must hold
// enough bits for the longest code (19).
inline unsigned decodeValue(BitReader& br, const tables::HuffTable& t) {
  int bits = t.bits;
  std::uint32_t e = tables::kHuffLookup[t.start + br.peekFilled(bits)];
  while (e & tables::kHuffLink) {
    br.skipFilled(bits);
    bits = static_cast<int>((e >> 24) & 0x1F);
    e = tables::kHuffLookup[(e & 0xFFFFFF) + br.peekFilled(bits)];
  }
  br.skipFilled(static_cast<int>((e >> 8) & 0x1F));
  return e & 0xFF;
}

inline int decodeLines(BitReader& br, std::size_t endBit, const Layer3GranuleChannel& gc, float* ix) {
  const int bigEnd = std::min(gc.big_values * 2, 576);
  const int bounds[3] = {std::min(gc.region1Start, bigEnd), std::min(gc.region2Start, bigEnd), bigEnd};
  int line = 0;
  bool overrun = false;
  for (int region = 0; region < 3 && !overrun; ++region) {
    const int end = std::max(bounds[region], line);
    const tables::HuffTable& t = tables::kHuffTables[gc.table_select[region] & 31];
    if (t.bits == 0) {
      // Table 0 (and the unused 4 and 14): every value is zero.
      for (; line < end; ++line) ix[line] = 0.0f;
      continue;
    }
    const int linbits = t.linbits;
    if (linbits == 0) {
      // No escapes: the signs are taken without branches.
      for (; line < end; line += 2) {
        br.fill();
        const unsigned v = decodeValue(br, t);
        const unsigned x = v >> 4;
        const unsigned y = v & 15;
        const std::uint32_t sx = br.takeBitFilled(x != 0);
        const std::uint32_t sy = br.takeBitFilled(y != 0);
        ix[line] = withSign(kPow43.v[x], sx);
        ix[line + 1] = withSign(kPow43.v[y], sy);
        if (br.position() > endBit) {
          overrun = true;
          line += 2;
          break;
        }
      }
      continue;
    }
    for (; line < end; line += 2) {
      // At most 19 + 2 * (13 + 1) = 47 bits per pair.
      br.fill();
      const unsigned v = decodeValue(br, t);
      unsigned x = v >> 4;
      unsigned y = v & 15;
      if (x == 15) x += br.readFilled(linbits);
      const std::uint32_t sx = br.takeBitFilled(x != 0);
      if (y == 15) y += br.readFilled(linbits);
      const std::uint32_t sy = br.takeBitFilled(y != 0);
      ix[line] = withSign(kPow43.v[x], sx);
      ix[line + 1] = withSign(kPow43.v[y], sy);
      if (br.position() > endBit) {
        // part2_3_length ran out inside the big values: the rest is zero.
        overrun = true;
        line += 2;
        break;
      }
    }
  }
  if (overrun) {
    std::memset(ix + line, 0, sizeof(float) * static_cast<std::size_t>(576 - line));
    return line;
  }

  const tables::HuffTable& quad = tables::kHuffTables[32 + gc.count1table_select];
  while (line + 4 <= 576 && br.position() < endBit) {
    br.fill();
    const unsigned v = decodeValue(br, quad);
    const std::uint32_t q0 = (v >> 3) & 1;
    const std::uint32_t q1 = (v >> 2) & 1;
    const std::uint32_t q2 = (v >> 1) & 1;
    const std::uint32_t q3 = v & 1;
    const std::uint32_t s0 = br.takeBitFilled(q0);
    const std::uint32_t s1 = br.takeBitFilled(q1);
    const std::uint32_t s2 = br.takeBitFilled(q2);
    const std::uint32_t s3 = br.takeBitFilled(q3);
    if (br.position() > endBit) break;  // a quadruple that crosses the end is not part of the data
    ix[line] = unitWithSign(q0, s0);
    ix[line + 1] = unitWithSign(q1, s1);
    ix[line + 2] = unitWithSign(q2, s2);
    ix[line + 3] = unitWithSign(q3, s3);
    line += 4;
  }
  const int nonzero = line;
  if (line < 576) std::memset(ix + line, 0, sizeof(float) * static_cast<std::size_t>(576 - line));
  return nonzero;
}

}  // namespace

int DecodeLayer3Huffman(BitReader& reader, std::size_t endBit, const Layer3GranuleChannel& gc, float* ix) {
  // A local copy stays in registers: stores to ix cannot alias it.
  BitReader br = reader;
  const int lines = decodeLines(br, endBit, gc, ix);
  reader = br;
  return lines;
}

}  // namespace repetora::mpeg
