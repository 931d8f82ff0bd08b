/*
 * Streams 16-bit PCM into a WAV file. open() writes a 44-byte header with zero sizes, write()
 * appends little-endian samples and rewrites the header about once per second of audio, and
 * close() writes the final sizes. After each header rewrite the file position returns to the end,
 * so appends continue after the data.
 */
#include "platform/audio/WavRecorder.h"

#include <algorithm>
#include <limits>

namespace repetora::platform {
namespace {

// Little-endian whatever the host byte order, as WAV requires.
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit; stop short of overflowing them.
constexpr uint32_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - 64;

}  // namespace

bool WavRecorder::open(const std::string& path, int channels, uint32_t rate) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  channels_ = channels;
  rate_ = rate;
  dataBytes_ = 0;
  bytesSinceUpdate_ = 0;
  if (!writeHeader()) {
    close();
    return false;
  }
  return true;
}

bool WavRecorder::writeHeader() {
  uint8_t h[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                             'f', 'm', 't', ' ', 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             'd', 'a', 't', 'a', 0, 0, 0, 0};
  const uint16_t blockAlign = static_cast<uint16_t>(channels_ * 2);
  // The RIFF size counts everything after its 8-byte tag: the 36 remaining header bytes plus the
  // data.
  put32(h + 4, 36 + dataBytes_);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, static_cast<uint16_t>(channels_));
  put32(h + 24, rate_);
  // Byte rate; for example, 44100 Hz stereo gives 44100 * 4 = 176400.
  put32(h + 28, rate_ * blockAlign);
  put16(h + 32, blockAlign);
  put16(h + 34, 16);
  put32(h + 40, dataBytes_);
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(h, 1, kHeaderBytes, file_) != kHeaderBytes) return false;
  return std::fseek(file_, 0, SEEK_END) == 0;
}

bool WavRecorder::write(const int16_t* samples, size_t count) {
  if (!file_) return false;
  uint8_t chunk[4096];
  size_t i = 0;
  while (i < count) {
    // The chunk holds at most 2048 samples.
    size_t n = std::min(count - i, sizeof(chunk) / 2);
    // Returns false before dataBytes_ would pass kMaxDataBytes; earlier chunks stay written and
    // counted.
    if (dataBytes_ + n * 2 > kMaxDataBytes) return false;
    for (size_t k = 0; k < n; ++k) put16(chunk + 2 * k, static_cast<uint16_t>(samples[i + k]));
    if (std::fwrite(chunk, 2, n, file_) != n) return false;
    dataBytes_ += static_cast<uint32_t>(n * 2);
    bytesSinceUpdate_ += static_cast<uint32_t>(n * 2);
    i += n;
  }
  // About once a second of audio.
  if (bytesSinceUpdate_ >= rate_ * channels_ * 2) {
    bytesSinceUpdate_ = 0;
    writeHeader();
    std::fflush(file_);
  }
  return true;
}

void WavRecorder::close() {
  // With no open file this does nothing, so close() after close() or a failed open() leaves things
  // unchanged.
  if (!file_) return;
  writeHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace repetora::platform
