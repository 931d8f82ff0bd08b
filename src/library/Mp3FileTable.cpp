#include "library/Mp3FileTable.h"

namespace repetora::library {

Mp3FileTable::Mp3FileTable() : entries_(new mpeg::Mp3FileInfo[kCapacity]()) {}

int Mp3FileTable::add(const mpeg::Mp3FileInfo& record) {
  const int n = count_.load(std::memory_order_relaxed);
  if (n >= kCapacity) return -1;
  entries_[n] = record;
  // Readers that see the new count see the whole record.
  count_.store(n + 1, std::memory_order_release);
  return n;
}

}  // namespace repetora::library
