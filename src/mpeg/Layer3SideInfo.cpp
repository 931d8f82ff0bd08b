/*
 * Parses the Layer III side information that follows the frame header. MPEG-1 has two granules
 * with a 9-bit main_data_begin, scfsi bits and a 4-bit scalefac_compress. MPEG-2/2.5 has one
 * granule, an 8-bit begin, no scfsi and a 9-bit scalefac_compress. Region split lines are derived
 * from the sample rate's band tables. Granules that break the bounds are emptied after all their
 * fields are read, but keep dataBits, so later granules are still located.
 */
#include "mpeg/Layer3SideInfo.h"

#include <algorithm>

#include "mpeg/MpegTableData.h"

namespace repetora::mpeg {

namespace {

// Leaves dataBits and the gains alone. With big_values and part2_3_length at zero, nothing in this
// granule is decoded.
void makeEmpty(Layer3GranuleChannel& gc) {
  gc.big_values = 0;
  gc.part2_3_length = 0;
  gc.scalefac_compress = 0;
  gc.window_switching_flag = 0;
  gc.block_type = 0;
  gc.mixed_block_flag = 0;
  gc.region1Start = 0;
  gc.region2Start = 0;
}

}  // namespace

void ReadLayer3SideInfo(BitReader& br, const MpegFrameHeader& h, Layer3SideInfo& si) {
  const bool lsf = h.lsf();
  const int nch = h.channels;
  si.channels = nch;
  si.granules = lsf ? 1 : 2;
  if (lsf) {
    si.main_data_begin = static_cast<int>(br.read(8));
    si.private_bits = static_cast<int>(br.read(nch == 1 ? 1 : 2));
  } else {
    si.main_data_begin = static_cast<int>(br.read(9));
    si.private_bits = static_cast<int>(br.read(nch == 1 ? 5 : 3));
    for (int ch = 0; ch < nch; ++ch) {
      for (int b = 0; b < 4; ++b) si.scfsi[ch][b] = static_cast<int>(br.read(1));
    }
  }
  const std::int16_t* sfbLong = tables::kSfbLong[h.rateRow()];
  const std::int16_t* sfbShort = tables::kSfbShort[h.rateRow()];
  for (int gr = 0; gr < si.granules; ++gr) {
    for (int ch = 0; ch < nch; ++ch) {
      Layer3GranuleChannel& gc = si.gc[gr][ch];
      gc.part2_3_length = static_cast<int>(br.read(12));
      gc.dataBits = gc.part2_3_length;
      gc.big_values = static_cast<int>(br.read(9));
      gc.global_gain = static_cast<int>(br.read(8));
      gc.scalefac_compress = static_cast<int>(br.read(lsf ? 9 : 4));
      gc.window_switching_flag = static_cast<int>(br.read(1));
      if (gc.window_switching_flag) {
        gc.block_type = static_cast<int>(br.read(2));
        gc.mixed_block_flag = static_cast<int>(br.read(1));
        gc.table_select[0] = static_cast<int>(br.read(5));
        gc.table_select[1] = static_cast<int>(br.read(5));
        gc.table_select[2] = 0;
        for (int w = 0; w < 3; ++w) gc.subblock_gain[w] = static_cast<int>(br.read(3));
        // With window switching, region counts are implicit: 8 for pure short blocks, 7 otherwise.
        // Together with region1_count they always add up to 20.
        gc.region0_count = (gc.block_type == 2 && !gc.mixed_block_flag) ? 8 : 7;
        gc.region1_count = 20 - gc.region0_count;
        // Pure short blocks split at short band 3's start times three windows; other switched
        // blocks split at long band 8.
        gc.region1Start = (gc.block_type == 2 && !gc.mixed_block_flag) ? sfbShort[3] * 3 : sfbLong[8];
        // Switched blocks have no region 2, which is why table_select[2] is 0.
        gc.region2Start = 576;
      } else {
        gc.block_type = 0;
        gc.mixed_block_flag = 0;
        for (int r = 0; r < 3; ++r) gc.table_select[r] = static_cast<int>(br.read(5));
        for (int w = 0; w < 3; ++w) gc.subblock_gain[w] = 0;
        gc.region0_count = static_cast<int>(br.read(4));
        gc.region1_count = static_cast<int>(br.read(3));
        // The clamp keeps the index within the table. For example, region0_count 15 and
        // region1_count 7 would reach index 24 and become 22.
        gc.region1Start = sfbLong[std::min(gc.region0_count + 1, 22)];
        gc.region2Start = sfbLong[std::min(gc.region0_count + gc.region1_count + 2, 22)];
      }
      // MPEG-2/2.5 transmit no preflag bit; ReadLayer3ScaleFactorsLsf sets it from
      // scalefac_compress.
      gc.preflag = lsf ? 0 : static_cast<int>(br.read(1));
      gc.scalefac_scale = static_cast<int>(br.read(1));
      gc.count1table_select = static_cast<int>(br.read(1));
      // The check runs after the last field is read, so br is already past this granule whether or
      // not it is emptied.
      if (gc.big_values > 288 || (gc.window_switching_flag && gc.block_type == 0)) makeEmpty(gc);
    }
  }
}

// dataBits is cleared too, so the granules claim no main data.
void ClearLayer3Granules(Layer3SideInfo& si) {
  for (auto& gr : si.gc) {
    for (auto& gc : gr) {
      makeEmpty(gc);
      gc.dataBits = 0;
    }
  }
  for (auto& ch : si.scfsi) {
    for (int& b : ch) b = 0;
  }
}

}  // namespace repetora::mpeg
