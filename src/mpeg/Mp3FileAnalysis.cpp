#include "mpeg/Mp3FileAnalysis.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "mpeg/FrameSync.h"
#include "mpeg/MpegFrameHeader.h"
#include "mpeg/MpegTables.h"
#include "platform/Dialogs.h"

namespace repetora::mpeg {
namespace {

constexpr std::int64_t kHeadBytes = 8000;
// Analysis refuses files whose first read is shorter than this.
constexpr std::int64_t kAnalyzeMinBytes = 500;
constexpr std::int64_t kId3v2HeaderBytes = 10;
constexpr int kVbrScanOffsets = 500;
// A candidate needs this many bytes after it, and so does each confirming header.
constexpr int kFrameSearchTail = 200;
constexpr int kMaxHeaderDistance = 1200;
// The second-header search stops this far before the end of the buffer.
constexpr std::int64_t kSecondHeaderTail = 10;
// A record's path field holds 255 bytes and a terminator.
constexpr std::size_t kMaxPathBytes = 255;

constexpr char kNotMp3Text[] = "不是MP3类型文件";
constexpr char kAnalyseErrorText[] = "分析MP3文件错误";

enum class Operation { Validate, Probe, Analyze, OpenForPlay };

// Bytes read after an ID3v2 tag when the first read did not cover enough of them.
std::int64_t marginAfterTag(Operation op) {
  switch (op) {
    case Operation::Validate:
    case Operation::Probe:
      return 2000;
    case Operation::Analyze:
      return 4000;
    case Operation::OpenForPlay:
      return 8000;
  }
  return 2000;
}

// A regular file opened for reading; closed on every return path.
class InputFile {
 public:
  explicit InputFile(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathBytes) return;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return;
    struct stat st {};
    // Directories and devices open but are not files to analyse.
    if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fclose(file_);
      file_ = nullptr;
      return;
    }
    size_ = st.st_size;
    modified_ = st.st_mtime;
  }
  ~InputFile() {
    if (file_) std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  std::int64_t size() const { return size_; }
  std::time_t modified() const { return modified_; }

  // Reads up to count bytes at offset; returns them (fewer at the end of the file).
  std::vector<std::uint8_t> readAt(std::int64_t offset, std::int64_t count) {
    std::vector<std::uint8_t> bytes;
    if (offset < 0 || count <= 0 || offset >= size_) return bytes;
    if (count > size_ - offset) count = size_ - offset;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return bytes;
    bytes.resize(static_cast<std::size_t>(count));
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
    bytes.resize(got);
    return bytes;
  }

 private:
  std::FILE* file_ = nullptr;
  std::int64_t size_ = 0;
  std::time_t modified_ = 0;
};

// The bytes [start, end()) of the file. Searches use absolute file offsets, so a
// window that starts after a long tag gives the same offsets as reading the
// whole tag would, without holding the tag in memory.
struct HeadWindow {
  std::vector<std::uint8_t> bytes;
  std::int64_t start = 0;

