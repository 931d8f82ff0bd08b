#pragma once
#include <cstdint>

namespace repetora::playback {

// A source or sink of PCM: -1 none (for playback: the file itself), 0..2 the
// audio units 1..3, 3 the sentence-repeat buffer.
using PlaySource = std::int32_t;

inline constexpr PlaySource kPlaySourceNone = -1;
inline constexpr PlaySource kRepeatBufferSource = 3;

inline constexpr bool isBufferSource(PlaySource source) { return source >= 0 && source <= 3; }

}  // namespace repetora::playback
