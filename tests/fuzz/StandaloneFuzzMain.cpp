// Runs a fuzz target without libFuzzer.
//   target FILE|DIR...                          run each file once
//   target --smoke N [--seed S] [--max-len L] DIR|FILE...
//                                               run N inputs: the corpus files
//                                               first, then random bytes and
//                                               mutations of corpus files
// Folders are read recursively. Prints how many inputs ran.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The fuzz target that each fuzz binary links against this main. Its return value is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Corpus files larger than this are skipped; inputs are cut to --max-len.
constexpr std::uintmax_t kMaxCorpusFileBytes = 4u << 20;

// Uses error codes instead of exceptions. An error while walking a folder silently ends that walk,
// keeping the files found so far. A path that is neither a folder nor a regular file is reported
// but does not stop the run.
void collectFiles(const fs::path& p, std::vector<fs::path>& out) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_regular_file(ec)) out.push_back(it->path());
    }
  } else if (fs::is_regular_file(p, ec)) {
    out.push_back(p);
  } else {
    std::fprintf(stderr, "fuzz: no such file or folder: %s\n", p.c_str());
  }
}

// Reads everything, then cuts to `maxLen`. A file that cannot be opened becomes an empty input,
// which is still run.
Bytes readFile(const fs::path& p, std::size_t maxLen) {
  std::ifstream in(p, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > maxLen) bytes.resize(maxLen);
  return bytes;
}

// An empty input still gets a valid one-byte buffer, but the target is told its size is 0.
void runOne(const Bytes& input) {
  // A copy of exactly the input's size, so reads past its end are caught.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[input.size() ? input.size() : 1]);
  if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
  LLVMFuzzerTestOneInput(copy.get(), input.size());
}

// Byte patterns that mean something to MPEG, tag and lyric parsers.
const std::vector<Bytes>& tokens() {
  // Built once on first use and shared by every later mutation.
  static const std::vector<Bytes> list = {
      {'I', 'D', '3'},        {'T', 'A', 'G'},        {'X', 'i', 'n', 'g'},
      {'x', 'i', 'n', 'g'},   {'V', 'B', 'R', 'I'},   {'I', 'n', 'f', 'o'},
      {0xFF, 0xFB, 0x90, 0x64}, {0xFF, 0xF3},          {0xFF, 0xE3},
      {0xFF, 0xFA},           {0xFF, 0xFD},           {0xFF, 0xFE},
      {0x7F, 0x7F, 0x7F, 0x7F}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x00},
      {'[', '0', '0', ':', '0', '0', '.', '0', '0', ']'}, {'[', 'a', 'r', ':'}, {'\r', '\n'},
  };
  return list;
}

// All randomness comes from one generator seeded from --seed. The same seed with the same corpus
// in the same order therefore reproduces the same inputs.
class Mutator {
 public:
  Mutator(std::uint64_t seed, std::size_t maxLen) : rng_(seed), maxLen_(maxLen) {}

  Bytes randomInput() {
    // A length from 0 to 4096 bytes, each byte taken from the low 8 bits of a 64-bit draw. These
    // inputs are not cut to --max-len.
    Bytes b(below(4097));
    for (auto& x : b) x = static_cast<std::uint8_t>(rng_());
    return b;
  }

  // Works on its own copy of the corpus entry. It applies 1 to 4 steps, then cuts the result to
  // `maxLen_`, since inserts and splices can grow it.
  Bytes mutate(Bytes b, const std::vector<Bytes>& corpus) {
    const int steps = 1 + static_cast<int>(below(4));
    for (int s = 0; s < steps; ++s) step(b, corpus);
    if (b.size() > maxLen_) b.resize(maxLen_);
    return b;
  }

