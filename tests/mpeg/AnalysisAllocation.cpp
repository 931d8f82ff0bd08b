// The analysis reads at most a few kilobytes after an ID3v2 tag, however
// large the tag claims to be. Every allocation of this program is watched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "SyntheticMp3.h"
#include "mpeg/Mp3FileAnalysis.h"

namespace {
// Largest single request seen since the last reset. It is atomic because any thread's allocation
// passes through here.
std::atomic<std::size_t> largestAllocation{0};

// The compare-exchange loop only ever raises the maximum. On failure it reloads seen, and it stops
// once seen is at least size. A zero-byte request asks malloc for 1 byte so that a failure can be
// told apart.
void* allocate(std::size_t size) {
  std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators routes every new in the program through allocate. The deletes
// must free, because the memory comes from malloc.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace mpeg = repetora::mpeg;
using repetora::test::Bytes;

constexpr std::size_t kLimit = 64 * 1024;

// Resetting first makes the limit check cover only these four calls. Each call must return
// expected.
void runAllOperations(const std::string& path, int expected) {
  largestAllocation = 0;
  mpeg::Mp3Analysis a;
  int layer, vbr, version;
  std::uint32_t offset;
  EXPECT_EQ(mpeg::ValidateMp3File(path), expected);
  EXPECT_EQ(mpeg::ProbeMp3File(path, layer, vbr, version), expected);
  EXPECT_EQ(mpeg::AnalyzeMp3File(path, a), expected);
  EXPECT_EQ(mpeg::OpenMp3ForPlay(path, offset, vbr, nullptr), expected);
  EXPECT_LT(largestAllocation.load(), kLimit);
}

TEST(AnalysisAllocation, HugeDeclaredTagOnASmallFile) {
  repetora::test::TempDir dir;
  // The four size bytes decode as a synchsafe tag size of 0x0FFFFFFF, far larger than the file, so
  // every call must return -2.
  Bytes file = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  file = repetora::test::concat(file, repetora::test::frames48k(30));
  runAllOperations(dir.write("declared.mp3", file), -2);
}

TEST(AnalysisAllocation, HugeTagThatIsReallyThere) {
  repetora::test::TempDir dir;
  const std::string path = dir.file("sparse.mp3");
  const Bytes header = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  const Bytes frames = repetora::test::frames48k(30);
  // pwrite past the end leaves a hole, so the frames really sit after the declared tag without
  // writing all the bytes before them.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(pwrite(fd, frames.data(), frames.size(), 0x0FFFFFFF + 10),
            static_cast<ssize_t>(frames.size()));
  close(fd);
  runAllOperations(path, 0);
}

}  // namespace
