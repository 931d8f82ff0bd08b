/*
 * Decides whether bytes are UTF-8 by a strict validity check, and otherwise converts them from
 * GB18030 with iconv, one small output buffer at a time.
 */
#include "platform/TextDecoding.h"

#include <iconv.h>

#include <cerrno>

namespace repetora::platform {

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra;
    unsigned cp;
    if (c < 0x80) { ++i; continue; }
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above are rejected outright, since they can only start
    // overlong or out-of-range sequences.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
    else return false;
    // The whole sequence must fit: a lead byte at index i needs its continuation bytes up to index
    // i + extra.
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string DecodeByteText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  // If iconv cannot open this conversion, the bytes are returned unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char buf[256];
  while (inLeft > 0) {
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<std::size_t>(o - buf));
    // E2BIG only means the 256-byte buffer filled up; its contents were already appended, so the
    // loop goes on from where iconv stopped. Other errors, such as an invalid sequence or input
    // that ends in the middle of a character, skip one byte.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // An invalid or cut sequence: show a replacement and go on after it.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace repetora::platform