  // Returns 0 for n == 0 without drawing, so callers may pass the size of an empty buffer.
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(rng_() % n) : 0; }

 private:
  void step(Bytes& b, const std::vector<Bytes>& corpus) {
    // Eight equally likely choices: cases 0 to 6, plus the default for 7.
    switch (below(8)) {
      case 0:  // flip bits
        for (int i = 0, n = 1 + static_cast<int>(below(8)); i < n && !b.empty(); ++i)
          b[below(b.size())] ^= static_cast<std::uint8_t>(1u << below(8));
        break;
      case 1: {  // set bytes to edge values
        static const std::uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE, ' ', '\n'};
        for (int i = 0, n = 1 + static_cast<int>(below(4)); i < n && !b.empty(); ++i)
          b[below(b.size())] = values[below(sizeof values)];
        break;
      }
      case 2: {  // insert or overwrite a token
        const Bytes& t = tokens()[below(tokens().size())];
        // `at` may equal the size, so a token can be appended at the end. An overwrite stops at
        // the end of `b`, so a token placed near the end is written only in part.
        const std::size_t at = below(b.size() + 1);
        if (below(2))
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), t.begin(), t.end());
        else
          for (std::size_t i = 0; i < t.size() && at + i < b.size(); ++i) b[at + i] = t[i];
        break;
      }
      case 3:  // cut the end
        // Keeps a random prefix strictly shorter than now, possibly empty.
        if (!b.empty()) b.resize(below(b.size()));
        break;
      case 4: {  // delete a chunk
        if (b.empty()) break;
        const std::size_t at = below(b.size());
        // n runs from 1 up to the bytes left after `at`, capped at 4096, so the erase stays in
        // range. For example, size 10 and `at` 7 leave 3 bytes, so n is 1 to 3.
        const std::size_t n = 1 + below(std::min<std::size_t>(b.size() - at, 4096));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 5: {  // repeat a chunk in place
        if (b.empty()) break;
        const std::size_t at = below(b.size());
        const std::size_t n = 1 + below(std::min<std::size_t>(b.size() - at, 1200));
        Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(at + n));
        // The copied chunk (up to 1200 bytes) is inserted in front of itself, so it appears twice
        // in a row.
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
        break;
      }
      case 6: {  // splice in part of another corpus file
        if (corpus.empty()) break;
        const Bytes& other = corpus[below(corpus.size())];
        if (other.empty()) break;
        const std::size_t from = below(other.size());
        // Takes 1 to (other.size() - from) bytes. For example, size 100 and `from` 90 give n from
        // 1 to 10.
        const std::size_t n = 1 + below(other.size() - from);
        const std::size_t at = below(b.size() + 1);
        // Everything after `at` is dropped before the piece of the other file is appended.
        b.resize(at);
        b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                 other.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
      default: {  // random 32-bit value, either byte order
        if (b.size() < 4) break;
        // Picks a start from 0 to size - 4, so all four written bytes lie inside `b`.
        const std::size_t at = below(b.size() - 3);
        const auto v = static_cast<std::uint32_t>(rng_());
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        break;
      }
    }
  }

  std::mt19937_64 rng_;
  std::size_t maxLen_;
};

int usage() {
  std::fputs("usage: FUZZER [--smoke N] [--seed S] [--max-len L] FILE|DIR...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // -1 means replay mode: run each named file once.
  long smoke = -1;
  std::uint64_t seed = 1;
  std::size_t maxLen = 65536;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A value option must be followed by an argument. Given last, it falls through to the next
    // branch and ends in usage. The value is not validated, so text that is not a number reads as
    // 0.
    if ((arg == "--smoke" || arg == "--seed" || arg == "--max-len") && i + 1 < argc) {
      const unsigned long long v = std::strtoull(argv[++i], nullptr, 10);
      if (arg == "--smoke") smoke = static_cast<long>(v);
      if (arg == "--seed") seed = v;
      if (arg == "--max-len") maxLen = static_cast<std::size_t>(v);
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      collectFiles(arg, files);
    }
  }

  const auto start = std::chrono::steady_clock::now();
  long ran = 0;
  if (smoke < 0) {
    if (files.empty()) return usage();
    for (const auto& f : files) {
      // Replay runs each file at full length, with neither the 4 MiB limit nor --max-len applied.
      runOne(readFile(f, SIZE_MAX));
      ++ran;
    }
  } else {
    std::vector<Bytes> corpus;
    std::error_code ec;
    for (const auto& f : files)
      if (fs::file_size(f, ec) <= kMaxCorpusFileBytes && !ec) corpus.push_back(readFile(f, maxLen));
    Mutator mutator(seed, maxLen);
    for (; ran < smoke; ++ran) {
      // The first runs replay the corpus in order, and only up to N of them. After that, one input
      // in eight is random bytes and the rest are mutations of a random corpus entry. With no
      // corpus, every input is random.
      if (static_cast<std::size_t>(ran) < corpus.size()) {
        runOne(corpus[static_cast<std::size_t>(ran)]);
      } else if (corpus.empty() || mutator.below(8) == 0) {
        runOne(mutator.randomInput());
      } else {
        runOne(mutator.mutate(corpus[mutator.below(corpus.size())], corpus));
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The seed is printed so a smoke run can be repeated exactly.
  std::printf("fuzz: ran %ld inputs in %.2f s (seed %llu)\n", ran, seconds,
              static_cast<unsigned long long>(seed));
  // Always 0: a failing target shows itself by crashing or aborting, not through this exit code.
  return 0;
}
