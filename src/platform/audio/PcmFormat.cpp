/*
 * Builds and checks the PCM wave format record, whose blockAlign and avgBytesPerSec follow from
 * channels, rate and bits.
 */
#include "platform/audio/PcmFormat.h"

namespace repetora::platform {

PcmFormat PcmFormat::make(int channels, uint32_t rate, int bits) {
  PcmFormat f;
  f.formatTag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = rate;
  f.bitsPerSample = static_cast<uint16_t>(bits);
  // For 2 channels of 16 bits, blockAlign is 2 * 16 / 8 = 4 bytes per frame; at 44100 Hz
  // avgBytesPerSec is then 44100 * 4 = 176400.
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

bool PcmFormat::isValid() const {
  return formatTag == 1 && (channels == 1 || channels == 2) &&
         (bitsPerSample == 8 || bitsPerSample == 16) && samplesPerSec >= 100 &&
         samplesPerSec <= 200000 && blockAlign == channels * bitsPerSample / 8 &&
         avgBytesPerSec == samplesPerSec * blockAlign;
}

}  // namespace repetora::platform
