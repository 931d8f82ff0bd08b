/*
 * Tests four entry points that inspect an MP3 file: ValidateMp3File, ProbeMp3File, AnalyzeMp3File
 * and OpenMp3ForPlay. runAll calls all four on one path and expectConsistent requires them to
 * agree with the Mp3Analysis result. The files come from encoder fixtures, fixtures built from
 * encoder output, and synthetic buffers with ID3v2 tags, junk, VBR headers or sparse regions. When
 * ffprobe is installed, its packet positions and frame counts serve as an independent reference
 * for frame offsets, frame lengths and VBR durations. The return codes seen are 0 for success, -1
 * when the file cannot be opened, -2 when no usable frame is found, and -3 for reserved version or
 * layer bits.
 */
#include "mpeg/Mp3FileAnalysis.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SyntheticMp3.h"
#include "TestPaths.h"
#include "platform/Dialogs.h"

namespace {

namespace mpeg = repetora::mpeg;
using repetora::test::Bytes;
using repetora::test::TempDir;

std::string analysisFixture(const std::string& name) {
  return repetora::test::fixture("analysis/" + name);
}

std::int64_t fileSize(const std::string& path) {
  return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

// Reads everything the command prints; a nonzero exit status from pclose discards the output and
// yields nullopt, so a failed tool run is never taken as partial data.
std::optional<std::string> runTool(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// True only if running "ffprobe -version" exits with status 0.
bool haveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// Byte positions of the audio frames that ffprobe finds (it skips a Xing/Info frame).
std::vector<std::int64_t> framePositions(const std::string& path) {
  // Each numeric line becomes one position and any other line is skipped; an empty vector means
  // the tool failed or printed nothing.
  std::vector<std::int64_t> pos;
  // The path is wrapped in single quotes so spaces in it survive the shell.
  auto out = runTool("ffprobe -v error -select_streams a:0 -show_entries packet=pos -of csv=p=0 '" +
                     path + "'");
  if (!out) return pos;
  std::size_t start = 0;
  while (start < out->size()) {
    std::size_t end = out->find('\n', start);
    if (end == std::string::npos) end = out->size();
    const std::string line = out->substr(start, end - start);
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      pos.push_back(std::stoll(line));
    start = end + 1;
  }
  return pos;
}

// Frames counted by ffprobe, the same frames a Xing header counts.
long ffprobeFrameCount(const std::string& path) {
  auto out = runTool("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                     "stream=nb_read_frames -of csv=p=0 '" + path + "'");
  // -1 when the tool failed, which the caller rejects with ASSERT_GT.
  return out ? std::atol(out->c_str()) : -1;
}

// Frame length in bytes from the standards' formulas, padding not counted.
int frameBytes(int versionIndex, int layerIndex, int kbps, int rate) {
  // Layer I (index 0) counts 4-byte slots, and the division truncates before the multiply: 128
  // kbit/s at 48000 Hz gives 12000*128/48000 = 32 slots, 128 bytes. Layer III at 44100 Hz and 128
  // kbit/s gives 144000*128/44100 = 417, and a padded frame is 418.
  if (layerIndex == 0) return 12000 * kbps / rate * 4;
  // Layer III of version index 1 or 2 uses half the factor: 32 kbit/s at 24000 Hz gives
  // 72000*32/24000 = 96 bytes.
  if (layerIndex == 2 && versionIndex > 0) return 72000 * kbps / rate;
  return 144000 * kbps / rate;
}

int samplesPerFrame(int versionIndex, int layerIndex) {
  if (layerIndex == 0) return 384;
  if (layerIndex == 2 && versionIndex > 0) return 576;
  return 1152;
}

// The duration expected for constant bit rate: whole seconds from the full file size, with 1024
// bits per kilobit. Computed in 64 bits, so 600,000,000 bytes gives 4,800,000,000 / 196,608 =
// 24414.
int cbrSeconds(std::int64_t size, int kbps) { return static_cast<int>(size * 8 / (kbps * 1024)); }

// Records each message text and answers every yes/no question with no, so tests can count which
// messages OpenMp3ForPlay showed.
class RecordingDialogs : public repetora::platform::Dialogs {
 public:
  void message(std::string_view text, std::string_view) override { texts.emplace_back(text); }
  bool askYesNo(std::string_view, std::string_view) override { return false; }
  std::vector<std::string> texts;
};

// Runs the four operations and checks they agree with each other.
struct AllResults {
  int validate, probe, analyze, open;
  int probeLayer, probeVbr, probeVersion;
  std::uint32_t offset;
  int openVbr;
  // runAll value-initialises the struct, so any field an operation does not write stays zero; the
  // failure tests check offset, sampleRate and modifiedText against that.
  mpeg::Mp3Analysis a;
};

AllResults runAll(const std::string& path) {
  AllResults r{};
  r.validate = mpeg::ValidateMp3File(path);
  // ProbeMp3File returns layer, VBR kind and version through its reference arguments.
  r.probe = mpeg::ProbeMp3File(path, r.probeLayer, r.probeVbr, r.probeVersion);
  r.analyze = mpeg::AnalyzeMp3File(path, r.a);
  // With no dialogs passed, a failure shows no message.
  r.open = mpeg::OpenMp3ForPlay(path, r.offset, r.openVbr, nullptr);
  return r;
}

void expectConsistent(const AllResults& r, const std::string& what) {
  SCOPED_TRACE(what);
  // Asserted first, since every later check compares against the analysis result.
  ASSERT_EQ(r.analyze, 0);
  EXPECT_EQ(r.validate, 0);
  EXPECT_EQ(r.probe, 0);
  // On success OpenMp3ForPlay returns the version index, not 0.
  EXPECT_EQ(r.open, r.a.versionIndex);
  EXPECT_EQ(r.probeLayer, r.a.layerIndex);
  EXPECT_EQ(r.probeVbr, r.a.vbrKind);
  EXPECT_EQ(r.probeVersion, r.a.versionIndex);
  EXPECT_EQ(r.openVbr, r.a.vbrKind);
}

// ---- Encoder output: values follow from the encoder settings in the fixture script.

struct Encoded {
  const char* name;
  int version, layer, rate;
  int kbps;      // the constant bit rate asked for; 0 for VBR
  int mode;
  int vbrKind;
  // Checked only when at least 0; the fixtures that give -1 are compared with ffprobe below
  // instead.
  int offset;    // -1: wherever a real frame starts
};

// gtest prints a parameter with this overload, so failure output shows the fixture name.
void PrintTo(const Encoded& e, std::ostream* os) { *os << e.name; }

class EncodedFixture : public ::testing::TestWithParam<Encoded> {};

TEST_P(EncodedFixture, MatchesEncoderSettingsAndReferenceParser) {
  const Encoded& e = GetParam();
  const std::string path = analysisFixture(e.name);
  const AllResults r = runAll(path);
  expectConsistent(r, e.name);
  const mpeg::Mp3Analysis& a = r.a;

  EXPECT_EQ(a.versionIndex, e.version);
  EXPECT_EQ(a.layerIndex, e.layer);
  EXPECT_EQ(a.sampleRate, e.rate);
  EXPECT_EQ(a.channelMode, e.mode);
  // Channel mode 3 is the only mode expected to give one channel.
  EXPECT_EQ(a.channels, e.mode == 3 ? 1 : 2);
  EXPECT_EQ(a.vbrKind, e.vbrKind);
  EXPECT_EQ(a.fileSize, fileSize(path));
  // 19 characters: the width of the text ModifiedTextIsUtc expects.
  EXPECT_EQ(a.modifiedText.size(), 19u);
  // VBR fixtures leave kbps at 0, so no bit rate is compared for them.
  if (e.kbps) {
    EXPECT_EQ(a.bitRateKbps, e.kbps);
  }
  if (e.offset >= 0) {
    EXPECT_EQ(r.offset, static_cast<std::uint32_t>(e.offset));
  }

  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe not installed";
  const auto frames = framePositions(path);
  ASSERT_GT(frames.size(), 3u);
  // The first frame is a real one (or the encoder's Xing/Info frame at the start),
  // and the second header found is the next real frame, whose length fits the
  // bit rate decoded from it.
  const bool real = std::find(frames.begin(), frames.end(), r.offset) != frames.end();
  EXPECT_TRUE(real || r.offset == 0) << "first frame at " << r.offset;
  const std::int64_t n = r.offset + a.firstFrameBytes;
  auto it = std::find(frames.begin(), frames.end(), n);
  ASSERT_NE(it, frames.end()) << "second header at " << n;
  ASSERT_NE(it + 1, frames.end());
  const int expectedBytes = frameBytes(a.versionIndex, a.layerIndex, a.bitRateKbps, a.sampleRate);
  const std::int64_t actualBytes = *(it + 1) - *it;
  // A padded frame is one byte longer than the formula gives, so either length is accepted.
  EXPECT_TRUE(actualBytes == expectedBytes || actualBytes == expectedBytes + 1)
      << "frame of " << actualBytes << " bytes, " << a.bitRateKbps << " kbit/s";

  if (e.vbrKind == 2) {
    const long count = ffprobeFrameCount(path);
    ASSERT_GT(count, 0);
    // VBR duration is samples per frame times the frame count, divided by the rate; for Layer III
    // MPEG-1 at 44100 Hz, 1000 frames give 1152*1000/44100 = 26 seconds.
    EXPECT_EQ(a.durationSeconds, samplesPerFrame(e.version, e.layer) * count / e.rate);
  } else {
    // Only constant-bit-rate fixtures reach here, so e.kbps is nonzero.
    EXPECT_EQ(a.durationSeconds, cbrSeconds(fileSize(path), e.kbps));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, EncodedFixture,
    ::testing::Values(
        Encoded{"cbr128-44k-joint.mp3", 0, 2, 44100, 128, 1, 0, -1},
        Encoded{"cbr192-48k-stereo.mp3", 0, 2, 48000, 192, 0, 0, 0},
        Encoded{"cbr64-32k-mono.mp3", 0, 2, 32000, 64, 3, 0, 0},
        Encoded{"plain48-192.mp3", 0, 2, 48000, 192, 0, 0, 0},
        Encoded{"crc-44k-128.mp3", 0, 2, 44100, 128, 1, 0, -1},
        Encoded{"mpeg2-22k-joint-64.mp3", 1, 2, 22050, 64, 1, 0, -1},
        Encoded{"mpeg2-24k-mono-32.mp3", 1, 2, 24000, 32, 3, 0, 0},
        Encoded{"mpeg25-11k-stereo-32.mp3", 2, 2, 11025, 32, 0, 0, -1},
        Encoded{"mpeg25-8k-mono-16.mp3", 2, 2, 8000, 16, 3, 0, 0},
        Encoded{"vbr-xing-44k.mp3", 0, 2, 44100, 0, 1, 2, -1},
        Encoded{"vbr-xing-22k.mp3", 1, 2, 22050, 0, 1, 2, -1},
        Encoded{"layer2-48k-192.mp3", 0, 1, 48000, 192, 0, 0, 0},
        Encoded{"layer2-mpeg2-24k-mono-64.mp3", 1, 1, 24000, 64, 3, 0, 0}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "cbr128-44k-joint.mp3"
      // becomes "cbr128_44k_joint_mp3".
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// ---- Files built from encoder output by the fixture script.

struct Built {
  const char* name;
  int offset;
  int vbrKind;
};

void PrintTo(const Built& b, std::ostream* os) { *os << b.name; }

class BuiltFixture : public ::testing::TestWithParam<Built> {};

// 192 kbit/s, 48 kHz frames of 576 bytes after a tag or junk of known size.
TEST_P(BuiltFixture, FindsTheFramesAfterTagsAndJunk) {
  const Built& b = GetParam();
  const std::string path = analysisFixture(b.name);
  const AllResults r = runAll(path);
  expectConsistent(r, b.name);
  // The first frame must start exactly at the end of the tag or junk the script put in front.
  EXPECT_EQ(r.offset, static_cast<std::uint32_t>(b.offset));
  EXPECT_EQ(r.a.firstFrameBytes, 576);
  EXPECT_EQ(r.a.sampleRate, 48000);
  EXPECT_EQ(r.a.bitRateKbps, 192);
  EXPECT_EQ(r.a.vbrKind, b.vbrKind);
  // Durations are compared only for constant bit rate; the VBRI file has its own test.
  if (b.vbrKind == 0) {
    EXPECT_EQ(r.a.durationSeconds, cbrSeconds(fileSize(path), 192));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, BuiltFixture,
    ::testing::Values(Built{"id3v2-12000.mp3", 12000, 0}, Built{"id3v2-6500.mp3", 6500, 0},
                      Built{"id3v2-7800.mp3", 7800, 0}, Built{"id3v2-7900.mp3", 7900, 0},
                      Built{"id3v2-7990.mp3", 7990, 0}, Built{"id3v2-8000.mp3", 8000, 0},
                      Built{"id3v2-8050.mp3", 8050, 0}, Built{"id3v2-8100.mp3", 8100, 0},
                      Built{"id3v2-stray-sync.mp3", 600, 0}, Built{"junk-stray-sync.mp3", 1000, 0},
                      Built{"vbri-48k.mp3", 0, 1}, Built{"dated.mp3", 0, 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST(Mp3FileAnalysis, VbriFrameCountGivesTheDuration) {
  // The script writes one VBRI frame before the 576-byte frames and counts them all.
  const std::string path = analysisFixture("vbri-48k.mp3");
  mpeg::Mp3Analysis a;
  ASSERT_EQ(mpeg::AnalyzeMp3File(path, a), 0);
  EXPECT_EQ(a.vbrKind, 1);
  // Dividing the file size by 576 counts the VBRI frame too, which matches the count the script
  // writes.
  EXPECT_EQ(a.durationSeconds, 1152 * (fileSize(path) / 576) / 48000);
}

TEST(Mp3FileAnalysis, LowerCaseXingCountsAndUnknownTagIsConstantBitRate) {
  mpeg::Mp3Analysis upper, lower, unknown;
  ASSERT_EQ(mpeg::AnalyzeMp3File(analysisFixture("vbr-xing-44k.mp3"), upper), 0);
  ASSERT_EQ(mpeg::AnalyzeMp3File(analysisFixture("vbr-xing-lower.mp3"), lower), 0);
  ASSERT_EQ(mpeg::AnalyzeMp3File(analysisFixture("vbr-unknown-tag.mp3"), unknown), 0);
  // A lower-case identifier counts as Xing and gives the same duration as the upper-case file.
  EXPECT_EQ(lower.vbrKind, 2);
  EXPECT_EQ(lower.durationSeconds, upper.durationSeconds);
  // An unrecognised identifier is ignored and the file is timed as constant bit rate from the
  // decoded bit rate.
  EXPECT_EQ(unknown.vbrKind, 0);
  ASSERT_GT(unknown.bitRateKbps, 0);
  EXPECT_EQ(unknown.durationSeconds,
            cbrSeconds(fileSize(analysisFixture("vbr-unknown-tag.mp3")), unknown.bitRateKbps));
}

TEST(Mp3FileAnalysis, LayerOneWithCrc) {
  const AllResults r = runAll(analysisFixture("layer1-48k-crc.mp3"));
  expectConsistent(r, "layer I");
  EXPECT_EQ(r.a.layerIndex, 0);
  EXPECT_EQ(r.a.bitRateKbps, 128);
  EXPECT_EQ(r.a.firstFrameBytes, 128);
  EXPECT_EQ(r.a.durationSeconds, cbrSeconds(fileSize(analysisFixture("layer1-48k-crc.mp3")), 128));
}

TEST(Mp3FileAnalysis, BitRateIndexZeroOrFifteenGivesNoDuration) {
  for (const char* name : {"free-format.mp3", "bitrate-index15.mp3"}) {
    const AllResults r = runAll(analysisFixture(name));
    expectConsistent(r, name);
    // No kilobit value means no duration, rather than a division by zero.
    EXPECT_EQ(r.a.bitRateKbps, 0) << name;
    EXPECT_EQ(r.a.durationSeconds, 0) << name;
  }
}

struct Failure {
  const char* name;
  int validate, probe, analyze, open;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class FailingFixture : public ::testing::TestWithParam<Failure> {};

TEST_P(FailingFixture, ReportsTheFailure) {
  const Failure& f = GetParam();
  const AllResults r = runAll(analysisFixture(f.name));
  EXPECT_EQ(r.validate, f.validate);
  EXPECT_EQ(r.probe, f.probe);
  EXPECT_EQ(r.analyze, f.analyze);
  EXPECT_EQ(r.open, f.open);
  // Whatever stopped the operation, no offset, sample rate or date is left behind.
  EXPECT_EQ(r.offset, 0u);
  EXPECT_EQ(r.a.sampleRate, 0);
  EXPECT_TRUE(r.a.modifiedText.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, FailingFixture,
    ::testing::Values(Failure{"missing.mp3", -1, -1, -1, -1},
                      Failure{"truncated-300.mp3", -2, -2, -1, -2},  // analysis needs 500 bytes
                      Failure{"truncated-700.mp3", -2, -2, -2, -2},
                      Failure{"not-mp3.mp3", -2, -2, -2, -2},
                      Failure{"id3v2-huge-declared.mp3", -2, -2, -2, -2},
                      Failure{"reserved-version.mp3", -3, -3, -3, -3},
                      Failure{"reserved-layer.mp3", -3, -3, -3, -3}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST(Mp3FileAnalysis, TruncatedFileWithThreeFramesAnalysesWithZeroDuration) {
  const AllResults r = runAll(analysisFixture("truncated-1500.mp3"));
  expectConsistent(r, "truncated");
  // 1500 bytes give 1500*8/(192*1024) = 0 whole seconds, though the first frame is still found.
  EXPECT_EQ(r.a.firstFrameBytes, 576);
  EXPECT_EQ(r.a.durationSeconds, 0);
}

TEST(Mp3FileAnalysis, FoldersAndOverlongPathsCannotBeOpened) {
  TempDir dir;
  // A directory is treated as a file that cannot be opened.
  EXPECT_EQ(runAll(dir.path()).analyze, -1);
  EXPECT_EQ(runAll(dir.path()).validate, -1);

  // A real MP3 whose path is longer than a list record holds.
  const std::string name(251, 'a');
  const std::string path = dir.write(name + ".mp3", repetora::test::frames48k(30));
  ASSERT_GT(path.size(), 255u);
  const AllResults r = runAll(path);
  EXPECT_EQ(r.validate, -1);
  EXPECT_EQ(r.probe, -1);
  EXPECT_EQ(r.analyze, -1);
  EXPECT_EQ(r.open, -1);
}

TEST(Mp3FileAnalysis, OpenForPlayShowsItsTwoMessages) {
  RecordingDialogs dialogs;
  // Set to values no call produces, so the final checks show what the successful call wrote.
  std::uint32_t offset = 99;
  int vbr = 9;
  EXPECT_EQ(mpeg::OpenMp3ForPlay(analysisFixture("not-mp3.mp3"), offset, vbr, &dialogs), -2);
  EXPECT_EQ(mpeg::OpenMp3ForPlay(analysisFixture("reserved-version.mp3"), offset, vbr, &dialogs), -3);
  EXPECT_EQ(mpeg::OpenMp3ForPlay(analysisFixture("missing.mp3"), offset, vbr, &dialogs), -1);
  EXPECT_EQ(mpeg::OpenMp3ForPlay(analysisFixture("vbr-xing-44k.mp3"), offset, vbr, &dialogs), 0);
  EXPECT_EQ(vbr, 2);
  // Only the -2 and -3 failures show a message, one each and in call order; the missing file and
  // the success show nothing.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[0], "不是MP3类型文件");
  EXPECT_EQ(dialogs.texts[1], "分析MP3文件错误");
  // Without dialogs nothing is shown and the result is the same.
  EXPECT_EQ(mpeg::OpenMp3ForPlay(analysisFixture("not-mp3.mp3"), offset, vbr, nullptr), -2);
}

// ---- Synthetic files.

// Tags ending anywhere around the end of the first 8000-byte read: each
// operation still finds the frames right after the tag.
TEST(Mp3FileAnalysis, TagsEndingNearTheFirstReadAreAnalysed) {
  TempDir dir;
  std::vector<std::uint32_t> sizes = {7990, 7999, 8000, 8001, 8100, 8101};
  // Adds every 37th size from 5900 to 8300, 65 more sizes, so tag ends fall on both sides of the
  // 8000-byte boundary.
  for (std::uint32_t s = 5900; s <= 8300; s += 37) sizes.push_back(s);
  for (std::uint32_t size : sizes) {
    SCOPED_TRACE(size);
    // The same file name is rewritten for each size.
    const std::string path = dir.write("band.mp3",
        repetora::test::concat(repetora::test::id3v2Tag(size), repetora::test::frames48k(30)));
    const AllResults r = runAll(path);
    expectConsistent(r, "band");
    // id3v2Tag(size) yields size bytes in all, so the first frame starts exactly at size.
    EXPECT_EQ(r.offset, size);
    EXPECT_EQ(r.a.firstFrameBytes, 576);
  }
}

TEST(Mp3FileAnalysis, TagLongerThanTheFileFindsNoFrame) {
  TempDir dir;
  Bytes tag = repetora::test::id3v2Tag(20000);
  // The tag declares 20000 bytes but only 9000 are written, so the whole file of 9000 + 3*576 =
  // 10728 bytes lies inside the declared tag and no frame can be found after it.
  tag.resize(9000);
  const std::string path = dir.write("short.mp3", repetora::test::concat(tag, repetora::test::frames48k(3)));
  const AllResults r = runAll(path);
  EXPECT_EQ(r.validate, -2);
  EXPECT_EQ(r.probe, -2);
  EXPECT_EQ(r.analyze, -2);
  EXPECT_EQ(r.open, -2);
}

// A tag of the largest size the header can declare, really present (as a hole
// in a sparse file), followed by frames.
TEST(Mp3FileAnalysis, LargestDeclaredTagIsSkipped) {
  TempDir dir;
  const std::string path = dir.file("huge.mp3");
  const Bytes header = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  // The frames go right after the declared tag body and the 10-byte header, 268,435,465 bytes in,
  // which still fits the 32-bit offset.
  const std::int64_t base = 0x0FFFFFFF + 10;
  const Bytes frames = repetora::test::frames48k(30);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  // Writing at that offset leaves the gap as a hole, so the test does not need that much disk.
  ASSERT_EQ(pwrite(fd, frames.data(), frames.size(), base), static_cast<ssize_t>(frames.size()));
  close(fd);

  const AllResults r = runAll(path);
  expectConsistent(r, "huge tag");
  EXPECT_EQ(r.offset, static_cast<std::uint32_t>(base));
  EXPECT_EQ(r.a.fileSize, base + 576 * 30);
  EXPECT_EQ(r.a.durationSeconds, cbrSeconds(base + 576 * 30, 192));
}

// Constant-bit-rate durations of files past 512 MB: size times 8 no longer
// fits 32 bits, the result must still be right.
TEST(Mp3FileAnalysis, DurationOfVeryLargeFiles) {
  TempDir dir;
  const std::string path = dir.write("large.mp3", repetora::test::frames48k(30));
  const std::int64_t size = 600'000'000;
  // truncate extends the file with zeros; only the first 30 frames are real, and the duration
  // depends on the size alone.
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  mpeg::Mp3Analysis a;
  ASSERT_EQ(mpeg::AnalyzeMp3File(path, a), 0);
  EXPECT_EQ(a.fileSize, size);
  EXPECT_EQ(a.durationSeconds, 24414);  // 600,000,000 * 8 / (192 * 1024)
}

struct VbrTagCase {
  const char* what;
  std::uint8_t header[4];
  int frameBytes;
  const char* id;
  int at;          // offset of the identifier from the first frame
  std::uint32_t count;
  int vbrKind;
  int seconds;
};

void PrintTo(const VbrTagCase& c, std::ostream* os) { *os << c.what; }

class VbrTag : public ::testing::TestWithParam<VbrTagCase> {};

TEST_P(VbrTag, IsFoundAndCounted) {
  const VbrTagCase& c = GetParam();
  Bytes frames = repetora::test::repeatedFrames(c.header, 60, c.frameBytes);
  Bytes file = repetora::test::concat(repetora::test::id3v2Tag(300), frames);
  // The 300-byte tag shifts the first frame, so the identifier goes at 300 plus its offset from
  // that frame.
  const std::size_t at = 300 + static_cast<std::size_t>(c.at);
  repetora::test::putText(file, at, c.id);
  // The count follows the identifier by 8 bytes for Xing (after the flags word) and by 14 for
  // VBRI.
  const std::size_t countAt = at + (std::string(c.id) == "VBRI" ? 14 : 8);
  repetora::test::putBigEndian32(file, countAt, c.count);
  TempDir dir;
  const AllResults r = runAll(dir.write("vbr.mp3", file));
  expectConsistent(r, c.what);
  EXPECT_EQ(r.a.vbrKind, c.vbrKind) << c.what;
  EXPECT_EQ(r.a.durationSeconds, c.seconds) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, VbrTag,
    ::testing::Values(
        // 1152 x 1000 / 48000 = 24; the flags word (left zero) is not consulted.
        VbrTagCase{"Xing, MPEG-1 Layer III", {0xFF, 0xFB, 0xB4, 0x04}, 576, "Xing", 36, 1000, 2, 24},
        VbrTagCase{"xing at the last offset looked at", {0xFF, 0xFB, 0xB4, 0x04}, 576, "xing", 499, 1000, 2, 24},
        // One offset further is not looked at: constant bit rate, 192 kbit/s.
        VbrTagCase{"Xing beyond the scan", {0xFF, 0xFB, 0xB4, 0x04}, 576, "Xing", 500, 1000, 0,
                   (300 + 60 * 576) * 8 / (192 * 1024)},
        VbrTagCase{"VBRI", {0xFF, 0xFB, 0xB4, 0x04}, 576, "VBRI", 36, 2000, 1, 48},
        VbrTagCase{"other identifier", {0xFF, 0xFB, 0xB4, 0x04}, 576, "Vbri", 36, 2000, 0,
                   (300 + 60 * 576) * 8 / (192 * 1024)},
        // MPEG-2 Layer III: 576 samples per frame; 32 kbit/s at 24 kHz gives 96-byte frames.
        VbrTagCase{"Xing, MPEG-2", {0xFF, 0xF3, 0x44, 0xC4}, 96, "Xing", 21, 1000, 2, 24},
        // Layer I: 384 samples; 128 kbit/s at 48 kHz gives 128-byte frames.
        VbrTagCase{"Xing, Layer I", {0xFF, 0xFE, 0x44, 0x00}, 128, "Xing", 40, 1000, 2, 8},
        // Sampling index 3: no sample rate, no duration.
        VbrTagCase{"Xing without a sample rate", {0xFF, 0xFB, 0xBC, 0x04}, 576, "Xing", 36, 1000, 2, 0}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST(Mp3FileAnalysis, EarliestVbrIdentifierWins) {
  // VBRI at 40 with its count at 40 + 14, Xing at 100 with its count at 100 + 8; both lie in the
  // first frame, which starts at 0.
  Bytes file = repetora::test::frames48k(40);
  repetora::test::putText(file, 40, "VBRI");
  repetora::test::putBigEndian32(file, 54, 2000);
  repetora::test::putText(file, 100, "Xing");
  repetora::test::putBigEndian32(file, 108, 1000);
  TempDir dir;
  mpeg::Mp3Analysis a;
  ASSERT_EQ(mpeg::AnalyzeMp3File(dir.write("both.mp3", file), a), 0);
  EXPECT_EQ(a.vbrKind, 1);
  // The VBRI count wins: 1152 * 2000 / 48000 = 48; the Xing count of 1000 would give 24.
  EXPECT_EQ(a.durationSeconds, 48);
}

// The last-write time is shown in UTC whatever the local time zone.
TEST(Mp3FileAnalysis, ModifiedTextIsUtc) {
  TempDir dir;
  const std::string path = dir.write("dated.mp3", repetora::test::frames48k(30));
  struct timespec times[2] = {{1704459899, 0}, {1704459899, 0}};  // 2024-01-05 13:04:59 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  // A zone far from UTC, so local-time formatting would give a different hour.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  mpeg::Mp3Analysis a;
  const int result = mpeg::AnalyzeMp3File(path, a);
  // TZ is restored before the result is asserted, so a failing analysis does not leave the zone
  // changed for later tests.
  if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(a.modifiedText, "2024-01-05 13:04:59");

  mpeg::Mp3Analysis fromFixture;
  ASSERT_EQ(mpeg::AnalyzeMp3File(analysisFixture("dated.mp3"), fromFixture), 0);
  EXPECT_EQ(fromFixture.modifiedText, "2024-01-05 13:04:59");
}

}  // namespace
