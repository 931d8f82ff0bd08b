/*
 * Tests FileDecoder on real and trimmed files. It checks that a short last chunk yields no PCM,
 * that reported frame offsets are absolute file positions, that a seek into a frame's middle
 * resumes at the next frame with matching PCM, and that files the analysis refuses are refused.
 * decodeFile() runs the analysis first, because the decoder needs its sample rate. It then
 * optionally steps some chunks, seeks, and collects the PCM and frame offsets from there on.
 * Temporary trimmed files go into a per-process folder, which is removed on scope exit.
 */
#include "playback/FileDecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PcmComparison.h"
#include "TestPaths.h"
#include "mpeg/Mp3FileAnalysis.h"

namespace repetora::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records every frame offset the decoder hands on, in order.
struct OffsetLog final : playback::FrameObserver {
  std::vector<std::uint32_t> offsets;
  void onFrameHandedOn(std::uint32_t frameOffset) override { offsets.push_back(frameOffset); }
};

// open holds the analysis result, or else the decoder's open result. When it is negative, the
// other fields stay empty.
struct Decoded {
  int open = 0;
  int chunk = 0;
  std::uint32_t firstFrame = 0;
  Bytes pcm;
  std::vector<std::uint32_t> offsets;
};

// A negative seekTo means no seek. With a seek, the PCM of the chunks stepped first is thrown away
// and their offsets are cleared, so pcm and offsets cover only what follows the seek.
Decoded decodeFile(const std::string& path, std::int64_t seekTo = -1, int chunksBeforeSeek = 0) {
  mpeg::Mp3Analysis a;
  Decoded d;
  d.open = mpeg::AnalyzeMp3File(path, a);
  if (d.open < 0) return d;
  OffsetLog log;
  playback::FileDecoder decoder(nullptr, &log);
  d.open = decoder.open(path, a.sampleRate);
  if (d.open < 0) return d;
  d.chunk = decoder.chunkSize();
  d.firstFrame = decoder.firstFrameOffset();
  std::span<const std::uint8_t> pcm;
  for (int i = 0; seekTo >= 0 && i < chunksBeforeSeek; ++i) decoder.step(pcm);
  if (seekTo >= 0) {
    EXPECT_TRUE(decoder.seek(static_cast<std::uint32_t>(seekTo)));
    log.offsets.clear();
  }
  while (decoder.step(pcm)) d.pcm.insert(d.pcm.end(), pcm.begin(), pcm.end());
  d.offsets = log.offsets;
  return d;
}

// Each test process has its own folder: tests run side by side.
std::filesystem::path tempDir() {
  // The process id keeps test processes that run side by side from writing into the same folder.
  return std::filesystem::temp_directory_path() /
         ("repetora-filedecoder-test-" + std::to_string(getpid()));
}

struct TempDirRemover {
  // Runs on scope exit, including when an ASSERT returns early, so no trimmed files are left
  // behind.
  ~TempDirRemover() { std::filesystem::remove_all(tempDir()); }
};

