/*
 * Reads the ID3v1 tag from the last 128 bytes of a regular .mp3 file and splits its text at fixed
 * offsets. Any failed check returns the default Id3v1Info, with noTag still 1.
 */
#include "mpeg/Id3v1.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace repetora::mpeg {
namespace {

constexpr long kTagBytes = 128;

bool hasMp3Extension(const std::string& path) {
  if (path.size() < 4) return false;
  const char* ext = path.c_str() + path.size() - 4;
  // Only the final 3 needs no case test, since it is a digit.
  return ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'p' || ext[2] == 'P') &&
         ext[3] == '3';
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Id3v1Info ReadId3v1(const std::string& path) {
  Id3v1Info info;
  if (!hasMp3Extension(path)) return info;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return info;
  struct stat st {};
  // A file that is not regular, or is shorter than a tag, has no tag to seek to.
  if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kTagBytes)
    return info;
  unsigned char tag[kTagBytes];
  if (fseeko(file.get(), st.st_size - kTagBytes, SEEK_SET) != 0 ||
      std::fread(tag, 1, sizeof tag, file.get()) != sizeof tag)
    return info;
  if (std::memcmp(tag, "TAG", 3) != 0) return info;

  // Tag bytes 3..125; NUL padding reads as spaces.
  char text[123];
  for (int i = 0; i < 123; ++i) text[i] = tag[3 + i] == 0 ? ' ' : static_cast<char>(tag[3 + i]);
  info.title.assign(text, 30);
  info.artist.assign(text + 30, 30);
  info.album.assign(text + 60, 30);
  info.year.assign(text + 90, 4);
  info.comment.assign(text + 94, 28);
  // Bytes 126 and 127 are taken raw, without the NUL-to-space mapping.
  info.track = tag[126];
  info.genre = tag[127];
  info.noTag = 0;
  return info;
}

}  // namespace repetora::mpeg
