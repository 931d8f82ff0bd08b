#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/LyricLine.h"

namespace repetora::modules {

// The file by which the lyrics module hands the lines of the current MP3 to
// the program: a 32-bit little-endian line count, then one 260-byte record
// per line: the start second (32-bit little-endian), then the text,
// NUL-terminated and NUL-padded to 256 bytes.
inline constexpr std::size_t kLyricRecordBytes = 260;
// The program reads no more lines than this.
inline constexpr std::size_t kLyricMaxLines = 512;
// Start seconds read back are kept within 0 .. this, so that the midpoint of
// two neighbouring lines can be computed without overflow.
inline constexpr std::int32_t kLyricMaxStartSecond = 0x3FFFFFFF;

// Encodes lines into the exchange layout; texts longer than kLyricTextMax or
// with a NUL are cut there.
std::vector<std::uint8_t> encodeLyricExchange(const std::vector<LyricLine>& lines);

// The lines of an exchange file's bytes: at most kLyricMaxLines, only whole
// records, start seconds clamped to 0 .. kLyricMaxStartSecond, each text up
// to its NUL (at most kLyricTextMax bytes). A count below 2 or fewer than two
// whole records mean "no lyrics": the result is empty.
std::vector<LyricLine> decodeLyricExchange(std::span<const std::uint8_t> bytes);

// Writes the file (replacing any old one). False when it could not be written.
bool writeLyricExchangeFile(const std::string& path, const std::vector<LyricLine>& lines);

// Reads the file as decodeLyricExchange does; empty when it is missing.
std::vector<LyricLine> readLyricExchangeFile(const std::string& path);

}  // namespace repetora::modules
