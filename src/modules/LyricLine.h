#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace repetora::modules {

// Longest lyric text in bytes; a record holds it and its terminator.
inline constexpr std::size_t kLyricTextMax = 255;

// One line of lyrics: when it starts and its text, in the bytes of the lyric
// file (no re-encoding; never contains NUL, at most kLyricTextMax bytes).
struct LyricLine {
  std::int32_t startSecond = 0;
  std::string text;

  bool operator==(const LyricLine&) const = default;
};

}  // namespace repetora::modules
