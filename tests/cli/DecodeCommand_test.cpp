// Runs bin/repetora-cli decode as a user would and checks what it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using repetora::test::binaryDir;
using repetora::test::fixture;

// Pastes `args` unquoted into a shell command with stderr discarded, so callers wrap paths in
// single quotes. `std::system` returns a wait status: the process's exit code is returned only on
// a normal exit, and -1 if it was ended by a signal.
int runDecode(const std::string& args) {
  const std::string cmd = binaryDir() + "/bin/repetora-cli decode " + args + " 2>/dev/null";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector rather than an
// error, which the size assertions then catch.
Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Little-endian read. The top byte is widened to 32 bits before the shift by 24, because a
// promoted `int` would overflow for bytes of 0x80 and up. The caller must have checked that `at +
// 3` lies inside `b`.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint32_t le16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

class DecodeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so test processes running in parallel never share an
    // output folder. TearDown removes it with everything written inside.
    dir_ = fs::temp_directory_path() / ("repetora-decode-cli-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// One fixture: its path under the fixture folder, and the sample rate and channel count its WAV
// header must state.
struct WavCase {
  const char* file;
  std::uint32_t rate;
  std::uint32_t channels;
};

TEST_F(DecodeCommandTest, WavHeaderDescribesTheSamplesThatFollow) {
  for (const WavCase c : {WavCase{"decoder/l3-22k-speech-mono.mp3", 22050, 1},
                          WavCase{"decoder/l3-44k-cbr128-joint.mp3", 44100, 2},
                          WavCase{"decoder/l3-11k-cbr32-stereo.mp3", 11025, 2}}) {
    const std::string in = fixture(c.file);
    if (!fs::exists(in)) GTEST_SKIP() << "fixture missing: " << in;
    const fs::path wav = dir_ / "out.WAV";  // the extension is matched without case
    const fs::path raw = dir_ / "out.pcm";
    // Decodes the same input twice, to WAV and to raw PCM, so the WAV payload can be compared byte
    // for byte with the raw output.
    ASSERT_EQ(runDecode("'" + in + "' '" + wav.string() + "'"), 0) << c.file;
    ASSERT_EQ(runDecode("'" + in + "' '" + raw.string() + "'"), 0) << c.file;
    const Bytes w = readAll(wav);
    const Bytes r = readAll(raw);
    // More than 10000 bytes proves that real audio was decoded, not just a header or an empty
    // stream.
    ASSERT_GT(r.size(), 10000u);
    // A canonical 44-byte RIFF/WAVE header followed by the PCM, with no other chunks.
    ASSERT_EQ(w.size(), 44 + r.size());
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 4 ("WAVE") + 24 (fmt chunk) + 8 (data
    // header) + data = 36 + data.
    EXPECT_EQ(le32(w, 4), 36 + r.size());
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(w, 16), 16u);
    // An fmt chunk of 16 bytes with format 1, which is integer PCM.
    EXPECT_EQ(le16(w, 20), 1u);
    EXPECT_EQ(le16(w, 22), c.channels);
    EXPECT_EQ(le32(w, 24), c.rate);
    // Byte rate for 16-bit samples, e.g. 44100 * 2 channels * 2 bytes = 176400.
    EXPECT_EQ(le32(w, 28), c.rate * c.channels * 2);
    EXPECT_EQ(le16(w, 32), c.channels * 2);
    EXPECT_EQ(le16(w, 34), 16u);
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(le32(w, 40), r.size());
    EXPECT_TRUE(std::equal(r.begin(), r.end(), w.begin() + 44));
    // The PCM holds only whole frames: 2 bytes per sample times the channel count.
    EXPECT_EQ(r.size() % (2 * c.channels), 0u);
  }
}

// The input is renamed to an unrelated extension, so decoding must work from the content alone.
// Writing to /dev/null must still exit with 0.
TEST_F(DecodeCommandTest, AnyInputExtensionAndDevNullOutput) {
  const std::string in = fixture("decoder/l2-48k-twolame-192.mp2");
  if (!fs::exists(in)) GTEST_SKIP() << "fixture missing: " << in;
  const fs::path renamed = dir_ / "stream.bit";
  fs::copy_file(in, renamed);
  EXPECT_EQ(runDecode("'" + renamed.string() + "' /dev/null"), 0);
}

TEST_F(DecodeCommandTest, ExitCodes) {
  // Exit code 2 marks a wrong argument count; 1 marks a run that fails on the files themselves.
  EXPECT_EQ(runDecode(""), 2);
  EXPECT_EQ(runDecode("only-one-argument"), 2);
  EXPECT_EQ(runDecode("'" + (dir_ / "missing.mp3").string() + "' out.raw"), 1);
  const fs::path junk = dir_ / "junk.mp3";
  // 4000 'x' bytes contain no 0xFF byte, so no frame sync can be found and decoding must fail.
  std::ofstream(junk, std::ios::binary) << std::string(4000, 'x');
  EXPECT_EQ(runDecode("'" + junk.string() + "' '" + (dir_ / "out.raw").string() + "'"), 1);
  const std::string in = fixture("decoder/l3-8k-cbr16-mono.mp3");
  if (fs::exists(in)) {
    // An output folder that does not exist must fail with 1. This is checked only with a real
    // input, so the failure cannot come from reading the input instead.
    EXPECT_EQ(runDecode("'" + in + "' '" + (dir_ / "no/such/dir/out.wav").string() + "'"), 1);
  }
}

}  // namespace