  std::int64_t end() const { return start + static_cast<std::int64_t>(bytes.size()); }
  bool holds(std::int64_t pos, std::int64_t count) const {
    return pos >= start && count >= 0 && pos <= end() - count;
  }
  // Callers check holds() first.
  std::uint8_t at(std::int64_t pos) const { return bytes[static_cast<std::size_t>(pos - start)]; }
  const std::uint8_t* from(std::int64_t pos) const {
    return bytes.data() + static_cast<std::size_t>(pos - start);
  }
};

struct Examined {
  std::int64_t fileSize = 0;
  std::time_t modified = 0;
  std::int64_t firstFrame = 0;
  std::int64_t firstFrameBytes = 0;
  int vbrKind = 0;
  std::uint32_t vbrFrames = 0;
  MpegFrameHeader header;
};

std::uint32_t readBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Reads the head of the file and finds where the search starts (after an
// ID3v2 tag). Returns 0 or -1.
int readHead(InputFile& file, Operation op, HeadWindow& window, std::int64_t& searchBase) {
  window.start = 0;
  window.bytes = file.readAt(0, kHeadBytes);
  const auto firstRead = static_cast<std::int64_t>(window.bytes.size());
  if (op == Operation::Analyze && firstRead < kAnalyzeMinBytes) return -1;

  searchBase = 0;
  const auto& b = window.bytes;
  if (firstRead >= kId3v2HeaderBytes && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
    std::int64_t synchsafe = (std::int64_t{b[6] & 0x7F} << 21) | (std::int64_t{b[7] & 0x7F} << 14) |
                             (std::int64_t{b[8] & 0x7F} << 7) | std::int64_t{b[9] & 0x7F};
    searchBase = synchsafe + kId3v2HeaderBytes;
  }

  // Whenever fewer than the margin's bytes follow the tag and the file goes
  // on, read the margin after the tag instead; only that part is searched.
  const std::int64_t margin = marginAfterTag(op);
  if (searchBase > 0 && searchBase + margin > firstRead && firstRead == kHeadBytes) {
    window.bytes = file.readAt(searchBase, margin);
    window.start = searchBase;
  }
  return 0;
}

// Looks for a VBRI, Xing or xing identifier at the first offsets after the search base.
void scanVbrHeader(const HeadWindow& window, std::int64_t base, int& kind, std::uint32_t& frames) {
  kind = 0;
  frames = 0;
  for (int off = 0; off < kVbrScanOffsets; ++off) {
    const std::int64_t p = base + off;
    if (!window.holds(p, 4)) return;
    const std::uint8_t* tag = window.from(p);
    std::int64_t countAt = -1;
    if (std::memcmp(tag, "VBRI", 4) == 0) {
      kind = 1;
      countAt = p + 14;
    } else if (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "xing", 4) == 0) {
      kind = 2;
      countAt = p + 8;
    } else {
      continue;
    }
    // A tag cut off by the end of the buffer has no usable frame count.
    if (window.holds(countAt, 4)) frames = readBigEndian32(window.from(countAt));
    return;
  }
}

bool headersMatch(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && ((a[2] >> 4) == (b[2] >> 4) || a[3] == b[3]);
}

// Everything the operations share: open, head, VBR scan, first frame, second
// header. Returns 0, -1, -2 or -3.
int examine(const std::string& path, Operation op, Examined& out) {
  InputFile file(path);
  if (!file.isOpen()) return -1;
  out.fileSize = file.size();
  out.modified = file.modified();

  HeadWindow window;
  std::int64_t base = 0;
  if (readHead(file, op, window, base) != 0) return -1;

  if (op != Operation::Validate) scanVbrHeader(window, base, out.vbrKind, out.vbrFrames);

  if (base >= window.end()) return -2;
  const std::int64_t searchLength = window.end() - base;
  if (searchLength > INT_MAX) return -2;
  const int relative = FindFirstFrame(window.from(base), static_cast<int>(searchLength));
  if (relative < 0) return -2;

  const std::int64_t v = base + relative;
  const std::int64_t bufferEnd = window.end();
  if (!window.holds(v, 4)) return -2;
  const std::uint8_t* first = window.from(v);
  std::int64_t n = v + 2;
  bool found = false;
  for (; n < bufferEnd - kSecondHeaderTail; ++n) {
    // Later positions only lie further out, so the distance rule ends the search.
    if (2 * n - v >= bufferEnd) break;
    if (headersMatch(window.from(n), first)) {
      found = true;
      break;
    }
  }
  if (!found) return -3;
  // Reserved version and layer codes fit no table.
  if (!DecodeMpegFrameHeader(readBigEndian32(window.from(n)), out.header)) return -3;
  out.firstFrame = v;
  out.firstFrameBytes = n - v;
  return 0;
}

int durationSeconds(const Examined& e) {
  std::uint64_t seconds = 0;
  if (e.vbrKind != 0) {
    if (e.header.sampleRate > 0) {
      seconds = std::uint64_t(kSamplesPerFrame[e.header.versionIndex][e.header.layerIndex()]) *
                e.vbrFrames / std::uint64_t(e.header.sampleRate);
    }
  } else if (e.header.bitRateKbps > 0) {
    // 1024, not 1000: the bit-rate column uses the same factor.
    seconds = std::uint64_t(e.fileSize) * 8 / (std::uint64_t(e.header.bitRateKbps) * 1024);
  }
  return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

std::string formatModified(std::time_t when) {
  std::tm tm{};
  if (!gmtime_r(&when, &tm)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

int FindFirstFrame(const std::uint8_t* buffer, int length) {
  if (!buffer || length <= kFrameSearchTail) return -1;
  for (int i = 0; i < length - kFrameSearchTail; ++i) {
    const std::uint8_t* c = buffer + i;
    if (!IsFrameSyncCandidate(c)) continue;
    for (int j = i + 1; j < length && j - i <= kMaxHeaderDistance && length - j >= kFrameSearchTail;
         ++j) {
      if (!headersMatch(buffer + j, c)) continue;
      // A third header at the same distance; it must lie inside the buffer.
      const std::int64_t k = 2 * std::int64_t{j} - i;
      if (k + 4 <= length && headersMatch(buffer + k, c)) return i;
    }
  }
  return -1;
}

int ValidateMp3File(const std::string& path) {
  Examined e;
  return examine(path, Operation::Validate, e);
}

int ProbeMp3File(const std::string& path, int& layerIndex, int& vbrKind, int& versionIndex) {
  layerIndex = 0;
  vbrKind = 0;
  versionIndex = 0;
  Examined e;
  const int result = examine(path, Operation::Probe, e);
  if (result != 0) return result;
  layerIndex = e.header.layerIndex();
  vbrKind = e.vbrKind;
  versionIndex = e.header.versionIndex;
  return 0;
}

int AnalyzeMp3File(const std::string& path, Mp3Analysis& out) {
  out = Mp3Analysis{};
  Examined e;
  const int result = examine(path, Operation::Analyze, e);
  if (result != 0) return result;
  out.bitRateKbps = e.header.bitRateKbps;
  out.firstFrameBytes = static_cast<int>(e.firstFrameBytes);
  out.sampleRate = e.header.sampleRate;
  out.channels = e.header.channels;
  out.channelMode = e.header.mode;
  out.fileSize = e.fileSize;
  out.modifiedText = formatModified(e.modified);
  out.copyright = e.header.copyright;
  out.original = e.header.original;
  out.vbrKind = e.vbrKind;
  out.durationSeconds = durationSeconds(e);
  out.versionIndex = e.header.versionIndex;
  out.layerIndex = e.header.layerIndex();
  return 0;
}

int OpenMp3ForPlay(const std::string& path, std::uint32_t& firstFrameOffset, int& vbrKind,
                   platform::Dialogs* dialogs) {
  firstFrameOffset = 0;
  vbrKind = 0;
  Examined e;
  const int result = examine(path, Operation::OpenForPlay, e);
  if (result == -2 && dialogs) dialogs->message(kNotMp3Text, "");
  if (result == -3 && dialogs) dialogs->message(kAnalyseErrorText, "");
  if (result != 0) return result;
  firstFrameOffset = static_cast<std::uint32_t>(e.firstFrame);
  vbrKind = e.vbrKind;
  return e.header.versionIndex;
}

}  // namespace repetora::mpeg
