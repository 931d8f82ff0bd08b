/*
 * Loads the persistent settings from the profile file, replacing each out-of-range integer with
 * its repair value, and derives the skin's drawing colours from one stored RGB value. load reads
 * every key through readRepaired, so a bad value is returned as its repair value and, for every
 * key except the newest version, also written back. DeriveSkinColors feeds the skin colour through
 * the channel helpers, and their clamping keeps every result within 0..255.
 */
#include "app/Settings.h"

#include <algorithm>

#include "platform/Profile.h"

namespace repetora::app {
namespace {

// Clamps before narrowing so that going past either end saturates instead of wrapping: 8 - 16
// gives 0, and 200 + 100 gives 255.
std::uint8_t clampChannel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Reads an integer key; outside [lo, hi] the repair value is written (when
// the key has one) and used.
int readRepaired(const std::string& path, const char* key, int lo, int hi, int repair,
                 bool writeRepair) {
  const int v = platform::readProfileInt(Settings::kSection, key, path);
  if (v >= lo && v <= hi) return v;
  if (writeRepair) platform::writeProfileInt(Settings::kSection, key, path, repair);
  return repair;
}

}  // namespace

Rgb lighten(Rgb c, int k) {
  return {clampChannel(c.r + k), clampChannel(c.g + k), clampChannel(c.b + k)};
}
Rgb darken(Rgb c, int k) {
  return {clampChannel(c.r - k), clampChannel(c.g - k), clampChannel(c.b - k)};
}
Rgb invert(Rgb c) {
  return {static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
          static_cast<std::uint8_t>(255 - c.b)};
}

SkinColors DeriveSkinColors(Rgb skin) {
  SkinColors s;
  s.skinColor = skin;
  // With the default skin {8, 56, 56} this gives {0, 40, 40}, because the red channel stops at 0.
  s.skinBackColor = darken(skin, 16);
  s.waveColor = darken(invert(skin), 34);
  s.faceColor = lighten(skin, 51);
  s.spectrumColor = lighten(skin, 27);
  s.captionColor = darken(skin, 31);
  return s;
}

// 538680 is 0x083838, which splits into {8, 56, 56}, the default skin.
Rgb ColorFromStored(int stored) {
  return {static_cast<std::uint8_t>((stored >> 16) & 0xff),
          static_cast<std::uint8_t>((stored >> 8) & 0xff), static_cast<std::uint8_t>(stored & 0xff)};
}

int StoredFromColor(Rgb c) { return (c.r << 16) | (c.g << 8) | c.b; }

Settings Settings::load(const std::string& path) {
  Settings s;
  s.skinColor = ColorFromStored(
      readRepaired(path, kSkinColorKey, 0, kSkinColorMax, kDefaultSkinColor, true));
  // Read and range-checked only: the display starts in style 2 regardless.
  readRepaired(path, kDisplayKey, 1, 4, 1, true);
  readRepaired(path, kSkinSwapKey, 0, 4, 2, true);
  s.borderStyle = readRepaired(path, kBorderKey, 0, 7, 0, true);
  s.interfaceType = readRepaired(path, kInterfaceKey, 0, 3, 0, true);
  s.windowAlpha = readRepaired(path, kAlphaKey, 120, 255, 255, true);
  // No repair write here: a stored value below 2 is replaced by 8 only in memory, and the file
  // keeps its old value.
  s.newestVersion = readRepaired(path, kNewestVersionKey, 2, 0x7fffffff, 8, false);
  s.displayMode = 2;
  return s;
}

void Settings::storeDisplayMode(const std::string& path, int mode) {
  platform::writeProfileInt(kSection, kDisplayKey, path, mode);
}

}  // namespace repetora::app
