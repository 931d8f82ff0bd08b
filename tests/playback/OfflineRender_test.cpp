/*
 * Checks RenderFile's output against a plain FileDecoder decode of the same file. decodeWhole
 * turns the decoder's byte steps into 16-bit samples and takes the rate and channel count from
 * AnalyzeMp3File, and firstDifference finds where two sample vectors part. The parameterised test
 * asks for equal samples across MPEG versions, layers, mono and stereo, a VBR header and a large
 * tag. The other tests cover a stop time, a seek, a file that is not MPEG audio, and the
 * command-line render matching the command-line decode byte for byte.
 */
#include "playback/OfflineRender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "TestPaths.h"
#include "mpeg/Mp3FileAnalysis.h"
#include "playback/FileDecoder.h"
#include "playback/StreamingBuffer.h"

namespace repetora::playback {
namespace {

namespace fs = std::filesystem;

struct Decoded {
  std::vector<std::int16_t> samples;
  int rate = 0;
  int channels = 0;
};

// Decodes a whole file the way the decoder alone gives it, as the reference that RenderFile must
// match; analysis failures are reported through EXPECT but still return what was gathered.
Decoded decodeWhole(const std::string& path) {
  Decoded d;
  mpeg::Mp3Analysis analysis;
  EXPECT_EQ(mpeg::AnalyzeMp3File(path, analysis), 0) << path;
  d.rate = analysis.sampleRate;
  d.channels = analysis.channels;
  FileDecoder decoder;
  EXPECT_GE(decoder.open(path, analysis.sampleRate), 0) << path;
  std::span<const std::uint8_t> pcm;
  while (decoder.step(pcm)) {
    // Each sample is two little-endian bytes, so 0x34 then 0x12 gives 0x1234; the bound i + 1 <
    // size drops an odd trailing byte instead of reading past the span.
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
      d.samples.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    }
  }
  return d;
}

// Index of the first differing sample, or -1.
long firstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                     std::size_t count) {
  // The caller picks count; it must not exceed either vector's size, since indexing is unchecked.
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

class RenderEqualsDecode : public ::testing::TestWithParam<const char*> {};

TEST_P(RenderEqualsDecode, SampleForSample) {
  const std::string path = test::fixture(GetParam());
  const Decoded decoded = decodeWhole(path);
  RenderResult rendered;
  // The -1 runs the render with no stop and the empty braces give it no seeks, so the whole file
  // should play and end exactly once.
  ASSERT_EQ(RenderFile({path, {}, -1}, &rendered), 0);
  EXPECT_EQ(rendered.sampleRate, decoded.rate);
  EXPECT_EQ(rendered.channels, decoded.channels);
  EXPECT_EQ(rendered.playbackEndedMessages, 1);
  // No gap bytes and no messages: the render must have kept up with the buffer all the way
  // through.
  EXPECT_EQ(rendered.gapBytes, 0u);
  EXPECT_TRUE(rendered.messages.empty());
  // The buffer's first whole fill, made before the file is open, is silence.
  const platform::PcmFormat format =
      platform::PcmFormat::make(decoded.channels, static_cast<std::uint32_t>(decoded.rate), 16);
  // The silent leading fill is removed from the output, so the trimmed count is kParts
  // notify-sized parts, turned from bytes into frames by blockAlign.
  EXPECT_EQ(rendered.trimmedFrames, StreamingBuffer::kParts * NotifySizeFor(format) / format.blockAlign);
  // Sizes are checked first so that firstDifference can index both vectors up to
  // decoded.samples.size().
  ASSERT_EQ(rendered.samples.size(), decoded.samples.size());
  EXPECT_EQ(firstDifference(rendered.samples, decoded.samples, decoded.samples.size()), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, RenderEqualsDecode,
    ::testing::Values("decoder/l3-44k-cbr128-joint.mp3",  // MPEG-1, stereo
                      "decoder/l3-32k-cbr64-mono.mp3",    // MPEG-1, mono
                      "decoder/l3-22k-cbr64-joint.mp3",   // MPEG-2, stereo
                      "decoder/l3-24k-vbr-mono.mp3",      // MPEG-2, mono, VBR header
                      "decoder/l3-11k-cbr32-stereo.mp3",  // MPEG-2.5, stereo
                      "decoder/l3-8k-cbr16-mono.mp3",     // MPEG-2.5, mono
                      "decoder/l2-48k-twolame-192.mp2",   // Layer II
                      "decoder/l3-44k-id3v2-big.mp3",     // first frame after a large tag
                      "session/lowrate-44k-32k.mp3"));    // steps of more than one slot

TEST(Render, StopAtEndsTheSoundThere) {
  const std::string path = test::fixture("session/long-44k-stereo.mp3");
  const Decoded decoded = decodeWhole(path);
  RenderResult rendered;
  // With a stop at 1.0 the end-of-playback message must not be sent.
  ASSERT_EQ(RenderFile({path, {}, 1.0}, &rendered), 0);
  EXPECT_EQ(rendered.playbackEndedMessages, 0);
  // The file is stereo, so two samples make one frame.
  const std::size_t frames = rendered.samples.size() / 2;
  EXPECT_GE(frames, 44100u);
  // At least one second of 44100 frames, and at most 4408 / 4 = 1102 frames more, i.e. 44100 +
  // 1102 + 1 as the exclusive bound.
  EXPECT_LT(frames, 44100u + 4408u / 4 + 1);
  // Comparing only rendered.samples.size() values works because the rendered part is a prefix of
  // the full decode.
  EXPECT_EQ(firstDifference(rendered.samples, decoded.samples, rendered.samples.size()), -1);
}

TEST(Render, SeekJumpsAheadAndPlaysOnToTheEnd) {
  const std::string path = test::fixture("session/long-44k-stereo.mp3");
  const Decoded decoded = decodeWhole(path);
  RenderResult rendered;
  // Judged by the checks below, this single seek entry makes the first second play as decoded and
  // the result come out about five seconds shorter than the file.
  ASSERT_EQ(RenderFile({path, {{6, 1.0}}, -1}, &rendered), 0);
  EXPECT_EQ(rendered.playbackEndedMessages, 1);
  // One second of 44100 stereo frames is 88200 samples.
  const std::size_t oneSecond = 44100 * 2;
  ASSERT_GT(rendered.samples.size(), 2 * oneSecond);
  // About five seconds fewer than the whole file.
  EXPECT_LT(rendered.samples.size(), decoded.samples.size() - 4 * oneSecond);
  // Heard as decoded up to the seek, and again once the decoder has settled
  // after it.
  EXPECT_EQ(firstDifference(rendered.samples, decoded.samples, oneSecond), -1);
  // The last second of both is compared because after the seek the render lines up with the decode
  // again only from some point on, measured from the end.
  const std::vector<std::int16_t> tail(rendered.samples.end() - oneSecond, rendered.samples.end());
  const std::vector<std::int16_t> decodedTail(decoded.samples.end() - oneSecond, decoded.samples.end());
  EXPECT_EQ(firstDifference(tail, decodedTail, oneSecond), -1);
}

TEST(Render, FileThatIsNoMp3GivesMinusOne) {
  // The process id keeps the temporary name apart from other runs of this test.
  const fs::path junk = fs::temp_directory_path() / ("repetora-render-junk-" + std::to_string(getpid()));
  std::ofstream(junk) << std::string(4000, 'j');
  RenderResult rendered;
  // 4000 bytes of 'j' hold no frame header, so RenderFile must report -1.
  EXPECT_EQ(RenderFile({junk.string(), {}, -1}, &rendered), -1);
  fs::remove(junk);
}

// Reads the file in binary mode into memory; a file that cannot be opened gives an empty vector.
std::vector<char> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RenderCommand, WritesWhatDecodeWrites) {
  // The CLI is run from the build tree as a separate process through the shell.
  const std::string cli = test::binaryDir() + "/bin/repetora-cli";
  const fs::path dir = fs::temp_directory_path() / ("repetora-render-cli-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* name : {"decoder/l3-44k-cbr128-joint.mp3", "decoder/l3-8k-cbr16-mono.mp3"}) {
    const std::string input = test::fixture(name);
    const fs::path rendered = dir / "rendered.wav";
    const fs::path decoded = dir / "decoded.wav";
    // Paths are wrapped in single quotes for the shell, and stderr of the render goes to
    // render.log so its report can be checked below.
    const std::string render = cli + " render '" + input + "' '" + rendered.string() + "' 2>'" +
                               (dir / "render.log").string() + "'";
    const std::string decode = cli + " decode '" + input + "' '" + decoded.string() + "'";
    ASSERT_EQ(std::system(render.c_str()), 0) << render;
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
    const std::vector<char> a = readAll(rendered);
    const std::vector<char> b = readAll(decoded);
    // Output larger than 44 bytes holds more than a canonical WAV header, so the equality below is
    // not met by two empty files.
    EXPECT_GT(a.size(), 44u) << name;
    EXPECT_TRUE(a == b) << name << ": " << a.size() << " vs " << b.size() << " bytes";
    const std::vector<char> log = readAll(dir / "render.log");
    // The render reports how many frames it trimmed on stderr.
    EXPECT_NE(std::string(log.begin(), log.end()).find("trimmed "), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace repetora::playback
