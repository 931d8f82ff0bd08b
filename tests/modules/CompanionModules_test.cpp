/*
 * Tests CompanionModules, which loads three shared libraries (sound mix, lyrics, player) from one
 * folder, resolves their exports and forwards its calls to them. Each case copies the fake_*
 * libraries into a fresh folder. Their calls, and the unload notes, appear as lines in the file
 * named by REPETORA_MODULE_LOG, so tests compare that log with the expected calls in order. Other
 * environment variables choose what the fakes return. Load failures go to a RecordingDialogs, and
 * after a failed load or a close no method reaches a module. RealCompanionModulesTest loads the
 * libraries built into the program's bin folder instead.
 */
#include "modules/CompanionModules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "modules/LyricExchangeFile.h"
#include "platform/Dialogs.h"

namespace fs = std::filesystem;
using repetora::modules::CompanionModules;

namespace {

class RecordingDialogs : public repetora::platform::Dialogs {
 public:
  // Keeps every message and its caption in the order shown, so tests can compare the exact list.
  // askYesNo always answers no.
  void message(std::string_view text, std::string_view caption) override {
    messages.emplace_back(text);
    captions.emplace_back(caption);
  }
  bool askYesNo(std::string_view, std::string_view) override { return false; }

  std::vector<std::string> messages;
  std::vector<std::string> captions;
};

// Which stand-in goes into a case's module folder: a fake_* library name,
// "" for none, or "garbage" for a file that is no library.
struct ModuleSet {
  std::string soundMix = "fake_soundmix";
  std::string lyrics = "fake_lyrics";
  std::string player = "fake_player";
};

class CompanionModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("repetora-modules-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    logPath = (root / "calls.log").string();
    // Overwrite set to 1, so this test's log path replaces whatever an earlier test set.
    setenv("REPETORA_MODULE_LOG", logPath.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("REPETORA_MODULE_LOG");
    // Removing the overrides makes later tests start with the fakes' default behaviour.
    unsetenv("REPETORA_FAKE_DISPSTATUS");
    unsetenv("REPETORA_FAKE_PIECE_BYTES");
    fs::remove_all(root);
  }

  // A fresh folder per call: copies get their own identity, so no library
  // stays shared with an earlier load.
  std::string folderWith(const ModuleSet& set) {
    fs::path dir = root / ("set" + std::to_string(folders++));
    fs::create_directories(dir);
    // The target names are the shared-object files that the module names map to: a lib prefix and
    // a .so suffix.
    place(set.soundMix, dir / "libzelosoundmix.so");
    place(set.lyrics, dir / "libzelomp3gc.so");
    place(set.player, dir / "libzeloplay.so");
    return dir.string();
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(logPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Calls into a module, leaving out the unload notes.
  std::vector<std::string> moduleCalls() const {
    std::vector<std::string> lines;
    for (const std::string& line : calls())
      if (line.rfind("unload ", 0) != 0) lines.push_back(line);
    return lines;
  }
  // Deleting the log makes the next calls() show only what follows. A missing file reads as no
  // lines.
  void clearCalls() { fs::remove(logPath); }

  fs::path root;
  std::string logPath;
  int folders = 0;

 private:
  static void place(const std::string& source, const fs::path& target) {
    // An empty name leaves the file absent, so loading that module fails.
    if (source.empty()) return;
    if (source == "garbage") {
      std::ofstream(target) << "not a shared library";
      return;
    }
    fs::copy_file(fs::path(REPETORA_FAKE_MODULE_DIR) / ("lib" + source + ".so"), target);
  }
};

// Calls every method that reaches into a module.
void callEverything(CompanionModules& modules) {
  modules.begin();
  modules.mixInit(44100, 2, 0);
  std::int16_t pcm[4] = {};
  modules.mixChange(pcm, sizeof pcm);
  modules.mixSetDisp(1);
  modules.mixGetDispStatus();
  modules.lyricsRefresh("/music/a.mp3");
  modules.lyricsGetTo("/tmp/none/tmp.dat");
  modules.lyricsDisp(0);
  // Sized to the limit so that playerGetExeData has a valid buffer whenever it reaches the module.
  unsigned char buffer[repetora::modules::kExePieceBufferBytes];
  modules.playerGetExeData(1, buffer);
}

TEST_F(CompanionModulesTest, AllLoadThenBeginAndCloseInOrder) {
  RecordingDialogs dialogs;
  {
    CompanionModules modules(&dialogs, folderWith({}));
    ASSERT_TRUE(modules.load());
    EXPECT_TRUE(modules.ready());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(calls().empty()) << "loading only resolves names";

    modules.begin();
    // begin starts the lyrics module before the sound mix.
    EXPECT_EQ(calls(), (std::vector<std::string>{"zelogc_begin", "zelomix_begin"}));

    clearCalls();
    modules.close();
    // close shuts down and unloads lyrics, unloads the player without a close call, then closes
    // and unloads the sound mix last.
    EXPECT_EQ(calls(), (std::vector<std::string>{"zelogc_close", "unload lyrics", "unload player",
                                                 "zelomix_close", "unload soundmix"}));
    EXPECT_FALSE(modules.ready());

    clearCalls();
    // A second close, and every call after close, must reach no module. The check after the scope
    // also covers the destructor.
    modules.close();
    callEverything(modules);
  }
  EXPECT_TRUE(calls().empty()) << "nothing is called after close";
}

TEST_F(CompanionModulesTest, DestructionClosesLikeExit) {
  RecordingDialogs dialogs;
  {
    CompanionModules modules(&dialogs, folderWith({}));
    ASSERT_TRUE(modules.load());
  }
  // The destructor alone gives the same close and unload sequence as an explicit close.
  EXPECT_EQ(calls(), (std::vector<std::string>{"zelogc_close", "unload lyrics", "unload player",
                                               "zelomix_close", "unload soundmix"}));
}

TEST_F(CompanionModulesTest, NothingIsCalledBeforeLoad) {
  // A null Dialogs pointer is accepted.
  CompanionModules modules(nullptr, folderWith({}));
  callEverything(modules);
  unsigned char buffer[repetora::modules::kExePieceBufferBytes];
  // Without a load, the player call gives -1 and the status gives 0.
  EXPECT_EQ(modules.playerGetExeData(1, buffer), -1);
  EXPECT_EQ(modules.mixGetDispStatus(), 0);
  EXPECT_TRUE(calls().empty());
}

TEST_F(CompanionModulesTest, CallsCarryTheirArguments) {
  CompanionModules modules(nullptr, folderWith({}));
  ASSERT_TRUE(modules.load());
  modules.mixInit(22050, 1, 1);
  std::int16_t pcm[3] = {10, -20, 30};
  modules.mixChange(pcm, sizeof pcm);
  // Only the first mixChange reaches the module: a size of 0 or a null block is not forwarded, so
  // the log holds a single zelomix_change line.
  modules.mixChange(pcm, 0);
  modules.mixChange(nullptr, 6);
  modules.mixSetDisp(0);
  // The non-ASCII path reaches the module unchanged. The trailing 0 in its log line is a further
  // argument the wrapper passes.
  modules.lyricsRefresh("/music/第一课.mp3");
  modules.lyricsGetTo("/data/tmp.dat");
  modules.lyricsDisp(0);
  EXPECT_EQ(moduleCalls(),
            (std::vector<std::string>{"zelomix_init 22050 1 1", "zelomix_change 6",
                                      "zelomix_setdisp 0", "zelogc_refresh /music/第一课.mp3 0",
                                      "zelogc_getgc /data/tmp.dat", "zelogc_disp 0"}));
  // What the hook leaves in the block is what goes on.
  EXPECT_EQ(pcm[0], 11);
  // The fake adds 1 to every sample, and the caller's own block holds the change.
  EXPECT_EQ(pcm[1], -19);
  EXPECT_EQ(pcm[2], 31);
}

TEST_F(CompanionModulesTest, EffectsWindowStatusUsesTheLowByte) {
  CompanionModules modules(nullptr, folderWith({}));
  ASSERT_TRUE(modules.load());
  // mixGetDispStatus returns the raw value, but only its low byte decides whether the window
  // exists: 256 is 0x100, and -256 is 0xFFFFFF00, so both have a zero low byte and give false.
  const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true}, {"256", false},
                                                {"257", true}, {"-256", false}};
  for (const auto& [status, exists] : cases) {
    setenv("REPETORA_FAKE_DISPSTATUS", status, 1);
    EXPECT_EQ(modules.mixGetDispStatus(), std::atoi(status));
    EXPECT_EQ(modules.mixEffectsWindowExists(), exists) << status;
  }
}

TEST_F(CompanionModulesTest, PlayerPiecesAndImpossibleCounts) {
  CompanionModules modules(nullptr, folderWith({}));
  ASSERT_TRUE(modules.load());
  std::vector<unsigned char> buffer(repetora::modules::kExePieceBufferBytes);
  // A count that fits is passed back unchanged: 30 bytes for piece 3, and the next byte is left
  // untouched.
  EXPECT_EQ(modules.playerGetExeData(3, buffer.data()), 30);
  EXPECT_EQ(buffer[29], 3);
  EXPECT_EQ(buffer[30], 0);

  // 82020 is accepted and 82021 refused. Counts above that limit, negative counts and a null
  // buffer all give -1 instead of a count.
  setenv("REPETORA_FAKE_PIECE_BYTES", "82020", 1);
  EXPECT_EQ(modules.playerGetExeData(1, buffer.data()), 82020);
  setenv("REPETORA_FAKE_PIECE_BYTES", "82021", 1);
  EXPECT_EQ(modules.playerGetExeData(1, buffer.data()), -1);
  setenv("REPETORA_FAKE_PIECE_BYTES", "-1", 1);
  EXPECT_EQ(modules.playerGetExeData(1, buffer.data()), -1);
  EXPECT_EQ(modules.playerGetExeData(1, nullptr), -1);
}

// One failure scenario: the libraries placed in the folder and the exact messages load must show,
// in order.
struct FailureCase {
  const char* name;
  ModuleSet set;
  std::vector<std::string> messages;
};

// Indexed by the group number in the mix table below; index 0 is never used.
const std::string kMixMissing[] = {
    "",
    "取zelosoundmix.dll函数01错误，请检查是否该版本动态库",
    "取zelosoundmix.dll函数02错误，请检查是否该版本动态库",
    "取zelosoundmix.dll函数03错误，请检查是否该版本动态库",
    "取zelosoundmix.dll函数04错误，请检查是否该版本动态库",
};
// Builds the lyrics message for group n. Unlike the sound-mix messages, it names no library.
std::string lyricsMissing(int n) {
  return "取函数0" + std::to_string(n) + "错误，请检查是否该版本动态库";
}

ModuleSet withSoundMix(const std::string& name) {
  ModuleSet s;
  s.soundMix = name;
  return s;
}
ModuleSet withLyrics(const std::string& name) {
  ModuleSet s;
  s.lyrics = name;
  return s;
}
ModuleSet withPlayer(const std::string& name) {
  ModuleSet s;
  s.player = name;
  return s;
}

std::vector<FailureCase> failureCases() {
  // With all three libraries absent, all three messages appear in sound mix, lyrics, player order,
  // so load goes on after the first failure. The last case misses one export in each library and
  // shows each library's own message.
  std::vector<FailureCase> cases = {
      {"no sound mix", withSoundMix(""), {"装载动态库zelosoundmix.dll错误"}},
      {"sound mix not a library", withSoundMix("garbage"), {"装载动态库zelosoundmix.dll错误"}},
      {"no lyrics", withLyrics(""), {"装载动态库zelomp3gc.dll错误"}},
      {"lyrics not a library", withLyrics("garbage"), {"装载动态库zelomp3gc.dll错误"}},
      {"no player writer", withPlayer(""), {"load zeloplay.dll error"}},
      {"player writer not a library", withPlayer("garbage"), {"load zeloplay.dll error"}},
      {"none at all",
       {"", "", ""},
       {"装载动态库zelosoundmix.dll错误", "装载动态库zelomp3gc.dll错误", "load zeloplay.dll error"}},
      {"one failure in each",
       {"fake_soundmix_no_zelomix_init", "fake_lyrics_no_zelogc_getgc",
        "fake_player_no_zelo_getexedata"},
       {kMixMissing[3], lyricsMissing(5), "load proc error"}},
  };
  // Each export maps to the message group its absence reports. Exports that share a number give
  // the same message.
  const std::pair<const char*, int> mix[] = {
      {"zelomix_begin", 1},  {"zelomix_close", 2},          {"zelomix_init", 3},
      {"zelomix_change", 4}, {"zelomix_setdisp", 4},        {"zelomix_get_dispstatus", 4},
      {"zelomix_setecho", 4}, {"zelomix_setiir", 4},        {"zelomix_setlevel", 4}};
  for (const auto& [name, n] : mix)
    cases.push_back({name, withSoundMix(std::string("fake_soundmix_no_") + name), {kMixMissing[n]}});
  const std::pair<const char*, int> gc[] = {
      {"zelogc_begin", 1},  {"zelogc_close", 2},    {"zelogc_init", 3},
      {"zelogc_get_gcshowwin", 4}, {"zelogc_disp", 4}, {"zelogc_refresh", 4},
      {"zelogc_setver", 4}, {"zelogc_getgcnum", 5}, {"zelogc_getgc", 5},
      {"zelogc_getdisp", 5}};
  for (const auto& [name, n] : gc)
    cases.push_back({name, withLyrics(std::string("fake_lyrics_no_") + name), {lyricsMissing(n)}});
  // All player exports report the same message.
  for (const char* name : {"zelo_writeexedata", "zelo_writeexefile", "zelo_getexedata"})
    cases.push_back({name, withPlayer(std::string("fake_player_no_") + name), {"load proc error"}});
  return cases;
}

TEST_F(CompanionModulesTest, EachFailureShowsItsMessageAndNothingIsCalled) {
  for (const FailureCase& c : failureCases()) {
    SCOPED_TRACE(c.name);
    clearCalls();
    RecordingDialogs dialogs;
    {
      CompanionModules modules(&dialogs, folderWith(c.set));
      EXPECT_FALSE(modules.load());
      EXPECT_FALSE(modules.ready());
      EXPECT_EQ(dialogs.messages, c.messages);
      // Every message is shown with an empty caption.
      for (const std::string& caption : dialogs.captions) EXPECT_EQ(caption, "");
      callEverything(modules);
      modules.close();
      modules.close();
    }
    // moduleCalls leaves out unload notes, since libraries that did open may still be unloaded
    // after a failed load.
    EXPECT_EQ(moduleCalls(), std::vector<std::string>{});
  }
}

TEST_F(CompanionModulesTest, NullDialogsStillFailQuietly) {
  // With no Dialogs, the failure is not shown; load still returns false.
  CompanionModules modules(nullptr, folderWith(withLyrics("")));
  EXPECT_FALSE(modules.load());
}

TEST_F(CompanionModulesTest, LoadingAgainAfterAFailureCanSucceed) {
  RecordingDialogs dialogs;
  std::string dir = folderWith(withPlayer(""));
  CompanionModules modules(&dialogs, dir);
  EXPECT_FALSE(modules.load());
  // Putting the missing file back lets a second load on the same object succeed, and it adds no
  // new message.
  fs::copy_file(fs::path(REPETORA_FAKE_MODULE_DIR) / "libfake_player.so",
                fs::path(dir) / "libzeloplay.so");
  EXPECT_TRUE(modules.load());
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

// The modules that ship with the program.
class RealCompanionModulesTest : public CompanionModulesTest {
 protected:
  // The libraries built with the program sit in the bin folder of the build tree.
  std::string binFolder() const { return repetora::test::binaryDir() + "/bin"; }
  void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

TEST_F(RealCompanionModulesTest, LoadBeginAndClose) {
  RecordingDialogs dialogs;
  CompanionModules modules(&dialogs, binFolder());
  ASSERT_TRUE(modules.load()) << (dialogs.messages.empty() ? "" : dialogs.messages[0]);
  modules.begin();
  modules.mixInit(44100, 2, 0);

  // The extremes are included. The shipped sound mix must leave every sample unchanged with these
  // settings.
  std::int16_t pcm[6] = {1, -2, 3, -32768, 32767, 0};
  const std::vector<std::int16_t> before(std::begin(pcm), std::end(pcm));
  modules.mixChange(pcm, sizeof pcm);
  EXPECT_EQ(std::vector<std::int16_t>(std::begin(pcm), std::end(pcm)), before);

  EXPECT_FALSE(modules.mixEffectsWindowExists());
  modules.mixSetDisp(1);
  // Even after mixSetDisp(1), the shipped sound mix reports no effects window.
  EXPECT_FALSE(modules.mixEffectsWindowExists());

  std::vector<unsigned char> buffer(repetora::modules::kExePieceBufferBytes);
  // Every piece from the first to the last comes back with 0 bytes from the shipped player
  // library.
  for (int piece = repetora::modules::kFirstExePiece; piece <= repetora::modules::kLastExePiece;
       ++piece)
    EXPECT_EQ(modules.playerGetExeData(piece, buffer.data()), 0) << piece;
  modules.lyricsDisp(0);
  modules.close();
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RealCompanionModulesTest, LyricsOfTheRefreshedFile) {
  CompanionModules modules(nullptr, binFolder());
  ASSERT_TRUE(modules.load());
  modules.begin();
  fs::path out = root / "tmp.dat";

  fs::path withLyrics = root / "第一课.mp3";
  write(withLyrics, "not really mp3");
  // The lyrics module looks for a .lrc file with the same stem beside the audio file; the audio
  // bytes themselves do not matter here.
  write(root / "第一课.lrc", "[ar:somebody]\r\n[00:10.00]second\r\n[00:01.50]first\r\n");
  modules.lyricsRefresh(withLyrics.string());
  modules.lyricsGetTo(out.string());
  using repetora::modules::LyricLine;
  // Lines come out sorted by time, [00:01.50] gives 1, and the [ar:] header gives no line.
  EXPECT_EQ(repetora::modules::readLyricExchangeFile(out.string()),
            (std::vector<LyricLine>{{1, "first"}, {10, "second"}}));

  // An upper-case extension is found as well.
  fs::path upper = root / "lesson.MP3";
  write(upper, "");
  // Tags without a fraction and LF line endings are read as well.
  write(root / "lesson.LRC", "[0:02]a\n[0:04]b\n[0:06]c\n");
  modules.lyricsRefresh(upper.string());
  modules.lyricsGetTo(out.string());
  EXPECT_EQ(repetora::modules::readLyricExchangeFile(out.string()).size(), 3u);

  // Without a lyric file the exchange file says: no lines.
  fs::path without = root / "silent.mp3";
  write(without, "");
  modules.lyricsRefresh(without.string());
  modules.lyricsGetTo(out.string());
  ASSERT_TRUE(fs::exists(out));
  // A 4-byte exchange file reads as no lines.
  EXPECT_EQ(fs::file_size(out), 4u);
  EXPECT_TRUE(repetora::modules::readLyricExchangeFile(out.string()).empty());
  modules.close();
}

}  // namespace
