#pragma once
// The C functions that the three companion modules export and the program
// calls through pointers. Both sides include this header, so the modules are
// compiled against the very types the loader casts to.

// Marks a function a module exports; modules are built with hidden visibility.
#define REPETORA_COMPANION_EXPORT extern "C" __attribute__((visibility("default")))

namespace repetora::modules {

// Bytes the program offers zelo_getexedata for one piece.
inline constexpr int kExePieceBufferBytes = 82020;
// The pieces of a self-playing program, asked for in this order.
inline constexpr int kFirstExePiece = 1;
inline constexpr int kLastExePiece = 7;

extern "C" {
// Sound-mix module "zelosoundmix.dll".
using ZelomixBegin = void (*)();
using ZelomixClose = void (*)();
using ZelomixInit = void (*)(int sampleRate, int channels, int showEffectsWindow);
// A block of 16-bit interleaved samples, changed in place; length in bytes.
using ZelomixChange = void (*)(short* pcm, int bytes);
using ZelomixSetDisp = void (*)(int show);
// Low byte nonzero while the effects window exists.
using ZelomixGetDispStatus = int (*)();
using ZelomixSetEcho = void (*)(int enabled, int delayMs, int percent);
using ZelomixSetIir = void (*)(int enabled, int band, int gain);
using ZelomixSetLevel = void (*)(int percent);

// Lyrics module "zelomp3gc.dll".
using ZelogcBegin = void (*)();
using ZelogcClose = void (*)();
using ZelogcInit = void (*)();
// Nonzero while the module's own lyric window is shown.
using ZelogcGetGcShowWin = int (*)();
using ZelogcDisp = void (*)(int show);
// The MP3 file whose lyrics are wanted next; the flag is always 0.
using ZelogcRefresh = void (*)(const char* mp3Path, char flag);
using ZelogcSetVer = void (*)(int version);
// Lyric lines known for the current file.
using ZelogcGetGcNum = int (*)();
// Writes the lyric exchange file for the current file to outputPath.
using ZelogcGetGc = void (*)(const char* outputPath);
using ZelogcGetDisp = int (*)();

// Player-writer module "zeloplay.dll".
using ZeloWriteExeData = int (*)(int piece, const unsigned char* data, int bytes);
using ZeloWriteExeFile = int (*)(const char* path);
// Fills buffer (kExePieceBufferBytes) with one piece; returns its byte count.
using ZeloGetExeData = int (*)(int piece, unsigned char* buffer);
}

}  // namespace repetora::modules
