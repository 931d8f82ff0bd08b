#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace repetora::platform {

// Writes 16-bit PCM to a WAV file as it arrives. The header's sizes are
// brought up to date now and then and at close, so even a file cut short by
// a crash is readable up to its last update.
class WavRecorder {
 public:
  WavRecorder() = default;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;
  ~WavRecorder() { close(); }

  bool open(const std::string& path, int channels, uint32_t rate);
  bool isOpen() const { return file_ != nullptr; }
  // Appends interleaved samples (a whole number of frames).
  bool write(const int16_t* samples, size_t count);
  void close();
  uint32_t dataBytes() const { return dataBytes_; }

 private:
  bool writeHeader();

  std::FILE* file_ = nullptr;
  int channels_ = 0;
  uint32_t rate_ = 0;
  uint32_t dataBytes_ = 0;
  uint32_t bytesSinceUpdate_ = 0;
};

}  // namespace repetora::platform
