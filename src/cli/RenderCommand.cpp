/*
 * Runs the render subcommand. It parses the input and output paths plus the optional seek and stop
 * options, renders the file through a whole play session, writes the resulting samples, and prints
 * timing statistics to stderr. Seek options accumulate in the order they are given. RenderFile
 * reports failures through negative status codes, each mapped to its own message, and writeOutput
 * chooses WAV or raw output by the file extension.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/Commands.h"
#include "platform/audio/WavRecorder.h"
#include "playback/OfflineRender.h"

namespace repetora::cli {
namespace {

constexpr const char* kUsage =
    "usage: repetora-cli render FILE OUT [--seek SECONDS@AT_SECONDS]... [--stop-at SECONDS]\n"
    "  plays FILE through a whole play session on a virtual sound card and writes\n"
    "  what would be heard (WAV when OUT ends in .wav, else raw 16-bit PCM),\n"
    "  without the silence before the first decoded sample\n";

bool parseSeconds(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // Rejects empty text, trailing characters, out-of-range values and negatives. NaN fails too,
  // because !(v >= 0) is true for it.
  if (end == text || *end != '\0' || errno != 0 || !(v >= 0)) return false;
  *value = v;
  return true;
}

bool parseSeek(const char* text, playback::RenderSeek* seek) {
  const char* at = std::strchr(text, '@');
  if (at == nullptr) return false;
  const std::string to(text, at);
  // "30@5" splits at the first '@' into toSeconds 30 and atSeconds 5, and both halves must parse.
  return parseSeconds(to.c_str(), &seek->toSeconds) && parseSeconds(at + 1, &seek->atSeconds);
}

bool endsWithWav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& ch : tail) ch = static_cast<char>(ch | 0x20);
  return tail == ".wav";
}

bool writeOutput(const std::string& path, const playback::RenderResult& result) {
  if (endsWithWav(path)) {
    platform::WavRecorder wav;
    if (!wav.open(path, result.channels, static_cast<std::uint32_t>(result.sampleRate))) return false;
    bool ok = wav.write(result.samples.data(), result.samples.size());
    wav.close();
    return ok;
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = true;
  for (std::int16_t s : result.samples) {
    // Each sample is split into its low and high byte explicitly, so the raw file is little-endian
    // on any host.
    const unsigned char bytes[2] = {static_cast<unsigned char>(s & 0xFF),
                                    static_cast<unsigned char>((s >> 8) & 0xFF)};
    if (std::fwrite(bytes, 1, 2, out) != 2) {
      ok = false;
      break;
    }
  }
  // fclose runs even after a failed write, so the file is always closed.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int runRender(int argc, char** argv) {
  playback::RenderRequest request;
  std::string output;
  int positional = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given as the last argument has no value, so it falls through to the final branch,
    // which prints the usage.
    if (arg == "--seek" && i + 1 < argc) {
      playback::RenderSeek seek;
      if (!parseSeek(argv[++i], &seek)) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      request.seeks.push_back(seek);
    } else if (arg == "--stop-at" && i + 1 < argc) {
      if (!parseSeconds(argv[++i], &request.stopAtSeconds)) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (!arg.empty() && arg[0] != '-' && positional < 2) {
      (positional++ == 0 ? request.path : output) = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // The first positional argument is the input and the second is the output. A third positional or
  // an unknown dash argument has already stopped the loop, so only the too-few case is left here.
  if (positional != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  playback::RenderResult result;
  const int status = playback::RenderFile(request, &result);
  if (status == -1) {
    std::fprintf(stderr, "repetora-cli render: %s: not a playable MP3 file\n", request.path.c_str());
    return 1;
  }
  if (status == -2) {
    std::fprintf(stderr, "repetora-cli render: %s: the play session did not start\n",
                 request.path.c_str());
    return 1;
  }
  if (status == -3) {
    std::fprintf(stderr, "repetora-cli render: %s: the play session stalled\n", request.path.c_str());
    return 1;
  }
  if (!writeOutput(output, result)) {
    std::fprintf(stderr, "repetora-cli render: %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  // Guards the divisions below against a zero sample rate; a zero channel count is likewise
  // treated as 1.
  const double rate = result.sampleRate > 0 ? result.sampleRate : 1;
  // Frames are samples divided by channels: 88200 samples in stereo at 44100 Hz report 44100
  // frames and 1.000 s.
  std::fprintf(stderr, "trimmed %llu frames (%.3f s) of leading silence; wrote %zu frames (%.3f s)\n",
               static_cast<unsigned long long>(result.trimmedFrames), result.trimmedFrames / rate,
               result.samples.size() / static_cast<std::size_t>(result.channels > 0 ? result.channels : 1),
               result.samples.size() / (result.channels > 0 ? result.channels : 1) / rate);
  std::fprintf(stderr, "notification turnaround: max %.3f ms, 99%% %.3f ms (a part lasts %.3f ms)\n",
               result.notifyTurnaroundMaxUs / 1000, result.notifyTurnaroundP99Us / 1000,
               result.partUs / 1000);
  // Silence inside the sound is only a warning, and the exit code stays 0.
  if (result.gapBytes > 0) {
    std::fprintf(stderr, "warning: %llu bytes of silence were heard inside the sound\n",
                 static_cast<unsigned long long>(result.gapBytes));
  }
  return 0;
}

}  // namespace repetora::cli
