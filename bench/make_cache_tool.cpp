// Writes a file-list cache from MP3 paths, each record built as the list
// adds a file: repetora-make-cache OUT.dat FILE...
#include <cstdio>

#include "library/Mp3FileCache.h"
#include "library/Mp3FileRecord.h"
#include "library/Mp3FileTable.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.dat FILE...\n", argv[0]);
    return 2;
  }
  repetora::library::Mp3FileTable table;
  for (int i = 2; i < argc; ++i) {
    repetora::mpeg::Mp3FileInfo record;
    if (repetora::library::BuildMp3FileInfo(argv[i], record) != 0) {
      std::fprintf(stderr, "not an MP3 file: %s\n", argv[i]);
      return 1;
    }
    if (table.add(record) < 0) break;
  }
  if (!repetora::library::SaveMp3FileCache(argv[1], table)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%d records\n", table.count());
  return 0;
}
