#pragma once
#include <string>

#include "mpeg/Mp3FileInfo.h"

namespace repetora::app {

// The status line's text during a playback, composed every sixth tick.
// `step` (0..2) chooses path, tag or format while the file itself plays and
// advances when it was used.
std::string ComposeRotatingStatus(int playSource, int captureTarget, const mpeg::Mp3FileInfo& file,
                                  int& step);

// "%d/%d秒" of the position slider.
std::string PositionText(int seconds, int duration);

// The play position in whole seconds, or -1 when the file size is unknown.
int PlayPositionSeconds(std::uint32_t filePosition, const mpeg::Mp3FileInfo& file);

}  // namespace repetora::app
