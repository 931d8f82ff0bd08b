/*
 * Updates an MPEG CRC-16 one byte at a time, shifting each byte's bits through the polynomial most
 * significant bit first.
 */
#include "mpeg/Crc16.h"

namespace repetora::mpeg {

std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
    for (int b = 0; b < 8; ++b) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x8005) : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace repetora::mpeg
