#pragma once
#include <string>
#include <string_view>

namespace repetora::platform {

// Byte texts from MP3 tags and lyric files carry no declared encoding: they
// are taken as UTF-8 when they are valid UTF-8, else as GB18030 (which covers
// GBK and GB2312). The result is UTF-8; undecodable bytes become U+FFFD.
std::string DecodeByteText(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

}  // namespace repetora::platform
