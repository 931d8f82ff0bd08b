#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace repetora::mpeg {

inline constexpr std::size_t kMp3FileInfoBytes = 496;

// One analysed MP3 file: the media library's entry and the cache file's
// record. Texts are NUL-terminated byte strings inside their fields.
struct Mp3FileInfo {
  char path[256] = {};
  std::int32_t sampleRate = 0;     // Hz
  std::int32_t bitRateScaled = 0;  // kbit/s x 1024
  std::int32_t channels = 0;
  std::int32_t channelMode = 0;    // 0 stereo, 1 joint, 2 dual, 3 single
  std::int32_t fileSize = 0;
  std::int32_t durationSeconds = 0;
  std::int32_t reserved1 = 0;
  std::int32_t firstFrameBytes = 0;
  char modifiedText[40] = {};      // "YYYY-MM-DD hh:mm:ss", UTC
  std::int32_t copyright = 0;
  std::int32_t original = 0;
  char title[32] = {};
  char artist[32] = {};
  char album[32] = {};
  char comment[30] = {};
  char year[10] = {};
  std::int32_t track = 0;
  std::int32_t genre = 0;
  std::int32_t vbrKind = 0;        // 0 none, 1 VBRI, 2 Xing
  std::int32_t reserved2 = 0;
  std::int32_t versionIndex = 0;   // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  std::int32_t layerIndex = 0;     // 0..2 for Layers I..III
};

// Writes the record field by field, integers little-endian, the bytes after
// each text's terminator and the reserved fields as zeros.
void SerializeMp3FileInfo(const Mp3FileInfo& info, std::uint8_t out[kMp3FileInfoBytes]);
// Reads a record; every text comes back terminated inside its field, the
// reserved fields are ignored.
void DeserializeMp3FileInfo(const std::uint8_t in[kMp3FileInfoBytes], Mp3FileInfo& info);

// Stores text into a field, cut to leave room for the terminator, zero-filled.
template <std::size_t N>
void SetRecordText(char (&field)[N], std::string_view text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (std::size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : '\0';
}

// The text of a field, up to its terminator (or the field's end).
template <std::size_t N>
std::string_view RecordText(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

}  // namespace repetora::mpeg
