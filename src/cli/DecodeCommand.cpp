/*
 * Runs the decode subcommand: it analyses an MP3 file, opens the playback decoder at the analysed
 * sample rate, and writes every decoded PCM chunk to the output. When the output name ends in
 * .wav, a 44-byte header with a zero data size is written first and rewritten once the total is
 * known, so the sound is streamed without being held in memory. Each failure is reported on stderr
 * with exit code 1, and a wrong argument count gives 2.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "cli/Commands.h"
#include "mpeg/Mp3FileAnalysis.h"
#include "playback/FileDecoder.h"

namespace repetora::cli {
namespace {

constexpr int kWavHeaderBytes = 44;

bool endsWithWav(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // OR-ing with 0x20 lower-cases ASCII letters and leaves the dot unchanged, so ".WAV" and ".Wav"
  // both match.
  for (char& ch : tail) ch = static_cast<char>(ch | 0x20);
  return tail == ".wav";
}

void putLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The canonical 44-byte header of a 16-bit PCM WAV file.
void fillWavHeader(std::uint8_t* h, int sampleRate, int channels, std::uint32_t dataBytes) {
  std::memcpy(h + 0, "RIFF", 4);
  // The RIFF size counts everything after these first eight bytes: 36 header bytes plus the data.
  putLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  putLe32(h + 16, 16);
  putLe16(h + 20, 1);  // PCM
  putLe16(h + 22, static_cast<std::uint32_t>(channels));
  putLe32(h + 24, static_cast<std::uint32_t>(sampleRate));
  // Byte rate for 16-bit samples: 44100 Hz stereo gives 44100 * 2 * 2 = 176400, and the block
  // alignment below is then 4.
  putLe32(h + 28, static_cast<std::uint32_t>(sampleRate * channels * 2));
  putLe16(h + 32, static_cast<std::uint32_t>(channels * 2));
  putLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, dataBytes);
}

const char* analysisError(int code) {
  switch (code) {
    case -1: return "cannot open the file";
    case -2: return "no MPEG audio frame found";
    case -3: return "no second frame header found";
    default: return "analysis failed";
  }
}

}  // namespace

int runDecode(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: repetora-cli decode FILE OUT   (OUT ending in .wav gets a WAV header)\n",
               stderr);
    return 2;
  }
  const std::string input = argv[0];
  const std::string output = argv[1];

  mpeg::Mp3Analysis analysis;
  const int analysed = mpeg::AnalyzeMp3File(input, analysis);
  if (analysed < 0) {
    std::fprintf(stderr, "repetora-cli decode: %s: %s\n", input.c_str(), analysisError(analysed));
    return 1;
  }

  playback::FileDecoder decoder;
  // The analysed rate is passed to the decoder. A negative return is an error code, either the
  // decoder-unavailable value or one of the analysis codes.
  const int version = decoder.open(input, analysis.sampleRate, nullptr);
  if (version < 0) {
    std::fprintf(stderr, "repetora-cli decode: %s: %s\n", input.c_str(),
                 version == playback::FileDecoder::kDecoderUnavailable ? "decoder unavailable"
                                                                       : analysisError(version));
    return 1;
  }

  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "repetora-cli decode: %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  const bool wav = endsWithWav(output);
  std::uint8_t header[kWavHeaderBytes];
  bool ok = true;
  if (wav) {
    fillWavHeader(header, analysis.sampleRate, analysis.channels, 0);
    ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  }

  std::uint64_t dataBytes = 0;
  std::span<const std::uint8_t> pcm;
  while (ok && decoder.step(pcm)) {
    // Steps that yield no samples are skipped but do not end the loop; only a false return or a
    // failed write does.
    if (pcm.empty()) continue;
    ok = std::fwrite(pcm.data(), 1, pcm.size(), out) == pcm.size();
    dataBytes += pcm.size();
  }
  decoder.close();

  if (ok && wav) {
    // The RIFF size field holds 36 + dataBytes in 32 bits, so the data may be at most 0xFFFFFFFF -
    // 36 bytes.
    if (dataBytes > 0xFFFFFFFFull - 36) {
      std::fprintf(stderr, "repetora-cli decode: %s: too long for a WAV file\n", output.c_str());
      ok = false;
    } else {
      fillWavHeader(header, analysis.sampleRate, analysis.channels,
                    static_cast<std::uint32_t>(dataBytes));
      // Seeks back to the start and overwrites the placeholder header with the real sizes.
      ok = std::fseek(out, 0, SEEK_SET) == 0 &&
           std::fwrite(header, 1, sizeof header, out) == sizeof header;
    }
  }
  // A failed close can mean buffered data was lost, so it also counts as a write failure.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "repetora-cli decode: %s: write failed\n", output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace repetora::cli
