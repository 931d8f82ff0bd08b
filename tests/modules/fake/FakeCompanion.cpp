// Stand-in companion modules for the loader tests. One source builds all
// three kinds (FAKE_SOUNDMIX, FAKE_LYRICS, FAKE_PLAYER); OMIT_<name> leaves
// an export out. Every call, and the unloading, is appended as a line to the
// file named by REPETORA_MODULE_LOG, so tests can see what was called when.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/CompanionAbi.h"

namespace {

// Not std::to_string: its table would be a unique symbol, and a library that
// defines one can never be unloaded.
[[maybe_unused]] std::string num(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return text;
}

void log(const std::string& line) {
  const char* path = std::getenv("REPETORA_MODULE_LOG");
  if (!path || !*path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

[[maybe_unused]] int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::atoi(v) : fallback;
}

#if defined(FAKE_SOUNDMIX)
const char* const kKind = "soundmix";
#elif defined(FAKE_LYRICS)
const char* const kKind = "lyrics";
#else
const char* const kKind = "player";
#endif

__attribute__((destructor)) void unloaded() { log(std::string("unload ") + kKind); }

}  // namespace

#if defined(FAKE_SOUNDMIX)
#ifndef OMIT_zelomix_begin
REPETORA_COMPANION_EXPORT void zelomix_begin() { log("zelomix_begin"); }
#endif
#ifndef OMIT_zelomix_close
REPETORA_COMPANION_EXPORT void zelomix_close() { log("zelomix_close"); }
#endif
#ifndef OMIT_zelomix_init
REPETORA_COMPANION_EXPORT void zelomix_init(int rate, int channels, int show) {
  log("zelomix_init " + num(rate) + " " + num(channels) + " " +
      num(show));
}
#endif
#ifndef OMIT_zelomix_change
// Adds 1 to every sample, so tests can see that what the module leaves is kept.
REPETORA_COMPANION_EXPORT void zelomix_change(short* pcm, int bytes) {
  log("zelomix_change " + num(bytes));
  for (int i = 0; i < bytes / 2; ++i) pcm[i] = static_cast<short>(pcm[i] + 1);
}
#endif
#ifndef OMIT_zelomix_setdisp
REPETORA_COMPANION_EXPORT void zelomix_setdisp(int show) {
  log("zelomix_setdisp " + num(show));
}
#endif
#ifndef OMIT_zelomix_get_dispstatus
REPETORA_COMPANION_EXPORT int zelomix_get_dispstatus() {
  log("zelomix_get_dispstatus");
  return envInt("REPETORA_FAKE_DISPSTATUS", 0);
}
#endif
#ifndef OMIT_zelomix_setecho
REPETORA_COMPANION_EXPORT void zelomix_setecho(int, int, int) { log("zelomix_setecho"); }
#endif
#ifndef OMIT_zelomix_setiir
REPETORA_COMPANION_EXPORT void zelomix_setiir(int, int, int) { log("zelomix_setiir"); }
#endif
#ifndef OMIT_zelomix_setlevel
REPETORA_COMPANION_EXPORT void zelomix_setlevel(int) { log("zelomix_setlevel"); }
#endif
#endif  // FAKE_SOUNDMIX

#if defined(FAKE_LYRICS)
#ifndef OMIT_zelogc_begin
REPETORA_COMPANION_EXPORT void zelogc_begin() { log("zelogc_begin"); }
#endif
#ifndef OMIT_zelogc_close
REPETORA_COMPANION_EXPORT void zelogc_close() { log("zelogc_close"); }
#endif
#ifndef OMIT_zelogc_init
REPETORA_COMPANION_EXPORT void zelogc_init() { log("zelogc_init"); }
#endif
#ifndef OMIT_zelogc_get_gcshowwin
REPETORA_COMPANION_EXPORT int zelogc_get_gcshowwin() {
  log("zelogc_get_gcshowwin");
  return 0;
}
#endif
#ifndef OMIT_zelogc_disp
REPETORA_COMPANION_EXPORT void zelogc_disp(int show) { log("zelogc_disp " + num(show)); }
#endif
#ifndef OMIT_zelogc_refresh
REPETORA_COMPANION_EXPORT void zelogc_refresh(const char* path, char flag) {
  log(std::string("zelogc_refresh ") + path + " " + num(static_cast<int>(flag)));
}
#endif
#ifndef OMIT_zelogc_setver
REPETORA_COMPANION_EXPORT void zelogc_setver(int) { log("zelogc_setver"); }
#endif
#ifndef OMIT_zelogc_getgcnum
REPETORA_COMPANION_EXPORT int zelogc_getgcnum() {
  log("zelogc_getgcnum");
  return 0;
}
#endif
#ifndef OMIT_zelogc_getgc
REPETORA_COMPANION_EXPORT void zelogc_getgc(const char* path) {
  log(std::string("zelogc_getgc ") + path);
}
#endif
#ifndef OMIT_zelogc_getdisp
REPETORA_COMPANION_EXPORT int zelogc_getdisp() {
  log("zelogc_getdisp");
  return 0;
}
#endif
#endif  // FAKE_LYRICS

#if defined(FAKE_PLAYER)
#ifndef OMIT_zelo_writeexedata
REPETORA_COMPANION_EXPORT int zelo_writeexedata(int, const unsigned char*, int) {
  log("zelo_writeexedata");
  return 0;
}
#endif
#ifndef OMIT_zelo_writeexefile
REPETORA_COMPANION_EXPORT int zelo_writeexefile(const char*) {
  log("zelo_writeexefile");
  return 0;
}
#endif
#ifndef OMIT_zelo_getexedata
// Piece n is n*10 bytes of the value n, unless REPETORA_FAKE_PIECE_BYTES
// makes the module claim another count.
REPETORA_COMPANION_EXPORT int zelo_getexedata(int piece, unsigned char* buffer) {
  log("zelo_getexedata " + num(piece));
  std::memset(buffer, piece, static_cast<std::size_t>(piece) * 10);
  return envInt("REPETORA_FAKE_PIECE_BYTES", piece * 10);
}
#endif
#endif  // FAKE_PLAYER
