#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace repetora::platform {
class Dialogs;
}

namespace repetora::mpeg {

// What AnalyzeMp3File reports. Values are decoded from the second header found.
struct Mp3Analysis {
  int bitRateKbps = 0;
  int firstFrameBytes = 0;
  int sampleRate = 0;
  int channels = 0;
  int channelMode = 0;
  std::int64_t fileSize = 0;
  std::string modifiedText;  // "YYYY-MM-DD hh:mm:ss", UTC
  int copyright = 0;
  int original = 0;
  int vbrKind = 0;           // 0 none, 1 VBRI, 2 Xing
  int durationSeconds = 0;
  int versionIndex = 0;      // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layerIndex = 0;        // 0 Layer I, 1 Layer II, 2 Layer III
};

// Results: 0 (or a version index for OpenMp3ForPlay), -1 cannot open,
// -2 no first frame, -3 no second header.
int FindFirstFrame(const std::uint8_t* buffer, int length);
int ValidateMp3File(const std::string& path);
int ProbeMp3File(const std::string& path, int& layerIndex, int& vbrKind, int& versionIndex);
int AnalyzeMp3File(const std::string& path, Mp3Analysis& out);
// Returns the version index; firstFrameOffset is absolute (ID3v2 tag included).
// Its two failure messages go to dialogs; nullptr shows none.
int OpenMp3ForPlay(const std::string& path, std::uint32_t& firstFrameOffset, int& vbrKind,
                   platform::Dialogs* dialogs);

}  // namespace repetora::mpeg
