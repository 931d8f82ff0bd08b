#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace repetora::app {

// Every title of the main window starts with this.
inline constexpr std::string_view kProgramName = "泽乐VE3doraz";
inline constexpr std::string_view kVersionText = "V6.0.1";
inline constexpr std::string_view kAlreadyRunningText = "泽乐VE3doraz已有一个程序在运行!";
inline constexpr std::string_view kNoSoundCardText = "无声卡，或检测声卡失败，程序无法运行";
inline constexpr std::string_view kOutOfMemoryText = "内存分配错误";

// How many titles are looked at and how much of each.
inline constexpr std::size_t kMaxTitles = 256;
inline constexpr std::size_t kMaxTitleBytes = 255;

// True when one of the non-empty titles (the first kMaxTitles of them, each
// cut to kMaxTitleBytes) begins with the program name.
bool TitlesShowRunningInstance(const std::vector<std::string>& titles);

// The major number of a DirectX version string: the text after the first
// '.' up to the next '.', read as a decimal number ("4.09.00.0904" gives 9).
// Text without a number reads as 0.
int ParseDirectXMajor(std::string_view version);

// The sound platform's version check. `keyFound` false skips it; a missing
// value reads as version 0. Returns the version found when it is below 8.
std::optional<int> DirectXTooOld(bool keyFound, const std::optional<std::string>& version);

// The message shown when the version found is too old.
std::string DirectXMessage(int versionFound);

// What the registry would say about DirectX: on Linux the key is missing.
struct DirectXRegistry {
  bool keyFound = false;
  std::optional<std::string> version;
};
DirectXRegistry ReadDirectXRegistry();

}  // namespace repetora::app
