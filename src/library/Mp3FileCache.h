#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "library/Mp3FileTable.h"

namespace repetora::library {

inline constexpr const char* kMp3CacheFileName = "mp3taginfo.dat";
// Adding stops here; loading the cache may fill the table to its capacity.
inline constexpr int kAddLimit = 999;

// What the probe of a cached record found as it was loaded; the list shows
// these in place of the stored version, VBR kind and layer.
struct ProbedFacts {
  int versionIndex = 0;
  int vbrKind = 0;
  int layerIndex = 0;
};

// Empties the table and fills it from the cache file: a little-endian int32
// count, then 496-byte records. Records whose file no longer probes as MPEG
// audio are skipped; loading stops at the table's capacity and at the end of
// a file shorter than its count says. Returns the probe results of the rows
// loaded, in table order. A missing file leaves the table empty.
std::vector<ProbedFacts> LoadMp3FileCache(const std::string& path, Mp3FileTable& table);

// Writes the count and every record. The file is written beside the cache
// under another name and renamed over it only when complete, so a crash or a
// full disk leaves the earlier list whole. False when nothing was replaced.
bool SaveMp3FileCache(const std::string& path, const Mp3FileTable& table);

enum class AddResult {
  kAdded,
  kDuplicate,  // a record with exactly this path exists: the user is told
  kNotAdded,   // analysis failed or the table holds kAddLimit records: silent
};

// Analyses the file and appends its record. *index receives the new entry's
// position when added, or the existing entry's position for a duplicate.
AddResult AddMp3File(Mp3FileTable& table, const std::string& path, int* index = nullptr);

// The first entry whose path equals `path` byte for byte, or -1.
int FindEntryByPath(const Mp3FileTable& table, std::string_view path);

// Removes one entry; later entries move down by one. Window thread only,
// while no session reads the table.
bool RemoveMp3Entry(Mp3FileTable& table, int index);

}  // namespace repetora::library
