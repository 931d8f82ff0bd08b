#include "mpeg/Layer3Huffman.h"

#include <algorithm>
#include <cstring>

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

// One code from a multi-level lookup; returns its value.
inline unsigned decodeValue(BitReader& br, const tables::HuffTable& t) {
  int bits = t.bits;
  std::uint32_t e = tables::kHuffLookup[t.start + br.peek(bits)];
  while (e & tables::kHuffLink) {
    br.skip(bits);
    bits = static_cast<int>((e >> 24) & 0x1F);
    e = tables::kHuffLookup[(e & 0xFFFFFF) + br.peek(bits)];
  }
  br.skip(static_cast<int>((e >> 8) & 0x1F));
  return e & 0xFF;
}

}  // namespace

int DecodeLayer3Huffman(BitReader& br, std::size_t endBit, const Layer3GranuleChannel& gc, int* ix) {
  const int bigEnd = std::min(gc.big_values * 2, 576);
  const int bounds[3] = {std::min(gc.region1Start, bigEnd), std::min(gc.region2Start, bigEnd), bigEnd};
  int line = 0;
  bool overrun = false;
  for (int region = 0; region < 3 && !overrun; ++region) {
    const int end = std::max(bounds[region], line);
    const tables::HuffTable& t = tables::kHuffTables[gc.table_select[region] & 31];
    if (t.bits == 0) {
      // Table 0 (and the unused 4 and 14): every value is zero.
      for (; line < end; ++line) ix[line] = 0;
      continue;
    }
    const int linbits = t.linbits;
    for (; line < end; line += 2) {
      unsigned v = decodeValue(br, t);
      int x = static_cast<int>(v >> 4);
      int y = static_cast<int>(v & 15);
      if (x == 15 && linbits) x += static_cast<int>(br.read(linbits));
      if (x && br.readBit()) x = -x;
      if (y == 15 && linbits) y += static_cast<int>(br.read(linbits));
      if (y && br.readBit()) y = -y;
      ix[line] = x;
      ix[line + 1] = y;
      if (br.position() > endBit) {
        // part2_3_length ran out inside the big values: the rest is zero.
        overrun = true;
        line += 2;
        break;
      }
    }
  }
  if (overrun) {
    std::memset(ix + line, 0, sizeof(int) * static_cast<std::size_t>(576 - line));
    return line;
  }

  const tables::HuffTable& quad = tables::kHuffTables[32 + gc.count1table_select];
  while (line + 4 <= 576 && br.position() < endBit) {
    unsigned v = decodeValue(br, quad);
    int q[4] = {static_cast<int>((v >> 3) & 1), static_cast<int>((v >> 2) & 1), static_cast<int>((v >> 1) & 1),
                static_cast<int>(v & 1)};
    for (int& value : q) {
      if (value && br.readBit()) value = -1;
    }
    if (br.position() > endBit) break;  // a quadruple that crosses the end is not part of the data
    ix[line] = q[0];
    ix[line + 1] = q[1];
    ix[line + 2] = q[2];
    ix[line + 3] = q[3];
    line += 4;
  }
  const int nonzero = line;
  if (line < 576) std::memset(ix + line, 0, sizeof(int) * static_cast<std::size_t>(576 - line));
  return nonzero;
}

}  // namespace repetora::mpeg
