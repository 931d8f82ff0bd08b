#pragma once
#include <cstdint>
#include <string>

namespace repetora::app {

// An 8-bit RGB colour.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Channel helpers of the skin: lighten adds k to every channel (at most
// 255), darken subtracts it (at least 0), invert takes 255 - v.
Rgb lighten(Rgb c, int k);
Rgb darken(Rgb c, int k);
Rgb invert(Rgb c);

// The colours drawn from the skin colour.
struct SkinColors {
  Rgb skinColor;
  Rgb skinBackColor;  // darken(skin, 16)
  Rgb waveColor;      // darken(invert(skin), 34)
  Rgb faceColor;      // lighten(skin, 51)
  Rgb spectrumColor;  // lighten(skin, 27)
  Rgb captionColor;   // darken(skin, 31)
};
SkinColors DeriveSkinColors(Rgb skin);

// The stored colour is 0xRRGGBB; bits above 23 carry nothing.
Rgb ColorFromStored(int stored);
int StoredFromColor(Rgb c);

// The persistent settings in "zelocfg.ini", section "泽乐VE3doraz". Read once
// at start; a value outside its range is replaced by its repair value, which
// is written back at once (failed writes are ignored).
struct Settings {
  static constexpr const char* kFileName = "zelocfg.ini";
  static constexpr const char* kSection = "泽乐VE3doraz";
  static constexpr const char* kSkinColorKey = "软件界面颜色";
  static constexpr const char* kDisplayKey = "界面显示";
  static constexpr const char* kSkinSwapKey = "界面换肤";
  static constexpr const char* kBorderKey = "软件界面边框";
  static constexpr const char* kInterfaceKey = "软件界面类型";
  static constexpr const char* kAlphaKey = "主窗口透明度";
  static constexpr const char* kNewestVersionKey = "最新软件版本";

  static constexpr int kDefaultSkinColor = 538680;  // 0x083838
  static constexpr int kSkinColorMax = 16777216;

  Rgb skinColor{8, 56, 56};
  int borderStyle = 0;
  int interfaceType = 0;
  int windowAlpha = 255;
  int newestVersion = 8;
  // The display always starts in style 2 whatever is stored.
  int displayMode = 2;

  // Reads, repairs and writes back the file at path.
  static Settings load(const std::string& path);
  // The display-style button stores every new style at once.
  static void storeDisplayMode(const std::string& path, int mode);
};

}  // namespace repetora::app
