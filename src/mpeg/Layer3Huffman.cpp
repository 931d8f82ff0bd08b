#include "mpeg/Layer3Huffman.h"

#include <algorithm>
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
    for (; line < end; line += 2) {
      // At most 19 + 2 * (13 + 1) = 47 bits per pair.
      br.fill();
      unsigned v = decodeValue(br, t);
      int x = static_cast<int>(v >> 4);
      int y = static_cast<int>(v & 15);
      if (x == 15 && linbits) x += static_cast<int>(br.readFilled(linbits));
      if (x && br.readFilled(1)) x = -x;
      if (y == 15 && linbits) y += static_cast<int>(br.readFilled(linbits));
      if (y && br.readFilled(1)) y = -y;
      ix[line] = x < 0 ? -kPow43.v[-x] : kPow43.v[x];
      ix[line + 1] = y < 0 ? -kPow43.v[-y] : kPow43.v[y];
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
    unsigned v = decodeValue(br, quad);
    int q0 = (v >> 3) & 1;
    int q1 = (v >> 2) & 1;
    int q2 = (v >> 1) & 1;
    int q3 = v & 1;
    if (q0 && br.readFilled(1)) q0 = -1;
    if (q1 && br.readFilled(1)) q1 = -1;
    if (q2 && br.readFilled(1)) q2 = -1;
    if (q3 && br.readFilled(1)) q3 = -1;
    if (br.position() > endBit) break;  // a quadruple that crosses the end is not part of the data
    ix[line] = static_cast<float>(q0);
    ix[line + 1] = static_cast<float>(q1);
    ix[line + 2] = static_cast<float>(q2);
    ix[line + 3] = static_cast<float>(q3);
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
