#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "mpeg/Mp3FileInfo.h"

namespace repetora::library {

// The media library's list: up to 1000 analysed files, entries 0..count-1
// in list order. Owned by the window; play threads only read it.
class Mp3FileTable {
 public:
  static constexpr int kCapacity = 1000;

  Mp3FileTable();
  Mp3FileTable(const Mp3FileTable&) = delete;
  Mp3FileTable& operator=(const Mp3FileTable&) = delete;

  int count() const { return count_.load(std::memory_order_acquire); }
  // Entry `index`, which must be below count().
  const mpeg::Mp3FileInfo& at(int index) const { return entries_[index]; }
  bool contains(int index) const { return index >= 0 && index < count(); }

  // Appends a record; its index, or -1 when the table is full.
  int add(const mpeg::Mp3FileInfo& record);
  void clear() { count_.store(0, std::memory_order_release); }

 private:
  std::unique_ptr<mpeg::Mp3FileInfo[]> entries_;
  std::atomic<std::int32_t> count_{0};
};

}  // namespace repetora::library
