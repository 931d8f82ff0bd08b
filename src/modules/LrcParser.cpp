/*
 * Parses LRC lyric bytes into lines sorted by time. It walks the input line by line and turns
 * every leading time tag into one timed entry, then gives all of that line's entries the same
 * trimmed and length-cut text. An offset tag on a non-lyric line replaces any earlier offset.
 * After the walk the entries are stable-sorted, shifted by the offset, clamped at zero and cut to
 * whole seconds. Text stays a view into the input until each one is copied into its LyricLine.
 */
#include "modules/LrcParser.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/TextDecoding.h"

namespace repetora::modules {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads 1..maxDigits digits at pos; nothing when there are none or too many.
std::optional<std::int64_t> readNumber(std::string_view s, std::size_t& pos, std::size_t maxDigits) {
  std::size_t start = pos;
  std::int64_t n = 0;
  while (pos < s.size() && isDigit(s[pos])) {
    // Fails on the first digit past maxDigits: with maxDigits 2, "123" gives nothing, so seconds
    // never exceed 99 before the 60 check.
    if (pos - start == maxDigits) return std::nullopt;
    n = n * 10 + (s[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return n;
}

// "m:ss", "m:ss.f", "m:ss:f" -> milliseconds.
std::optional<std::int64_t> parseTimeTag(std::string_view tag) {
  std::size_t pos = 0;
  auto minutes = readNumber(tag, pos, 5);
  if (!minutes || pos >= tag.size() || tag[pos] != ':') return std::nullopt;
  ++pos;
  auto seconds = readNumber(tag, pos, 2);
  if (!seconds || *seconds >= 60) return std::nullopt;
  std::int64_t ms = (*minutes * 60 + *seconds) * 1000;
  if (pos == tag.size()) return ms;
  if (tag[pos] != '.' && tag[pos] != ':') return std::nullopt;
  ++pos;
  std::size_t fractionStart = pos;
  auto fraction = readNumber(tag, pos, 3);
  if (!fraction || pos != tag.size()) return std::nullopt;
  // The fraction is scaled by its digit count: "1:02.5" gives 62500 ms, "1:02.05" gives 62050 and
  // "1:02.005" gives 62005.
  switch (pos - fractionStart) {
    case 1: return ms + *fraction * 100;
    case 2: return ms + *fraction * 10;
    default: return ms + *fraction;
  }
}

// "offset:+500" -> 500; nothing for other tags.
std::optional<std::int64_t> parseOffsetTag(std::string_view tag) {
  constexpr std::string_view kName = "offset:";
  if (tag.size() < kName.size()) return std::nullopt;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = tag[i];
    // The name is compared without regard to case, so "OFFSET:" and "Offset:" also match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return std::nullopt;
  }
  std::string_view value = trim(tag.substr(kName.size()));
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  std::size_t pos = 0;
  // At most nine digits, so an offset is always under one billion milliseconds either way.
  auto ms = readNumber(value, pos, 9);
  if (!ms || pos != value.size()) return std::nullopt;
  return negative ? -*ms : *ms;
}

struct TimedText {
  std::int64_t ms;
  std::string_view text;
};

}  // namespace

std::string_view cutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  if (platform::IsValidUtf8(text)) {
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
  }
  // GBK lead bytes 0x81..0xFE take one more byte, GB18030 four when the
  // second is a digit.
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // A lead byte in the last position counts as a single byte.
    if (c >= 0x81 && c <= 0xFE && i + 1 < text.size())
      length = isDigit(text[i + 1]) ? 4 : 2;
    // With maxBytes 3 and two 2-byte characters, the first fits (i becomes 2) and the second would
    // end at 4, so the result is 2 bytes.
    if (i + length > maxBytes) break;
    i += length;
  }
  return text.substr(0, i);
}

std::vector<LyricLine> parseLrc(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

  std::vector<TimedText> timed;
  std::int64_t offsetMs = 0;
  std::size_t pos = 0;
  // The limit is checked again at each push, so a line with many tags stops adding once
  // kLrcMaxLines entries exist.
  while (pos < bytes.size() && timed.size() < kLrcMaxLines) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = trim(bytes.substr(pos, end - pos));
    // For "\r\n" the next pass sees an empty line, which has no tag and is skipped.
    pos = end + 1;

    std::size_t firstLine = timed.size();
    std::size_t at = 0;
    // Blanks between tags are skipped, so "[0:01] [0:02]text" gives two entries.
    while (at < line.size() && line[at] == '[') {
      std::size_t close = line.find(']', at);
      if (close == std::string_view::npos) break;
      std::string_view tag = line.substr(at + 1, close - at - 1);
      if (auto ms = parseTimeTag(tag)) {
        if (timed.size() < kLrcMaxLines) timed.push_back({*ms, {}});
        at = close + 1;
        while (at < line.size() && isBlank(line[at])) ++at;
        continue;
      }
      // A line that does not open with a time is no lyric line.
      if (timed.size() == firstLine) {
        if (auto offset = parseOffsetTag(tag)) offsetMs = *offset;
      }
      break;
    }
    if (timed.size() == firstLine) continue;

    std::string_view text = line.substr(at);
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    text = cutText(trim(text), kLyricTextMax);
    // Every entry from this line shares its text: "[0:10][1:20]chorus" gives two lines, both
    // "chorus".
    for (std::size_t i = firstLine; i < timed.size(); ++i) timed[i].text = text;
  }

  // A stable sort keeps lines with equal times in file order.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const TimedText& a, const TimedText& b) { return a.ms < b.ms; });
  std::vector<LyricLine> lines;
  lines.reserve(timed.size());
  for (const TimedText& t : timed) {
    // A positive offset shows the lines earlier.
    std::int64_t ms = std::max<std::int64_t>(0, t.ms - offsetMs);
    // Division rounds down, so 62999 ms becomes 62 seconds.
    std::int64_t seconds = std::min<std::int64_t>(ms / 1000, std::numeric_limits<std::int32_t>::max());
    lines.push_back({static_cast<std::int32_t>(seconds), std::string(t.text)});
  }
  return lines;
}

}  // namespace repetora::modules
