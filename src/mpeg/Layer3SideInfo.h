#pragma once
#include <cstdint>

#include "mpeg/BitReader.h"
#include "mpeg/MpegFrameHeader.h"

namespace repetora::mpeg {

// Side information of one granule of one channel.
struct Layer3GranuleChannel {
  int part2_3_length = 0;
  int big_values = 0;
  int global_gain = 0;
  int scalefac_compress = 0;
  int window_switching_flag = 0;
  int block_type = 0;
  int mixed_block_flag = 0;
  int table_select[3] = {0, 0, 0};
  int subblock_gain[3] = {0, 0, 0};
  int region0_count = 0;
  int region1_count = 0;
  int preflag = 0;
  int scalefac_scale = 0;
  int count1table_select = 0;
  // Bits the granule occupies in the main data as transmitted; an emptied
  // granule keeps them so the ones after it are still found.
  int dataBits = 0;
  // Derived: the big-values region's split lines.
  int region1Start = 0;
  int region2Start = 0;
};

struct Layer3SideInfo {
  int main_data_begin = 0;
  int private_bits = 0;
  int scfsi[2][4] = {};
  int granules = 0;
  int channels = 0;
  Layer3GranuleChannel gc[2][2];
};

// Reads the side information after the header (and CRC word) and applies the
// bounds: a granule with big_values above 288, or window switching with block
// type 0, becomes empty.
void ReadLayer3SideInfo(BitReader& br, const MpegFrameHeader& h, Layer3SideInfo& si);

// All granules empty and occupying nothing: silence without reading main data.
void ClearLayer3Granules(Layer3SideInfo& si);

}  // namespace repetora::mpeg
