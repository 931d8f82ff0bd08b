/*
 * Builds one cache record for a file from its MPEG analysis and its ID3v1 tag. The path length is
 * checked first, and analysis must succeed before the tag is read. The record is reset at the
 * start and filled only after both steps, so any failure returns it value-initialized.
 */
#include "library/Mp3FileRecord.h"

#include <climits>
#include <string_view>

#include "mpeg/Id3v1.h"
#include "mpeg/Mp3FileAnalysis.h"

namespace repetora::library {
namespace {

std::string_view withoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

int BuildMp3FileInfo(const std::string& path, mpeg::Mp3FileInfo& record) {
  record = mpeg::Mp3FileInfo{};
  // The path must be shorter than the field, so a path exactly the field's size is refused with -1
  // before any file access.
  if (path.size() >= sizeof record.path) return -1;

  mpeg::Mp3Analysis analysis;
  const int result = mpeg::AnalyzeMp3File(path, analysis);
  if (result != 0) return result;
  const mpeg::Id3v1Info tag = mpeg::ReadId3v1(path);

  mpeg::SetRecordText(record.path, path);
  record.sampleRate = analysis.sampleRate;
  // The bit rate is stored times 1024, so 128 kbps is stored as 131072.
  record.bitRateScaled = analysis.bitRateKbps * 1024;
  record.channels = analysis.channels;
  record.channelMode = analysis.channelMode;
  // The field is 32 bits wide; larger files show the largest size it holds.
  record.fileSize = analysis.fileSize > INT_MAX ? INT_MAX : static_cast<int>(analysis.fileSize);
  record.durationSeconds = analysis.durationSeconds;
  record.firstFrameBytes = analysis.firstFrameBytes;
  mpeg::SetRecordText(record.modifiedText, analysis.modifiedText);
  record.copyright = analysis.copyright;
  record.original = analysis.original;
  mpeg::SetRecordText(record.title, withoutTrailingSpaces(tag.title));
  mpeg::SetRecordText(record.artist, withoutTrailingSpaces(tag.artist));
  mpeg::SetRecordText(record.album, withoutTrailingSpaces(tag.album));
  mpeg::SetRecordText(record.comment, withoutTrailingSpaces(tag.comment));
  // The year keeps at most its first four bytes and, unlike the other tag fields, gets no
  // trailing-space trim.
  mpeg::SetRecordText(record.year, std::string_view(tag.year).substr(0, 4));
  record.track = tag.track;
  record.genre = tag.genre;
  record.vbrKind = analysis.vbrKind;
  record.versionIndex = analysis.versionIndex;
  record.layerIndex = analysis.layerIndex;
  return 0;
}

}  // namespace repetora::library
