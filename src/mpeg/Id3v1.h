#pragma once
#include <string>

namespace repetora::mpeg {

// The 128-byte ID3v1/ID3v1.1 tag at the end of a file. Texts are the stored
// bytes (no character set conversion), NUL bytes turned into spaces, so they
// carry trailing spaces.
struct Id3v1Info {
  std::string title;    // at most 30 bytes
  std::string artist;   // at most 30 bytes
  std::string album;    // at most 30 bytes
  std::string year;     // at most 4 bytes
  std::string comment;  // at most 28 bytes
  int track = 0;        // tag byte 126, 0 without a tag
  int genre = 12;       // tag byte 127, 12 without a tag
  int noTag = 1;        // 0 when a tag was read
};

// Reads the tag of a file whose name ends in ".mp3" in any letter case;
// any other name, a missing "TAG" or an unreadable file gives the empty result.
Id3v1Info ReadId3v1(const std::string& path);

}  // namespace repetora::mpeg
