/*
 * Checks how Settings::load reads the profile file, repairs out-of-range values by writing fixed
 * replacements back, and turns the stored colour number into an Rgb. Each test gets its own
 * temporary folder from SetUp. stored and put reach the file through the platform profile
 * functions under Settings::kSection, so the tests see what load wrote, not only what it returned.
 * The last test covers the helpers that derive the skin palette from one base colour.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Profile.h"

namespace fs = std::filesystem;
using namespace repetora;
using app::Rgb;
using app::Settings;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so parallel test processes and
    // separate tests never share a file; remove_all first clears anything an earlier crashed run
    // left behind.
    dir = fs::temp_directory_path() /
          ("repetora-settings-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / Settings::kFileName).string();
  }
  void TearDown() override { fs::remove_all(dir); }
  int stored(const char* key) { return platform::readProfileInt(Settings::kSection, key, path); }
  void put(const char* key, const std::string& value) {
    platform::writeProfileString(Settings::kSection, key, path, value);
  }

  fs::path dir;
  std::string path;
};

// The stored colour 538680 is the packed form of {8, 56, 56} with red in the highest byte (8*65536
// + 56*256 + 56). The version key is left unwritten while the loaded newestVersion is 8, and
// displayMode comes out as 2 although the display key is repaired to 1.
TEST_F(SettingsTest, FirstStartWritesEveryRepairValueButTheVersion) {
  const Settings s = Settings::load(path);
  EXPECT_EQ(stored(Settings::kSkinColorKey), 538680);
  EXPECT_EQ(stored(Settings::kDisplayKey), 1);
  EXPECT_EQ(stored(Settings::kSkinSwapKey), 2);
  EXPECT_EQ(stored(Settings::kBorderKey), 0);
  EXPECT_EQ(stored(Settings::kInterfaceKey), 0);
  EXPECT_EQ(stored(Settings::kAlphaKey), 255);
  EXPECT_EQ(stored(Settings::kNewestVersionKey), -1);
  EXPECT_EQ(s.skinColor, (Rgb{8, 56, 56}));
  EXPECT_EQ(s.windowAlpha, 255);
  EXPECT_EQ(s.newestVersion, 8);
  EXPECT_EQ(s.displayMode, 2);
}

TEST_F(SettingsTest, RangeEdges) {
  struct Case {
    const char* key;
    const char* value;
    int storedAfter;  // what the file holds after loading
  };
  // Each case runs alone on a fresh file, so every repair seen comes from one key. Accepted ranges
  // are alpha 120..255, display 1..4, skin swap up to 4, border up to 7, interface up to 3 and
  // colour 0..16777216; outside them the file gets 255, 1, 2, 0, 0 and 538680.
  const Case cases[] = {
      {Settings::kAlphaKey, "100", 255},   {Settings::kAlphaKey, "119", 255},
      {Settings::kAlphaKey, "120", 120},   {Settings::kAlphaKey, "256", 255},
      {Settings::kDisplayKey, "0", 1},     {Settings::kDisplayKey, "4", 4},
      {Settings::kDisplayKey, "5", 1},     {Settings::kSkinSwapKey, "4", 4},
      {Settings::kSkinSwapKey, "5", 2},    {Settings::kBorderKey, "7", 7},
      {Settings::kBorderKey, "8", 0},      {Settings::kInterfaceKey, "3", 3},
      {Settings::kInterfaceKey, "4", 0},   {Settings::kSkinColorKey, "16777216", 16777216},
      {Settings::kSkinColorKey, "16777217", 538680}, {Settings::kSkinColorKey, "-1", 538680},
      {Settings::kSkinColorKey, "abc", 0},  // no leading number reads as 0, which is valid
      {Settings::kNewestVersionKey, "1", 1},  // out of range but never written
  };
  for (const Case& c : cases) {
    fs::remove(path);
    put(c.key, c.value);
    Settings::load(path);
    EXPECT_EQ(stored(c.key), c.storedAfter) << c.key << "=" << c.value;
  }
}

TEST_F(SettingsTest, ValuesInRangeAreUsed) {
  put(Settings::kSkinColorKey, std::to_string(0x483808));
  put(Settings::kBorderKey, "5");
  put(Settings::kInterfaceKey, "2");
  put(Settings::kAlphaKey, "200");
  put(Settings::kNewestVersionKey, "12");
  put(Settings::kDisplayKey, "3");
  const Settings s = Settings::load(path);
  EXPECT_EQ(s.skinColor, (Rgb{0x48, 0x38, 0x08}));
  EXPECT_EQ(s.borderStyle, 5);
  EXPECT_EQ(s.interfaceType, 2);
  EXPECT_EQ(s.windowAlpha, 200);
  EXPECT_EQ(s.newestVersion, 12);
  // displayMode is 2 again although the display key holds 3, so it does not follow that key here.
  EXPECT_EQ(s.displayMode, 2);

  // The top of the colour range carries an extra bit the conversion drops.
  put(Settings::kSkinColorKey, "16777216");
  EXPECT_EQ(Settings::load(path).skinColor, (Rgb{0, 0, 0}));

  // The display style stored as 0 is repaired to 1 at the next start.
  Settings::storeDisplayMode(path, 0);
  EXPECT_EQ(stored(Settings::kDisplayKey), 0);
  Settings::load(path);
  EXPECT_EQ(stored(Settings::kDisplayKey), 1);
}

// The folder is never created, so load cannot write its repairs; it must still return the same
// repair values and must not create the file.
TEST_F(SettingsTest, AnUnwritableFileStillGivesTheRepairValues) {
  const std::string nowhere = (dir / "missing-folder" / Settings::kFileName).string();
  const Settings s = Settings::load(nowhere);
  EXPECT_EQ(s.skinColor, (Rgb{8, 56, 56}));
  EXPECT_EQ(s.windowAlpha, 255);
  EXPECT_EQ(s.borderStyle, 0);
  EXPECT_FALSE(fs::exists(nowhere));
}

TEST(SkinColors, DerivedFromTheDefaultSkin) {
  const auto c = app::DeriveSkinColors({8, 56, 56});
  EXPECT_EQ(c.skinBackColor, (Rgb{0, 40, 40}));
  EXPECT_EQ(c.waveColor, (Rgb{213, 165, 165}));
  EXPECT_EQ(c.faceColor, (Rgb{59, 107, 107}));
  EXPECT_EQ(c.spectrumColor, (Rgb{35, 83, 83}));
  EXPECT_EQ(c.captionColor, (Rgb{0, 25, 25}));
  // lighten adds to each channel and stops at 255: 250+10 gives 255, while 0 and 100 become 10 and
  // 110.
  EXPECT_EQ(app::lighten({250, 0, 100}, 10), (Rgb{255, 10, 110}));
  EXPECT_EQ(app::StoredFromColor({8, 56, 56}), 538680);
}

}  // namespace
