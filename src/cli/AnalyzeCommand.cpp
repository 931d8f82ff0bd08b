/*
 * Runs the analyze subcommand. For each named file it runs the library's record builder and the
 * separate MPEG validation, probe and play-open checks, then prints all their results as one JSON
 * object per line. JsonLine collects the fields in order, and appendJsonString decodes byte texts
 * and escapes them so that every line stays valid JSON. Only the record builder's result decides
 * the exit code; the other checks are reported but never fail the run.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/Commands.h"
#include "library/Mp3FileRecord.h"
#include "mpeg/Mp3FileAnalysis.h"
#include "mpeg/Mp3FileInfo.h"
#include "platform/TextDecoding.h"

namespace repetora::cli {
namespace {

constexpr const char* kAnalyzeUsage =
    "usage: repetora-cli analyze FILE...\n"
    "Prints one JSON line per file: the analysis results and the list record\n"
    "the media library would store for it. Exit 0 when every file analysed,\n"
    "1 when any did not, 2 on a usage error.\n";

// Byte texts are shown decoded (UTF-8, else GB18030) and JSON-escaped.
void appendJsonString(std::string& out, std::string_view bytes) {
  // Decoding comes first, so the escaping works on the decoded UTF-8 text; bytes at or above 0x80
  // pass through unchanged as parts of multibyte characters.
  const std::string text = platform::DecodeByteText(bytes);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

class JsonLine {
 public:
  // Numbers are written bare; every integer field arrives here after widening to 64 bits.
  void field(const char* name, std::int64_t value) {
    key(name);
    out_ += std::to_string(value);
  }
  void field(const char* name, std::string_view bytes) {
    key(name);
    appendJsonString(out_, bytes);
  }
  std::string finish() { return out_ + "}\n"; }

 private:
  void key(const char* name) {
    // The buffer holds only "{" until the first field is added, so a size above 1 means a field
    // already exists and a comma is needed.
    out_ += out_.size() > 1 ? "," : "";
    out_ += '"';
    out_ += name;
    out_ += "\":";
  }
  std::string out_ = "{";
};

}  // namespace

int runAnalyze(int argc, char** argv) {
  // argv here starts after the subcommand name, so zero arguments means no file was given.
  if (argc < 1) {
    std::fputs(kAnalyzeUsage, stderr);
    return 2;
  }
  bool allAnalysed = true;
  for (int i = 0; i < argc; ++i) {
    const std::string path = argv[i];
    mpeg::Mp3FileInfo record;
    // The record's fields are printed below even when this result is non-zero.
    const int result = library::BuildMp3FileInfo(path, record);
    const int validate = mpeg::ValidateMp3File(path);
    int layerIndex = 0, vbrKind = 0, versionIndex = 0;
    const int probe = mpeg::ProbeMp3File(path, layerIndex, vbrKind, versionIndex);
    std::uint32_t firstFrameOffset = 0;
    int playVbrKind = 0;
    const int openResult = mpeg::OpenMp3ForPlay(path, firstFrameOffset, playVbrKind, nullptr);
    if (result != 0) allAnalysed = false;

    JsonLine line;
    line.field("path", path);
    line.field("result", result);
    line.field("validate", validate);
    line.field("probe", probe);
    line.field("openResult", openResult);
    line.field("firstFrameOffset", firstFrameOffset);
    line.field("sampleRate", record.sampleRate);
    line.field("bitRateScaled", record.bitRateScaled);
    line.field("channels", record.channels);
    line.field("channelMode", record.channelMode);
    line.field("fileSize", record.fileSize);
    line.field("durationSeconds", record.durationSeconds);
    line.field("firstFrameBytes", record.firstFrameBytes);
    line.field("modifiedText", mpeg::RecordText(record.modifiedText));
    line.field("copyright", record.copyright);
    line.field("original", record.original);
    line.field("title", mpeg::RecordText(record.title));
    line.field("artist", mpeg::RecordText(record.artist));
    line.field("album", mpeg::RecordText(record.album));
    line.field("comment", mpeg::RecordText(record.comment));
    line.field("year", mpeg::RecordText(record.year));
    line.field("track", record.track);
    line.field("genre", record.genre);
    line.field("vbrKind", record.vbrKind);
    line.field("versionIndex", record.versionIndex);
    line.field("layerIndex", record.layerIndex);
    // finish returns the buffer with the closing brace and a newline, so each file yields exactly
    // one line.
    const std::string text = line.finish();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // Flushes once after all files, and the lines come out in the order the files were given.
  std::fflush(stdout);
  return allAnalysed ? 0 : 1;
}

}  // namespace repetora::cli
