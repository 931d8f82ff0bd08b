/*
 * Reads and writes the cache file of fixed-size records, and edits the in-memory table. Loading
 * clears the table, reads a little-endian count and then records, and re-probes each record's
 * file, keeping only those that still probe. Saving writes the count and every record to a temp
 * file that is renamed over the cache. Adding looks for a duplicate path before it analyses the
 * file, and removing rebuilds the table because the table can only append.
 */
#include "library/Mp3FileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "library/Mp3FileRecord.h"
#include "mpeg/Mp3FileAnalysis.h"

namespace repetora::library {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// write may take fewer bytes than asked, so it loops on the rest; EINTR retries and any other
// error gives false.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<ProbedFacts> LoadMp3FileCache(const std::string& path, Mp3FileTable& table) {
  table.clear();
  std::vector<ProbedFacts> facts;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return facts;

  std::uint8_t head[4];
  if (std::fread(head, 1, 4, file.get()) != 4) return facts;
  // Bytes 03 00 00 00 give a count of 3; a count with its top bit set turns negative, so the loop
  // reads nothing.
  const std::int32_t count = static_cast<std::int32_t>(
      std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
      std::uint32_t(head[3]) << 24);

  std::uint8_t bytes[mpeg::kMp3FileInfoBytes];
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) break;
    mpeg::Mp3FileInfo record;
    mpeg::DeserializeMp3FileInfo(bytes, record);
    ProbedFacts probed;
    // A record whose file no longer probes is dropped and loading goes on; facts grows only beside
    // table.add, so facts[i] belongs to table row i.
    if (mpeg::ProbeMp3File(std::string(mpeg::RecordText(record.path)), probed.layerIndex,
                           probed.vbrKind, probed.versionIndex) < 0)
      continue;
    if (table.count() >= Mp3FileTable::kCapacity) break;
    table.add(record);
    facts.push_back(probed);
  }
  return facts;
}

bool SaveMp3FileCache(const std::string& path, const Mp3FileTable& table) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;

  const int n = table.count();
  std::vector<std::uint8_t> data(4 + static_cast<std::size_t>(n) * mpeg::kMp3FileInfoBytes);
  const auto count = static_cast<std::uint32_t>(n);
  for (int b = 0; b < 4; ++b) data[b] = static_cast<std::uint8_t>(count >> (8 * b));
  for (int i = 0; i < n; ++i)
    mpeg::SerializeMp3FileInfo(table.at(i), data.data() + 4 + i * mpeg::kMp3FileInfoBytes);

  // fsync comes before the rename, so the data is on disk before the cache name points to it. The
  // chmod and close still run after a failed write, each folding its result into ok.
  bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  // The cache is an ordinary user file, not a private temp file.
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // On any failure the temp file is deleted and the earlier cache file stays untouched.
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

AddResult AddMp3File(Mp3FileTable& table, const std::string& path, int* index) {
  const int existing = FindEntryByPath(table, path);
  if (existing >= 0) {
    if (index) *index = existing;
    return AddResult::kDuplicate;
  }
  // The duplicate check comes first, so a duplicate is reported even when the table already holds
  // kAddLimit records.
  if (table.count() >= kAddLimit) return AddResult::kNotAdded;
  mpeg::Mp3FileInfo record;
  if (BuildMp3FileInfo(path, record) != 0) return AddResult::kNotAdded;
  const int added = table.add(record);
  if (added < 0) return AddResult::kNotAdded;
  if (index) *index = added;
  return AddResult::kAdded;
}

int FindEntryByPath(const Mp3FileTable& table, std::string_view path) {
  for (int i = 0; i < table.count(); ++i)
    if (mpeg::RecordText(table.at(i).path) == path) return i;
  return -1;
}

bool RemoveMp3Entry(Mp3FileTable& table, int index) {
  if (!table.contains(index)) return false;
  // The table only appends; rebuild it without the entry.
  std::vector<mpeg::Mp3FileInfo> kept;
  kept.reserve(static_cast<std::size_t>(table.count()));
  for (int i = 0; i < table.count(); ++i)
    if (i != index) kept.push_back(table.at(i));
  table.clear();
  // Re-adding in order moves later entries down by one: removing index 1 of four leaves old rows
  // 0, 2, 3 at 0, 1, 2.
  for (const auto& record : kept) table.add(record);
  return true;
}

}  // namespace repetora::library
