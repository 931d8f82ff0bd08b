// The lyrics companion: finds the LRC lyric file that belongs to an MP3 file
// (same folder, same name, extension ".lrc" in any case) and hands its lines
// to the program through the lyric exchange file.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "modules/CompanionAbi.h"
#include "modules/LrcParser.h"
#include "modules/LyricExchangeFile.h"

namespace {
namespace fs = std::filesystem;
using repetora::modules::LyricLine;

// Lyric files are small; anything larger is not one.
constexpr std::uintmax_t kMaxLrcBytes = 4 * 1024 * 1024;

std::mutex stateLock;
std::string currentMp3;  // guarded by stateLock
int displayedVersion = 0;

bool isLrcExtension(const fs::path& ext) {
  std::string e = ext.string();
  if (e.size() != 4 || e[0] != '.') return false;
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e == ".lrc";
}

fs::path findLrc(const fs::path& mp3) {
  std::error_code ec;
  fs::path exact = fs::path(mp3).replace_extension(".lrc");
  if (fs::is_regular_file(exact, ec)) return exact;
  fs::path folder = mp3.parent_path().empty() ? fs::path(".") : mp3.parent_path();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& candidate = it->path();
    if (candidate.stem() == mp3.stem() && isLrcExtension(candidate.extension()) &&
        it->is_regular_file(ec))
      return candidate;
  }
  return {};
}

std::vector<LyricLine> linesOf(const std::string& mp3) {
  if (mp3.empty()) return {};
  fs::path lrc = findLrc(mp3);
  if (lrc.empty()) return {};
  std::error_code ec;
  std::uintmax_t size = fs::file_size(lrc, ec);
  if (ec || size > kMaxLrcBytes) return {};
  std::ifstream in(lrc, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return repetora::modules::parseLrc(bytes);
}

std::string currentFile() {
  std::lock_guard lock(stateLock);
  return currentMp3;
}

}  // namespace

REPETORA_COMPANION_EXPORT void zelogc_begin() {}

REPETORA_COMPANION_EXPORT void zelogc_close() {
  std::lock_guard lock(stateLock);
  currentMp3.clear();
}

REPETORA_COMPANION_EXPORT void zelogc_init() {}

// This build shows lyrics only through the program, never in a window of its own.
REPETORA_COMPANION_EXPORT int zelogc_get_gcshowwin() { return 0; }

REPETORA_COMPANION_EXPORT void zelogc_disp(int /*show*/) {}

REPETORA_COMPANION_EXPORT void zelogc_refresh(const char* mp3Path, char /*flag*/) {
  std::lock_guard lock(stateLock);
  currentMp3 = mp3Path ? mp3Path : "";
}

REPETORA_COMPANION_EXPORT void zelogc_setver(int version) {
  std::lock_guard lock(stateLock);
  displayedVersion = version;
}

REPETORA_COMPANION_EXPORT int zelogc_getgcnum() {
  return static_cast<int>(linesOf(currentFile()).size());
}

// Without a lyric file the exchange file still gets written, with no lines.
REPETORA_COMPANION_EXPORT void zelogc_getgc(const char* outputPath) {
  if (!outputPath || !*outputPath) return;
  repetora::modules::writeLyricExchangeFile(outputPath, linesOf(currentFile()));
}

REPETORA_COMPANION_EXPORT int zelogc_getdisp() { return 0; }

namespace m = repetora::modules;
static_assert(std::is_same_v<decltype(&zelogc_begin), m::ZelogcBegin>);
static_assert(std::is_same_v<decltype(&zelogc_close), m::ZelogcClose>);
static_assert(std::is_same_v<decltype(&zelogc_init), m::ZelogcInit>);
static_assert(std::is_same_v<decltype(&zelogc_get_gcshowwin), m::ZelogcGetGcShowWin>);
static_assert(std::is_same_v<decltype(&zelogc_disp), m::ZelogcDisp>);
static_assert(std::is_same_v<decltype(&zelogc_refresh), m::ZelogcRefresh>);
static_assert(std::is_same_v<decltype(&zelogc_setver), m::ZelogcSetVer>);
static_assert(std::is_same_v<decltype(&zelogc_getgcnum), m::ZelogcGetGcNum>);
static_assert(std::is_same_v<decltype(&zelogc_getgc), m::ZelogcGetGc>);
static_assert(std::is_same_v<decltype(&zelogc_getdisp), m::ZelogcGetDisp>);
