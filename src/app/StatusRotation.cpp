/*
 * Builds the status-line texts shown during playback: the rotating description of what plays, the
 * position label, and the position in seconds derived from the byte offset. Byte texts from the
 * file record are decoded before being joined into the output.
 */
#include "app/StatusRotation.h"

#include <cmath>
#include <string_view>

#include "platform/TextDecoding.h"

namespace repetora::app {
namespace {

std::string text(std::string_view bytes) { return platform::DecodeByteText(bytes); }

}  // namespace

std::string ComposeRotatingStatus(int playSource, int captureTarget, const mpeg::Mp3FileInfo& file,
                                  int& step) {
  static const char* const kUnitTexts[3] = {"正在播放单元1回放的内容", "正在播放单元2回放的内容",
                                            "正在播放单元3回放的内容"};
  // Replay of a unit takes precedence over the file. Sources 0..2 name a unit, any higher
  // non-negative source means repeat play, and in both cases step is left unchanged.
  if (playSource >= 0 && playSource <= 2) return kUnitTexts[playSource];
  if (playSource >= 0) return "正在播放重复播放的内容";

  const std::string path = text(mpeg::RecordText(file.path));
  // From capture target 3 on, only the path is shown and the rotation does not advance.
  if (captureTarget >= 3) return "正在播放文件[" + path + "]";

  std::string out;
  switch (step) {
    case 0:
      out = "正在播放文件[" + path + "]";
      break;
    case 1:
      // A title under two bytes counts as absent, so all three fields show the placeholder.
      if (mpeg::RecordText(file.title).size() < 2)
        out = "名称[无] 演唱[无] 专集[无]";
      else
        out = "名称[" + text(mpeg::RecordText(file.title)) + "] 演唱[" +
              text(mpeg::RecordText(file.artist)) + "] 专集[" +
              text(mpeg::RecordText(file.album)) + "]";
      break;
    default: {
      static const char* const kModes[4] = {"立体声", "联合立体声", "双通道", "单通道"};
      // An out-of-range channel mode falls back to the last text instead of indexing past the
      // table.
      const int mode = file.channelMode >= 0 && file.channelMode <= 3 ? file.channelMode : 3;
      out = "采样率[" + std::to_string(file.sampleRate) + "] 通道[" +
            std::to_string(file.channels) + "] " + kModes[mode];
      break;
    }
  }
  // Cycles 0, 1, 2, 0. A step above 2 was shown as the format text and restarts at 0.
  step = step >= 2 ? 0 : step + 1;
  return out;
}

std::string PositionText(int seconds, int duration) {
  return std::to_string(seconds) + "/" + std::to_string(duration) + "秒";
}

int PlayPositionSeconds(std::uint32_t filePosition, const mpeg::Mp3FileInfo& file) {
  // A record without a size has no position (the division would be by zero).
  if (file.fileSize <= 0) return -1;
  // Proportional to the byte offset: 1,000,000 of 4,000,000 bytes in a 240 s file gives 60. The
  // truncation rounds toward zero.
  return static_cast<int>(std::trunc(static_cast<double>(filePosition) / file.fileSize *
                                     file.durationSeconds));
}

}  // namespace repetora::app
