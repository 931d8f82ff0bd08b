#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "modules/CompanionAbi.h"
#include "platform/DynamicLibrary.h"

namespace repetora::platform {
class Dialogs;
}

namespace repetora::modules {

// The three companion modules that sit beside the program: sound mix
// ("zelosoundmix.dll"), lyrics ("zelomp3gc.dll") and player writer
// ("zeloplay.dll"). Every export must resolve, even those never called.
//
// Once any module failed to load, no module function is ever called: the
// call methods below are then no-ops, as they are before load() and after
// close(). load(), begin() and close() belong to the window thread;
// mixChange() runs on the sound output's thread while a playback runs.
class CompanionModules {
 public:
  // dialogs shows the load failures (may be null); modules are looked for in
  // moduleFolder (the program folder when empty).
  explicit CompanionModules(platform::Dialogs* dialogs, std::string moduleFolder = {});
  ~CompanionModules();
  CompanionModules(const CompanionModules&) = delete;
  CompanionModules& operator=(const CompanionModules&) = delete;

  // Loads sound mix, lyrics and player writer in that order. Each failure
  // shows its message; the loaders after it still run. True when all loaded.
  bool load();
  bool ready() const { return ready_.load(std::memory_order_acquire); }

  // Lyrics first, then sound mix.
  void begin();
  // Closes lyrics, unloads lyrics and player writer, closes and unloads sound
  // mix. After a failed load it only unloads. Safe to call twice.
  void close();

  // Sound mix.
  void mixInit(int sampleRate, int channels, int showEffectsWindow);
  void mixChange(std::int16_t* pcm, int bytes);
  void mixSetDisp(int show);
  int mixGetDispStatus();                // raw answer; 0 when not loaded
  bool mixEffectsWindowExists();         // its low byte is nonzero

  // Lyrics.
  void lyricsRefresh(const std::string& mp3Path);
  void lyricsGetTo(const std::string& outputPath);
  void lyricsDisp(int show);

  // Player writer: the byte count of the piece written into buffer (which
  // holds kExePieceBufferBytes), or -1 when not loaded or when the module
  // answers a count that cannot be (negative or larger than the buffer).
  int playerGetExeData(int piece, unsigned char* buffer);

 private:
  bool loadSoundMix();
  bool loadLyrics();
  bool loadPlayerWriter();
  bool fail(std::string_view message);

  platform::Dialogs* dialogs_;
  std::string folder_;
  platform::DynamicLibrary soundMix_;
  platform::DynamicLibrary lyrics_;
  platform::DynamicLibrary playerWriter_;
  std::atomic<bool> ready_{false};

  struct {
    ZelomixBegin begin = nullptr;
    ZelomixClose close = nullptr;
    ZelomixInit init = nullptr;
    ZelomixChange change = nullptr;
    ZelomixSetDisp setDisp = nullptr;
    ZelomixGetDispStatus getDispStatus = nullptr;
    ZelomixSetEcho setEcho = nullptr;
    ZelomixSetIir setIir = nullptr;
    ZelomixSetLevel setLevel = nullptr;
  } mix_;
  struct {
    ZelogcBegin begin = nullptr;
    ZelogcClose close = nullptr;
    ZelogcInit init = nullptr;
    ZelogcGetGcShowWin getGcShowWin = nullptr;
    ZelogcDisp disp = nullptr;
    ZelogcRefresh refresh = nullptr;
    ZelogcSetVer setVer = nullptr;
    ZelogcGetGcNum getGcNum = nullptr;
    ZelogcGetGc getGc = nullptr;
    ZelogcGetDisp getDisp = nullptr;
  } gc_;
  struct {
    ZeloWriteExeData writeExeData = nullptr;
    ZeloWriteExeFile writeExeFile = nullptr;
    ZeloGetExeData getExeData = nullptr;
  } play_;
};

}  // namespace repetora::modules