std::string writeTemp(const Bytes& bytes, const std::string& name) {
  const auto dir = tempDir();
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

std::string TestName(std::string n) {
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

class FileDecoderChunks : public ::testing::TestWithParam<std::pair<const char*, int>> {};

// Bytes of a short last chunk are never decoded: a file cut just short of a
// whole chunk decodes exactly like one cut at the chunk before.
TEST_P(FileDecoderChunks, ShortLastChunkIsNotDecoded) {
  const std::string path = fixture(std::string("decoder/") + GetParam().first);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing";
  const TempDirRemover cleanup;
  const Bytes whole = ReadFileBytes(path);
  const Decoded full = decodeFile(path);
  ASSERT_GE(full.open, 0);
  ASSERT_EQ(full.chunk, GetParam().second);
  // Cut example: with the first frame at 0 and a chunk of 512, the cut is 10240 bytes. b is 10751
  // bytes long, one byte short of another chunk, and c is 10752.
  const std::size_t cut = full.firstFrame + 20u * full.chunk;
  // The file must extend a whole chunk past the cut, or c would not really be cut.
  ASSERT_LT(cut + full.chunk, whole.size());
  const Decoded a = decodeFile(writeTemp(Bytes(whole.begin(), whole.begin() + cut), "a.mp3"));
  const Decoded b =
      decodeFile(writeTemp(Bytes(whole.begin(), whole.begin() + cut + full.chunk - 1), "b.mp3"));
  const Decoded c =
      decodeFile(writeTemp(Bytes(whole.begin(), whole.begin() + cut + full.chunk), "c.mp3"));
  ASSERT_FALSE(a.pcm.empty());
  // b's extra 511 bytes never fill a chunk, so they add no PCM.
  EXPECT_EQ(a.pcm, b.pcm);
  ASSERT_GE(c.pcm.size(), a.pcm.size());
  // c's extra chunk may add PCM, but it must not change what came before.
  EXPECT_TRUE(std::equal(a.pcm.begin(), a.pcm.end(), c.pcm.begin()));
  // The full file's output starts with the same PCM.
  EXPECT_TRUE(std::equal(a.pcm.begin(), a.pcm.end(), full.pcm.begin()));
}

// The second value is the chunk size the decoder is expected to choose for that file.
INSTANTIATE_TEST_SUITE_P(Files, FileDecoderChunks,
                         ::testing::Values(std::pair{"l3-44k-cbr128-joint.mp3", 512},
                                           std::pair{"l3-32k-cbr64-mono.mp3", 512},
                                           std::pair{"l3-22k-cbr64-joint.mp3", 384},
                                           std::pair{"l3-8k-cbr16-mono.mp3", 384}),
                         [](const auto& info) { return TestName(info.param.first); });

TEST(FileDecoder, FrameOffsetsAreAbsoluteAndStartAtTheFirstFrame) {
  const std::string path = fixture("decoder/l3-44k-id3v2-big.mp3");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing";
  const Decoded d = decodeFile(path);
  ASSERT_GE(d.open, 0);
  // The tag in this file runs beyond 9000 bytes, so the first frame must lie behind it.
  EXPECT_GT(d.firstFrame, 9000u);  // behind the ID3v2 tag
  ASSERT_FALSE(d.offsets.empty());
  EXPECT_EQ(d.offsets.front(), d.firstFrame);
  // Every offset is a frame header in the file.
  const Bytes whole = ReadFileBytes(path);
  for (std::uint32_t off : d.offsets) {
    ASSERT_LT(off + 1, whole.size());
    EXPECT_EQ(whole[off], 0xFF);
    // Each offset must begin with a sync byte and the same second header byte as the first frame.
    EXPECT_EQ(whole[off + 1], whole[d.firstFrame + 1]);
  }
}

class FileDecoderSeek : public ::testing::TestWithParam<const char*> {};

// After a jump into the middle of a frame, decoding picks up at the next frame
// and, once the decoder's memory of the frames before has passed, gives the
// same PCM as decoding straight through.
TEST_P(FileDecoderSeek, ResumesAtTheNextFrame) {
  const std::string path = fixture(std::string("decoder/") + GetParam());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing";
  const Decoded full = decodeFile(path);
  ASSERT_GE(full.open, 0);
  // Seven bytes into the middle frame. For example, with frames at 5000 and 5417, the target is
  // 5007 and upper_bound finds 5417.
  const std::uint32_t target = full.offsets[full.offsets.size() / 2] + 7;
  const Decoded jumped = decodeFile(path, target, 10);
  ASSERT_FALSE(jumped.offsets.empty());
  const auto next = std::upper_bound(full.offsets.begin(), full.offsets.end(), target);
  ASSERT_NE(next, full.offsets.end());
  EXPECT_EQ(jumped.offsets.front(), *next);

  const StreamFacts facts = ReadStreamFacts(ReadFileBytes(path));
  // PCM bytes per frame at 16 bits. For example, 1152 samples × 2 channels × 2 bytes = 4608.
  const std::size_t frameBytes = static_cast<std::size_t>(facts.frameSamples) * facts.channels * 2;
  const std::size_t index = static_cast<std::size_t>(next - full.offsets.begin());
  // The first three frames after the jump are skipped while the decoder's memory of earlier frames
  // settles. The ten after them are compared.
  constexpr std::size_t kSettle = 3;
  constexpr std::size_t kFrames = 10;
  ASSERT_GE(jumped.pcm.size(), (kSettle + kFrames) * frameBytes);
  ASSERT_GE(full.pcm.size(), (index + kSettle + kFrames) * frameBytes);
  const auto ours = ToSamples(std::span(jumped.pcm).subspan(kSettle * frameBytes, kFrames * frameBytes));
  const auto straight =
      ToSamples(std::span(full.pcm).subspan((index + kSettle) * frameBytes, kFrames * frameBytes));
  // A search range of 0 demands exact alignment with the straight-through PCM.
  const PcmComparison cmp = CompareAligned(ours, straight, facts.channels, facts.frameSamples, 0,
                                           straight.size());
  EXPECT_EQ(cmp.compared, straight.size());
  EXPECT_LE(cmp.maxLsb, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, FileDecoderSeek,
                         ::testing::Values("l3-44k-cbr128-joint.mp3", "l2-48k-twolame-192.mp2",
                                           "l3-22k-cbr64-joint.mp3"),
                         [](const auto& info) { return TestName(info.param); });

TEST(FileDecoder, RefusesWhatTheAnalysisRefuses) {
  const TempDirRemover cleanup;
  const std::string path = writeTemp(Bytes(3000, 0x00), "silence.bin");
  playback::FileDecoder decoder;
  // An all-zero file is refused by the analysis (-2), and step() then gives nothing. A missing
  // file gives -1.
  EXPECT_EQ(decoder.open(path, 44100), -2);
  std::span<const std::uint8_t> pcm;
  EXPECT_FALSE(decoder.step(pcm));
  EXPECT_EQ(decoder.open("/nonexistent/file.mp3", 44100), -1);
}

}  // namespace
}  // namespace repetora::test
