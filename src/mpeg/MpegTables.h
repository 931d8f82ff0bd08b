#pragma once

// Header value tables shared by the file analysis and the decoders.
// Index conventions: version 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5; layer 0..2 for
// Layers I..III. MPEG-2.5 uses the MPEG-2 rows.
namespace repetora::mpeg {

// kbit/s by version, layer and bit-rate index; indexes 0 (free) and 15 give 0.
inline constexpr int kBitRateKbps[3][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// Hz by version and sampling-frequency index; index 3 gives 0.
inline constexpr int kSampleRateHz[3][4] = {
    {44100, 48000, 32000, 0},
    {22050, 24000, 16000, 0},
    {11025, 12000, 8000, 0},
};

inline constexpr int kSamplesPerFrame[3][3] = {
    {384, 1152, 1152},
    {384, 1152, 576},
    {384, 1152, 576},
};

// Version index from the two version-ID bits (11, 10, 00); -1 for the reserved 01.
inline constexpr int VersionIndexFromId(int versionId) {
  return versionId == 3 ? 0 : versionId == 2 ? 1 : versionId == 0 ? 2 : -1;
}

}  // namespace repetora::mpeg
