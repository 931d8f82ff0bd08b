#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace repetora::mpeg {

// Reads bits, most significant first, from a byte range. Reads past the end
// give zero bits and never touch memory outside the range; position() keeps
// counting so callers can tell they overran.
class BitReader {
 public:
  BitReader() = default;
  BitReader(const std::uint8_t* data, std::size_t bytes) { reset(data, bytes); }

  void reset(const std::uint8_t* data, std::size_t bytes) {
    data_ = data;
    bytes_ = bytes;
    next_ = 0;
    cache_ = 0;
    cached_ = 0;
  }

  // Bits consumed since reset: every byte loaded (zeros past the end count
  // too) minus the bits still cached.
  std::size_t position() const { return next_ * 8 - static_cast<std::size_t>(cached_); }
  std::size_t sizeBits() const { return bytes_ * 8; }

  // Up to 32 bits without consuming them.
  std::uint32_t peek(int n) {
    if (cached_ < n) refill();
    return n == 0 ? 0 : static_cast<std::uint32_t>(cache_ >> (64 - n));
  }
  void skip(int n) {
    if (cached_ < n) refill();
    cache_ <<= n;
    cached_ -= n;
  }
  std::uint32_t read(int n) {
    if (n == 0) return 0;
    std::uint32_t v = peek(n);
    cache_ <<= n;
    cached_ -= n;
    return v;
  }
  bool readBit() { return read(1) != 0; }

  // Hot loops: fill() once, then take up to 57 bits with the unchecked calls
  // (n from 1 to 32).
  void fill() {
    if (cached_ < 57) refill();
  }
  std::uint32_t peekFilled(int n) const { return static_cast<std::uint32_t>(cache_ >> (64 - n)); }
  void skipFilled(int n) {
    cache_ <<= n;
    cached_ -= n;
  }
  // The top cached bit, consumed only when take is 1.
  std::uint32_t takeBitFilled(std::uint32_t take) {
    const auto bit = static_cast<std::uint32_t>(cache_ >> 63) & take;
    cache_ <<= take;
    cached_ -= static_cast<int>(take);
    return bit;
  }
  std::uint32_t readFilled(int n) {
    std::uint32_t v = peekFilled(n);
    skipFilled(n);
    return v;
  }

  // Skips forward to an absolute bit position (no backwards moves).
  void seek(std::size_t bit) {
    const std::size_t at = position();
    if (bit < at) return;
    std::size_t gap = bit - at;
    while (gap > 32) {
      skip(32);
      gap -= 32;
    }
    skip(static_cast<int>(gap));
  }

 private:
  // Tops the cache up to at least 57 valid bits (zeros past the end). Bits
  // below the valid ones are always zero.
  void refill() {
    if (next_ + 8 <= bytes_) {
      std::uint64_t v;
      std::memcpy(&v, data_ + next_, 8);
      v = __builtin_bswap64(v);
      int take = (64 - cached_) >> 3;
      cache_ |= v >> cached_;
      next_ += static_cast<std::size_t>(take);
      cached_ += take * 8;
      if (cached_ < 64) cache_ &= ~std::uint64_t{0} << (64 - cached_);
      return;
    }
    while (cached_ <= 56) {
      std::uint64_t byte = next_ < bytes_ ? data_[next_] : 0;
      ++next_;
      cache_ |= byte << (56 - cached_);
      cached_ += 8;
    }
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t next_ = 0;   // next byte to load
  std::uint64_t cache_ = 0;  // left-aligned
  int cached_ = 0;
};

}  // namespace repetora::mpeg
