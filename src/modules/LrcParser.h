#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "modules/LyricLine.h"

namespace repetora::modules {

// Most lines taken from one lyric file; tags past it are dropped. Real files
// have a few hundred; the bound keeps a hostile file from costing much.
inline constexpr std::size_t kLrcMaxLines = 10000;

// Lines of an LRC lyric file, sorted by time (lines with equal times keep
// their file order).
//
// A line is taken when it begins with one or more time tags "[m:ss]",
// "[m:ss.f]" ("f" of one to three digits: tenths, hundredths or thousandths;
// ':' is accepted for '.'); each tag gives one line with the text that
// follows the tags. Other tags ("[ar:...]", "[ti:...]", malformed times) make
// the line a non-lyric line. "[offset:+/-ms]" moves every line that many
// milliseconds earlier (positive) or later (negative). Text keeps its bytes:
// blanks around it are dropped, it ends at a NUL and is cut to kLyricTextMax
// bytes without splitting a UTF-8 or GBK/GB18030 character. Times are whole
// seconds, rounded down; times before the start become 0.
std::vector<LyricLine> parseLrc(std::string_view bytes);

// Cuts text to at most maxBytes without leaving half a character at the end:
// UTF-8 when the text is valid UTF-8, else GBK/GB18030 multi-byte sequences.
std::string_view cutText(std::string_view text, std::size_t maxBytes);

}  // namespace repetora::modules
