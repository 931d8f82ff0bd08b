#pragma once
#include <cstddef>
#include <cstdint>

namespace repetora::mpeg {

// CRC-16 of MPEG audio frames: polynomial 0x8005, initial value 0xFFFF, most
// significant bit first. Continue a running value by passing it back in.
std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);

}  // namespace repetora::mpeg
