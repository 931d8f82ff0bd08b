// Feeds arbitrary bytes to the file analysis, the ID3v1 reader and the list
// record: as a file on disk (the operations take paths) and, for the frame
// search and the record reader, directly.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "library/Mp3FileRecord.h"
#include "mpeg/Id3v1.h"
#include "mpeg/Mp3FileAnalysis.h"
#include "mpeg/Mp3FileInfo.h"
#include "platform/Dialogs.h"

namespace {

using namespace repetora;

// Aborts, so a broken invariant is recorded as a crash together with the input that caused it.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "analysis_fuzz: broken invariant: %s\n", what);
    std::abort();
  }
}

// One file per process, rewritten for every input; named .mp3 so the tag is read.
class InputFile {
 public:
  InputFile() {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkstemps replaces the XXXXXX and keeps the
    // 4-character ".mp3" suffix.
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/repetora-analysis-fuzz-XXXXXX.mp3";
    const int fd = mkstemps(path_.data(), 4);
    check(fd >= 0, "temporary file");
    close(fd);
  }
  // Because the object is a function-local static, the file is removed only at normal process
  // exit.
  ~InputFile() { unlink(path_.c_str()); }
  // Overwrites in place and then sets the length: truncating to zero first
  // makes some file systems flush on close, which slows every input down.
  const std::string& write(const std::uint8_t* data, std::size_t size) {
    // Opened without truncation, so bytes from a longer earlier input remain until the ftruncate
    // below.
    const int fd = open(path_.c_str(), O_WRONLY);
    check(fd >= 0, "reopen temporary file");
    std::size_t done = 0;
    while (done < size) {
      // Writes at explicit offsets and loops over partial writes. A write that makes no progress
      // aborts.
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      check(n > 0, "write temporary file");
      done += static_cast<std::size_t>(n);
    }
    // Sets the length exactly to `size`, cutting off leftovers from a longer earlier input.
    check(ftruncate(fd, static_cast<off_t>(size)) == 0, "set temporary file length");
    close(fd);
    return path_;
  }

 private:
  std::string path_;
};

// Counts the messages shown and keeps the last text. Every yes/no question is answered no.
class CountingDialogs : public platform::Dialogs {
 public:
  void message(std::string_view text, std::string_view) override {
    ++count;
    last = text;
  }
  bool askYesNo(std::string_view, std::string_view) override { return false; }
  int count = 0;
  std::string last;
};

// The last byte of each fixed text array must be NUL, so every text ends inside its array.
bool terminatedTexts(const mpeg::Mp3FileInfo& r) {
  return r.path[255] == 0 && r.modifiedText[39] == 0 && r.title[31] == 0 && r.artist[31] == 0 &&
         r.album[31] == 0 && r.comment[29] == 0 && r.year[9] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so a single temporary file serves every input in this process.
  static InputFile file;
  const std::string& path = file.write(data, size);

  // The frame search takes an int length, so sizes above INT_MAX are clamped.
  const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  const int first = mpeg::FindFirstFrame(data, length);
  // A frame found must leave more than 200 bytes after it. For a length of 300, `first` must be
  // below 100, and a buffer of 200 bytes or less allows only -1.
  check(first == -1 || (first >= 0 && first < length - 200), "first frame inside the buffer");

  const int validate = mpeg::ValidateMp3File(path);
  check(validate == 0 || validate == -2 || validate == -3, "validate result");

  int layer = -1, vbr = -1, version = -1;
  const int probe = mpeg::ProbeMp3File(path, layer, vbr, version);
  check(probe == 0 || probe == -2 || probe == -3, "probe result");
  // Layer, VBR kind and version are checked only when probing succeeds, each in the range 0 to 2.
  if (probe == 0) check(layer >= 0 && layer <= 2 && vbr >= 0 && vbr <= 2 && version >= 0 && version <= 2,
                        "probe values");

  mpeg::Mp3Analysis a;
  const int analyze = mpeg::AnalyzeMp3File(path, a);
  check(analyze >= -3 && analyze <= 0, "analyze result");
  if (analyze == 0) {
    check(a.versionIndex >= 0 && a.versionIndex <= 2 && a.layerIndex >= 0 && a.layerIndex <= 2,
          "version and layer");
    // Channel mode 3 must give one channel, and every other mode two.
    check(a.channels == (a.channelMode == 3 ? 1 : 2), "channels follow the mode");
    // `fileSize` must equal the bytes written, which also confirms the truncation after a longer
    // earlier input.
    check(a.firstFrameBytes >= 2 && a.durationSeconds >= 0 && a.fileSize == std::int64_t(size),
          "frame length, duration, size");
    check(a.modifiedText.size() == 19, "date text");
  }

  CountingDialogs dialogs;
  std::uint32_t offset = 0;
  int playVbr = -1;
  const int open = mpeg::OpenMp3ForPlay(path, offset, playVbr, &dialogs);
  // -1 is never a valid result here: opening returns -3, -2, or 0 to 2.
  check(open >= -3 && open <= 2 && open != -1, "open result");
  if (open >= 0) {
    // `offset + 4 <= size` guarantees the header bytes read next exist. The sync is 0xFF followed
    // by a byte whose top three bits are set.
    check(offset + 4 <= size && dialogs.count == 0, "first frame inside the file, no message");
    check(data[offset] == 0xFF && (data[offset + 1] & 0xE0) == 0xE0, "first frame has a sync");
  } else {
    check(dialogs.count == 1, "one message per failure");
    // Each failure shows exactly one message: -2 one fixed text, and any other failure the other.
    check(dialogs.last == (open == -2 ? "不是MP3类型文件" : "分析MP3文件错误"), "message text");
  }

  const mpeg::Id3v1Info tag = mpeg::ReadId3v1(path);
  check(tag.title.size() <= 30 && tag.artist.size() <= 30 && tag.album.size() <= 30 &&
            tag.year.size() <= 4 && tag.comment.size() <= 28,
        "tag text lengths");
  // A tag may be reported only when the last 128 bytes begin with "TAG". Otherwise `noTag` must be
  // 1.
  check(tag.noTag == 1 || (size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0), "tag found");

  mpeg::Mp3FileInfo record;
  const int built = library::BuildMp3FileInfo(path, record);
  // Building the record must return the same code as analysing the same file directly.
  check(built == analyze, "record building reports the analysis result");
  check(terminatedTexts(record), "built record texts terminated");

  // The first 496 bytes as a cache record: terminated texts, and writing it
  // back and reading again gives the same record.
  if (size >= mpeg::kMp3FileInfoBytes) {
    mpeg::Mp3FileInfo fromBytes;
    mpeg::DeserializeMp3FileInfo(data, fromBytes);
    check(terminatedTexts(fromBytes), "read record texts terminated");
    std::uint8_t once[mpeg::kMp3FileInfoBytes], twice[mpeg::kMp3FileInfoBytes];
    mpeg::SerializeMp3FileInfo(fromBytes, once);
    mpeg::Mp3FileInfo again;
    mpeg::DeserializeMp3FileInfo(once, again);
    mpeg::SerializeMp3FileInfo(again, twice);
    check(std::memcmp(once, twice, sizeof once) == 0, "record round trip");
  }
  return 0;
}
