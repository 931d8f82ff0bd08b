/*
 * Reads and writes INI values by loading the whole file as text and scanning it line by line with
 * find(), which reports the byte offsets of a section's end and of a key's value. Readers take the
 * bytes between those offsets and then parse or cut them. writeProfileString edits the text in
 * place at those offsets, keeping every other byte, then hands the result to replaceFile, which
 * writes a temporary file and renames it over the target. Writers in one process take one mutex
 * from the read to the rename; readers take no lock.
 */
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/TextDecoding.h"

namespace repetora::platform {
namespace {
namespace fs = std::filesystem;

// Skipped at the start of the text by find() and endsWithBlankLine(), and treated like an empty
// file by writeProfileString, so a file saved with a byte order mark still matches a section
// header on its first line.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters fold; the bytes of multibyte UTF-8 characters compare exactly, so names that
// differ only in non-ASCII case are different names.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// Binary mode keeps "\r\n" intact, so the offsets find() returns match the bytes that are later
// rewritten. Returns nullopt when the file cannot be opened or a read fails, which callers treat
// like a missing file.
std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

// Where a section and a key sit in the file text, as byte offsets.
struct Lookup {
  bool sectionFound = false;
  // Just past the last non-blank line of the section (its line break included).
  std::size_t sectionEnd = 0;
  // False only when the section's last line is also the file's final line with no break after it;
  // writeProfileString then adds a break before the new entry so the two do not join into one
  // line.
  bool sectionEndHasBreak = true;
  bool keyFound = false;
  std::size_t valueBegin = 0;  // first byte of the value (after '=' and blanks)
  std::size_t valueEnd = 0;    // end of the line's text (before "\r\n" or "\n")
};

Lookup find(const std::string& text, std::string_view section, std::string_view key) {
  Lookup r;
  // 0 before any section, 1 inside the wanted one, 2 after it: only the first
  // occurrence of a section counts.
  int state = 0;
  // A leading BOM is skipped so that a section header on the first line starts with '['.
  std::size_t pos = text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0 ? kUtf8Bom.size() : 0;
  while (pos < text.size()) {
    std::size_t lineEnd = text.find('\n', pos);
    bool hasBreak = lineEnd != std::string::npos;
    std::size_t next = hasBreak ? lineEnd + 1 : text.size();
    std::size_t textEnd = hasBreak ? lineEnd : text.size();
    // For "\r\n" endings the carriage return is not part of the line, so values never end in '\r'.
    if (textEnd > pos && text[textEnd - 1] == '\r') --textEnd;
    std::string_view line = trim(std::string_view(text).substr(pos, textEnd - pos));

    if (!line.empty() && line.front() == '[') {
      std::size_t close = line.find(']');
      if (close != std::string_view::npos) {
        bool match = sameName(trim(line.substr(1, close - 1)), section);
        // Any header after the wanted section ends the search, whether it matches or not. A
        // repeated section is therefore never entered, and sectionEnd stays at the last non-blank
        // line before that header, so blank lines between sections stay after any inserted key.
        if (state == 1) return r;
        if (match && state == 0) {
          state = 1;
          r.sectionFound = true;
          r.sectionEnd = next;
          r.sectionEndHasBreak = hasBreak;
        }
      }
    } else if (state == 1 && !line.empty()) {
      r.sectionEnd = next;
      r.sectionEndHasBreak = hasBreak;
      // Comment lines still move sectionEnd, so a new key goes after a trailing comment rather
      // than before it.
      if (line.front() != ';' && line.front() != '#') {
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && sameName(trim(line.substr(0, eq)), key)) {
          r.keyFound = true;
          // Offsets are taken in the full text, not the trimmed view. The trimmed line starts at
          // its first non-blank byte, so the first '=' from pos is the one found at eq. Example: "
          // k = v  \r\n" gives a value covering just "v".
          std::size_t begin = text.find('=', pos) + 1;
          while (begin < textEnd && isBlank(text[begin])) ++begin;
          std::size_t end = textEnd;
          while (end > begin && isBlank(text[end - 1])) --end;
          r.valueBegin = begin;
          r.valueEnd = end;
          return r;
        }
      }
    }
    pos = next;
  }
  return r;
}

std::optional<std::string> readValue(std::string_view section, std::string_view key,
                                     const std::string& path) {
  std::optional<std::string> text = readWholeFile(path);
  if (!text) return std::nullopt;
  // Names are trimmed here so callers may pass them with surrounding blanks; writeProfileString
  // trims its names the same way.
  Lookup at = find(*text, trim(section), trim(key));
  if (!at.keyFound) return std::nullopt;
  return text->substr(at.valueBegin, at.valueEnd - at.valueBegin);
}

// True for an empty file, a lone BOM, or text whose last line is blank.
bool endsWithBlankLine(std::string_view text) {
  // Only called on text that is empty, a lone BOM, or ends in a line break, so the byte removed
  // below is always that break. Example: "[a]\r\nk=1\r\n" leaves "k=1" as the last line, which is
  // not blank, so the result is false.
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  if (text.empty()) return true;
  text.remove_suffix(1);  // the final line break
  std::size_t start = text.rfind('\n');
  std::string_view last = start == std::string_view::npos ? text : text.substr(start + 1);
  if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
  return trim(last).empty();
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// write() may write fewer bytes than asked. The loop resumes where it stopped and retries calls
// interrupted by a signal; any other error fails.
bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the new text beside the file and renames it over the old one, so the
// old file survives any failure on the way (full disk, crash, read-only folder).
bool replaceFile(const std::string& path, const std::string& data) {
  fs::path target = path;
  std::error_code ec;
  // A symlinked file is resolved, so the rename below replaces the file it points to and leaves
  // the link in place. If resolving fails, the link path is used as it is.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat old {};
  // The old file's permission bits are copied to the new file below, so a rewrite keeps the old
  // mode; a new file gets 0666 less the umask.
  bool hadFile = ::stat(target.c_str(), &old) == 0;

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  // O_EXCL never reuses an existing file. The process id and a per-process counter keep names
  // apart across processes and threads. A taken name is retried up to 100 times, and any error
  // other than EEXIST ends the attempt at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target.string() + ".tmp" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = writeAll(fd, data);
  if (ok && hadFile) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  // The data is flushed to disk before the rename makes it visible under the real name.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  // On any failure the temporary file is removed and the target file is left untouched.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Reads and rewrites happen under one lock so two writers in this process
// cannot lose each other's change.
std::mutex& writeLock() {
  static std::mutex m;
  return m;
}

}  // namespace

int readProfileInt(std::string_view section, std::string_view key, const std::string& path) {
  std::optional<std::string> value = readValue(section, key, path);
  if (!value) return -1;
  std::string_view v = *value;
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  long long n = 0;
  // Digits accumulate in a long long capped at INT_MAX + 1, which is the magnitude of INT_MIN.
  // "-3000000000" caps at 2147483648 and negates to INT_MIN; "3000000000" caps and is then clamped
  // to INT_MAX. An empty or non-numeric value gives 0.
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

std::string readProfileString(std::string_view section, std::string_view key,
                              const std::string& path) {
  std::optional<std::string> value = readValue(section, key, path);
  if (!value) return {};
  // Example: if byte 255, the first one dropped, is the continuation byte of a two-byte character
  // that starts at 254, cut moves back to 254 and the result is 254 bytes. Text that is not valid
  // UTF-8 is cut at exactly 255 bytes.
  if (value->size() > kProfileStringMax) {
    std::size_t cut = kProfileStringMax;
    // Do not leave half a character behind.
    if (IsValidUtf8(*value))
      while (cut > 0 && (static_cast<unsigned char>((*value)[cut]) & 0xC0) == 0x80) --cut;
    value->resize(cut);
  }
  return std::move(*value);
}

bool writeProfileInt(std::string_view section, std::string_view key, const std::string& path,
                     int value) {
  return writeProfileString(section, key, path, std::to_string(value));
}

bool writeProfileString(std::string_view section, std::string_view key, const std::string& path,
                        std::string_view value) {
  section = trim(section);
  key = trim(key);
  value = trim(value);
  // Rejects anything find() could not read back as the same entry: a key starting with '[' would
  // read as a section header, and one starting with ';' or '#' would read as a comment.
  if (section.empty() || key.empty() || hasLineBreak(section) || hasLineBreak(key) ||
      hasLineBreak(value) || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' ||
      key.front() == '#')
    return false;

  // Held from reading the old text until the rename, so two writes in this process cannot both
  // start from the same old text.
  std::lock_guard lock(writeLock());
  std::string text;
  std::error_code ec;
  // A missing file starts as empty text; an error while checking for it writes nothing.
  if (fs::exists(path, ec)) {
    std::optional<std::string> old = readWholeFile(path);
    if (!old) return false;
    text = std::move(*old);
  } else if (ec) {
    return false;
  }
  // New lines follow the file's existing style, judged by its first line break; an empty file or
  // one without any break gets "\n".
  std::size_t firstBreak = text.find('\n');
  std::string eol =
      (firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') ? "\r\n"
                                                                                          : "\n";
  std::string entry = std::string(key) + "=" + std::string(value);

  Lookup at = find(text, section, key);
  if (at.keyFound) {
    // Only the value bytes change, so blanks around '=', a trailing '\r' and every other line stay
    // as they were.
    text.replace(at.valueBegin, at.valueEnd - at.valueBegin, value);
  } else if (at.sectionFound) {
    std::string insert = (at.sectionEndHasBreak ? "" : eol) + entry + eol;
    // The entry goes right after the section's last non-blank line, ahead of any blank lines that
    // separate it from the next section.
    text.insert(at.sectionEnd, insert);
  } else {
    // Example: "[a]\nk=1" gains "\n", then a blank line, then "[b]\nkey=v\n". A file holding only
    // a BOM keeps it as its first bytes and gets no blank line before the new section.
    if (!text.empty() && text != kUtf8Bom && text.back() != '\n') text += eol;
    if (!endsWithBlankLine(text)) text += eol;  // a blank line between sections
    text += "[" + std::string(section) + "]" + eol + entry + eol;
  }
  return replaceFile(path, text);
}

}  // namespace repetora::platform
