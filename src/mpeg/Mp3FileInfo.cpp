/*
 * Converts an Mp3FileInfo to and from its fixed 496-byte record. RecordWriter and RecordReader
 * each walk a byte pointer with a running position, so the serialize and deserialize functions
 * must visit the fields in the same order. The sizes add up to 496: a 256-byte path, sixteen int32
 * fields, and texts of 40, 32, 32, 32, 30 and 10 bytes. The caller's buffer must hold all 496
 * bytes, because neither class checks its position against a length.
 */
#include "mpeg/Mp3FileInfo.h"

namespace repetora::mpeg {
namespace {

class RecordWriter {
 public:
  explicit RecordWriter(std::uint8_t* out) : out_(out) {}
  // Stores the bits of value least significant byte first, so -2 becomes FE FF FF FF.
  void int32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out_[pos_++] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  template <std::size_t N>
  void text(const char (&field)[N]) {
    // A field with no terminator gives a view of all N bytes, so a full 32-byte title is written
    // as its first 31 bytes and then a 0.
    const std::string_view t = RecordText(field);
    // Always leave a terminator inside the field.
    const std::size_t n = t.size() < N ? t.size() : N - 1;
    for (std::size_t i = 0; i < N; ++i)
      out_[pos_++] = i < n ? static_cast<std::uint8_t>(t[i]) : 0;
  }

 private:
  std::uint8_t* out_;
  std::size_t pos_ = 0;
};

class RecordReader {
 public:
  explicit RecordReader(const std::uint8_t* in) : in_(in) {}
  std::int32_t int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{in_[pos_++]} << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  template <std::size_t N>
  void text(char (&field)[N]) {
    bool ended = false;
    for (std::size_t i = 0; i < N; ++i) {
      const char c = static_cast<char>(in_[pos_++]);
      // Once a NUL is seen, every later byte of the field is zeroed, so bytes after the terminator
      // in the record never reach the struct.
      if (c == '\0') ended = true;
      field[i] = ended ? '\0' : c;
    }
    // Forces a terminator even when the record's field has none.
    field[N - 1] = '\0';
  }
  void skip(std::size_t n) { pos_ += n; }

 private:
  const std::uint8_t* in_;
  std::size_t pos_ = 0;
};

}  // namespace

void SerializeMp3FileInfo(const Mp3FileInfo& info, std::uint8_t out[kMp3FileInfoBytes]) {
  RecordWriter w(out);
  w.text(info.path);
  w.int32(info.sampleRate);
  w.int32(info.bitRateScaled);
  w.int32(info.channels);
  w.int32(info.channelMode);
  w.int32(info.fileSize);
  w.int32(info.durationSeconds);
  w.int32(0);
  w.int32(info.firstFrameBytes);
  w.text(info.modifiedText);
  w.int32(info.copyright);
  w.int32(info.original);
  w.text(info.title);
  w.text(info.artist);
  w.text(info.album);
  w.text(info.comment);
  w.text(info.year);
  w.int32(info.track);
  w.int32(info.genre);
  w.int32(info.vbrKind);
  w.int32(0);
  w.int32(info.versionIndex);
  w.int32(info.layerIndex);
}

void DeserializeMp3FileInfo(const std::uint8_t in[kMp3FileInfoBytes], Mp3FileInfo& info) {
  RecordReader r(in);
  r.text(info.path);
  info.sampleRate = r.int32();
  info.bitRateScaled = r.int32();
  info.channels = r.int32();
  info.channelMode = r.int32();
  info.fileSize = r.int32();
  info.durationSeconds = r.int32();
  // The reserved fields are skipped and set to zero, whatever bytes the record holds there.
  r.skip(4);
  info.reserved1 = 0;
  info.firstFrameBytes = r.int32();
  r.text(info.modifiedText);
  info.copyright = r.int32();
  info.original = r.int32();
  r.text(info.title);
  r.text(info.artist);
  r.text(info.album);
  r.text(info.comment);
  r.text(info.year);
  info.track = r.int32();
  info.genre = r.int32();
  info.vbrKind = r.int32();
  r.skip(4);
  info.reserved2 = 0;
  info.versionIndex = r.int32();
  info.layerIndex = r.int32();
}

}  // namespace repetora::mpeg
