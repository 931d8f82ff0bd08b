/*
 * Holds the pure start-up tests. One finds another running window by its title prefix, and another
 * decides from a DirectX version string whether the sound platform is too old and supplies the
 * message for that case. DirectXTooOld relies on ParseDirectXMajor for the number, and
 * ReadDirectXRegistry supplies its two inputs.
 */
#include "app/StartupChecks.h"

#include <climits>

namespace repetora::app {

bool TitlesShowRunningInstance(const std::vector<std::string>& titles) {
  std::size_t recorded = 0;
  for (const std::string& title : titles) {
    if (title.empty()) continue;
    // Only non-empty titles are counted, so the limit applies to titles actually examined; the
    // post-increment lets exactly kMaxTitles of them through.
    if (recorded++ == kMaxTitles) break;
    const std::string_view kept = std::string_view(title).substr(0, kMaxTitleBytes);
    if (kept.substr(0, kProgramName.size()) == kProgramName) return true;
  }
  return false;
}

int ParseDirectXMajor(std::string_view version) {
  const std::size_t dot = version.find('.');
  if (dot == std::string_view::npos) return 0;
  // For "4.09.00.0904" this leaves "09", which the digit loop reads as 9.
  std::string_view part = version.substr(dot + 1);
  part = part.substr(0, part.find('.'));
  std::size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
  long value = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    value = value * 10 + (part[i] - '0');
    if (value > INT_MAX) {  // saturates like the classic conversion
      value = INT_MAX;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

std::optional<int> DirectXTooOld(bool keyFound, const std::optional<std::string>& version) {
  if (!keyFound) return std::nullopt;
  const int major = version ? ParseDirectXMajor(*version) : 0;
  // A version string with no dot parses as 0, so it is reported as too old.
  if (major < 8) return major;
  return std::nullopt;
}

std::string DirectXMessage(int versionFound) {
  return "本程序需要DirectX 8或更高版本，系统中只安装了DirectX " + std::to_string(versionFound) +
         "，请升级DirectX后再运行";
}

DirectXRegistry ReadDirectXRegistry() { return {}; }

}  // namespace repetora::app
