/*
 * Decodes a 32-bit MPEG audio header word into its fields and the rates looked up from the tables.
 * A stricter parse also rejects indexes that give no usable rate, and a separate check covers
 * Layer II bit-rate and mode pairs.
 */
#include "mpeg/MpegFrameHeader.h"

#include "mpeg/MpegTables.h"

namespace repetora::mpeg {

bool DecodeMpegFrameHeader(std::uint32_t word, MpegFrameHeader& out) {
  // The top 11 bits are the sync. For example, 0xFFFB9064 passes and decodes to MPEG-1 Layer III,
  // no CRC, bit-rate index 9 (128 kbit/s), 44100 Hz, joint stereo.
  if ((word >> 21) != 0x7FF) return false;
  const int version = VersionIndexFromId(static_cast<int>((word >> 19) & 3));
  const int layerBits = static_cast<int>((word >> 17) & 3);
  if (version < 0 || layerBits == 0) return false;
  out.versionIndex = version;
  // Layer bits 3, 2 and 1 mean Layers I, II and III; 0 was rejected above.
  out.layer = 4 - layerBits;
  out.hasCrc = ((word >> 16) & 1) == 0;
  out.bitRateIndex = static_cast<int>((word >> 12) & 15);
  out.sampleRateIndex = static_cast<int>((word >> 10) & 3);
  out.padding = static_cast<int>((word >> 9) & 1);
  out.privateBit = static_cast<int>((word >> 8) & 1);
  out.mode = static_cast<int>((word >> 6) & 3);
  out.modeExtension = static_cast<int>((word >> 4) & 3);
  out.copyright = static_cast<int>((word >> 3) & 1);
  out.original = static_cast<int>((word >> 2) & 1);
  out.emphasis = static_cast<int>(word & 3);
  out.channels = out.mode == 3 ? 1 : 2;
  out.sampleRate = kSampleRateHz[version][out.sampleRateIndex];
  out.bitRateKbps = kBitRateKbps[version][out.layer - 1][out.bitRateIndex];
  return true;
}

bool ParseMpegFrameHeader(std::uint32_t word, MpegFrameHeader& out) {
  MpegFrameHeader h;
  if (!DecodeMpegFrameHeader(word, h)) return false;
  if (h.bitRateIndex == 0 || h.bitRateIndex == 15 || h.sampleRateIndex == 3) return false;
  out = h;
  return true;
}

bool Layer2ModeAllowed(const MpegFrameHeader& h) {
  // Only MPEG-1 Layer II is restricted: single channel is allowed up to 192 kbit/s, and the other
  // modes are refused at 32, 48, 56 and 80 kbit/s.
  if (h.layer != 2 || h.versionIndex != 0) return true;
  int kbps = h.bitRateKbps;
  if (h.mode == 3) return kbps <= 192;
  return !(kbps == 32 || kbps == 48 || kbps == 56 || kbps == 80);
}

}  // namespace repetora::mpeg
