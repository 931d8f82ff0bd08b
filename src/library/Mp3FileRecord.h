#pragma once
#include <string>

#include "mpeg/Mp3FileInfo.h"

namespace repetora::library {

// Fills a record the way a file is added to the list: analysis first, then the
// ID3v1 tag. Returns the analysis result (0, -1, -2, -3); on failure the
// record is left all zero. Paths longer than a record holds give -1.
int BuildMp3FileInfo(const std::string& path, mpeg::Mp3FileInfo& record);

}  // namespace repetora::library
