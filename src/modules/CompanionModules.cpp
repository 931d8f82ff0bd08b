/*
 * Loads three companion shared libraries from one folder and resolves every named export into
 * tables of function pointers. Calls are forwarded to those pointers only while the ready flag is
 * set. load() first closes anything open, runs all three loaders so each failure shows its own
 * message, and then publishes the combined result in ready_. close() clears the flag atomically
 * and calls the modules' own close functions only when the flag was set.
 */
#include "modules/CompanionModules.h"

#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"

namespace repetora::modules {
namespace {

template <class Function>
bool resolve(const platform::DynamicLibrary& library, const char* name, Function& out) {
  // The resolved pointer is null when the export is missing, so the result is true only when it
  // resolved.
  out = library.function<Function>(name);
  return out != nullptr;
}

}  // namespace

CompanionModules::CompanionModules(platform::Dialogs* dialogs, std::string moduleFolder)
    : dialogs_(dialogs), folder_(std::move(moduleFolder)) {
  // An empty folder falls back to the program's own folder.
  if (folder_.empty()) folder_ = platform::programFolder();
}

CompanionModules::~CompanionModules() { close(); }

bool CompanionModules::fail(std::string_view message) {
  // With no dialogs the failure shows nothing but still returns false.
  if (dialogs_) dialogs_->message(message, "");
  return false;
}

bool CompanionModules::load() {
  close();
  // Every loader runs, so the user sees every module that is wrong at once.
  bool ok = loadSoundMix();
  // The loader is called before && so it runs even after an earlier failure; written as ok &&
  // loadLyrics(), a sound-mix failure would skip it.
  ok = loadLyrics() && ok;
  ok = loadPlayerWriter() && ok;
  // The release store comes after every pointer is set, so mixChange on the sound thread that sees
  // true via ready() also sees the resolved pointers.
  ready_.store(ok, std::memory_order_release);
  return ok;
}

bool CompanionModules::loadSoundMix() {
  const char* const kLaterMissing = "取zelosoundmix.dll函数04错误，请检查是否该版本动态库";
  if (!soundMix_.open("zelosoundmix.dll", folder_))
    return fail("装载动态库zelosoundmix.dll错误");
  platform::DynamicLibrary& m = soundMix_;
  if (!resolve(m, "zelomix_begin", mix_.begin))
    return fail("取zelosoundmix.dll函数01错误，请检查是否该版本动态库");
  if (!resolve(m, "zelomix_close", mix_.close))
    return fail("取zelosoundmix.dll函数02错误，请检查是否该版本动态库");
  if (!resolve(m, "zelomix_init", mix_.init))
    return fail("取zelosoundmix.dll函数03错误，请检查是否该版本动态库");
  // The first three exports each get their own message; the remaining six share kLaterMissing.
  if (!resolve(m, "zelomix_change", mix_.change) || !resolve(m, "zelomix_setdisp", mix_.setDisp) ||
      !resolve(m, "zelomix_get_dispstatus", mix_.getDispStatus) ||
      !resolve(m, "zelomix_setecho", mix_.setEcho) || !resolve(m, "zelomix_setiir", mix_.setIir) ||
      !resolve(m, "zelomix_setlevel", mix_.setLevel))
    return fail(kLaterMissing);
  return true;
}

bool CompanionModules::loadLyrics() {
  if (!lyrics_.open("zelomp3gc.dll", folder_)) return fail("装载动态库zelomp3gc.dll错误");
  platform::DynamicLibrary& m = lyrics_;
  if (!resolve(m, "zelogc_begin", gc_.begin)) return fail("取函数01错误，请检查是否该版本动态库");
  if (!resolve(m, "zelogc_close", gc_.close)) return fail("取函数02错误，请检查是否该版本动态库");
  if (!resolve(m, "zelogc_init", gc_.init)) return fail("取函数03错误，请检查是否该版本动态库");
  if (!resolve(m, "zelogc_get_gcshowwin", gc_.getGcShowWin) || !resolve(m, "zelogc_disp", gc_.disp) ||
      !resolve(m, "zelogc_refresh", gc_.refresh) || !resolve(m, "zelogc_setver", gc_.setVer))
    return fail("取函数04错误，请检查是否该版本动态库");
  if (!resolve(m, "zelogc_getgcnum", gc_.getGcNum) || !resolve(m, "zelogc_getgc", gc_.getGc) ||
      !resolve(m, "zelogc_getdisp", gc_.getDisp))
    return fail("取函数05错误，请检查是否该版本动态库");
  return true;
}

bool CompanionModules::loadPlayerWriter() {
  if (!playerWriter_.open("zeloplay.dll", folder_)) return fail("load zeloplay.dll error");
  platform::DynamicLibrary& m = playerWriter_;
  if (!resolve(m, "zelo_writeexedata", play_.writeExeData) ||
      !resolve(m, "zelo_writeexefile", play_.writeExeFile) ||
      !resolve(m, "zelo_getexedata", play_.getExeData))
    return fail("load proc error");
  return true;
}

void CompanionModules::begin() {
  if (!ready()) return;
  gc_.begin();
  mix_.begin();
}

void CompanionModules::close() {
  // exchange makes a second close see false, so the module close functions run at most once per
  // successful load. Lyrics closes before its library unloads, and sound mix closes before its
  // library unloads.
  if (ready_.exchange(false, std::memory_order_acq_rel)) {
    gc_.close();
    lyrics_.close();
    playerWriter_.close();
    mix_.close();
    soundMix_.close();
    return;
  }
  // After a failed or repeated load only the libraries are unloaded, because some function
  // pointers may never have resolved.
  lyrics_.close();
  playerWriter_.close();
  soundMix_.close();
}

void CompanionModules::mixInit(int sampleRate, int channels, int showEffectsWindow) {
  if (ready()) mix_.init(sampleRate, channels, showEffectsWindow);
}

void CompanionModules::mixChange(std::int16_t* pcm, int bytes) {
  if (ready() && pcm && bytes > 0) mix_.change(pcm, bytes);
}

void CompanionModules::mixSetDisp(int show) {
  if (ready()) mix_.setDisp(show);
}

int CompanionModules::mixGetDispStatus() { return ready() ? mix_.getDispStatus() : 0; }

// Only the low byte counts: status 0x100 gives false and 0x101 gives true.
bool CompanionModules::mixEffectsWindowExists() { return (mixGetDispStatus() & 0xFF) != 0; }

void CompanionModules::lyricsRefresh(const std::string& mp3Path) {
  if (ready()) gc_.refresh(mp3Path.c_str(), 0);
}

void CompanionModules::lyricsGetTo(const std::string& outputPath) {
  if (ready()) gc_.getGc(outputPath.c_str());
}

void CompanionModules::lyricsDisp(int show) {
  if (ready()) gc_.disp(show);
}

int CompanionModules::playerGetExeData(int piece, unsigned char* buffer) {
  if (!ready() || !buffer) return -1;
  int bytes = play_.getExeData(piece, buffer);
  // A count below 0 or above kExePieceBufferBytes is treated as failure, not passed on.
  if (bytes < 0 || bytes > kExePieceBufferBytes) return -1;
  return bytes;
}

}  // namespace repetora::modules
