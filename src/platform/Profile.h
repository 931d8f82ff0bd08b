#pragma once
#include <string>
#include <string_view>

namespace repetora::platform {

// INI files ("[section]" lines, "key=value" lines) in UTF-8.
//
// Section and key names compare case-insensitively for ASCII letters; spaces
// and tabs around names, '=' and values are not part of them. Lines starting
// with ';' or '#' are comments. Keys before the first section belong to none.
// When a section or key occurs twice, the first occurrence counts.
//
// Every call opens the file anew; nothing is cached.

// Longest string that readProfileString returns, in bytes.
inline constexpr std::size_t kProfileStringMax = 255;

// The value's leading decimal number: an optional '+' or '-' followed by
// digits, read up to the first other character ("12abc" is 12, "-5" is -5,
// "abc", "" and "-" are 0). Values beyond the int range saturate.
// Returns -1 when the file or the key is missing.
int readProfileInt(std::string_view section, std::string_view key, const std::string& path);

// The stored value, cut to kProfileStringMax bytes (never inside a UTF-8
// character), or "" when the file or the key is missing.
std::string readProfileString(std::string_view section, std::string_view key,
                              const std::string& path);

// Store a value, creating the file and the section when they do not exist and
// replacing an existing key in its line; every other line stays as it was.
// The new file is written beside the old one and renamed over it, so a
// failure leaves the old file whole. Returns false when nothing was written,
// also for names or values that cannot be stored on one line (line breaks,
// '=' in a key, ']' in a section name, empty names).
bool writeProfileInt(std::string_view section, std::string_view key, const std::string& path,
                     int value);
bool writeProfileString(std::string_view section, std::string_view key, const std::string& path,
                        std::string_view value);

}  // namespace repetora::platform
