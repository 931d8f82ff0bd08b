#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace repetora::platform {

class MessageQueue;

// An auto-reset event: set() lets exactly one wait through and then the event
// is clear again. Several set() calls before a wait count as one.
class Event {
 public:
  explicit Event(bool initiallySet = false) : set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event();

  void set();
  void reset();
  // Blocks until the event is set and consumes it.
  void wait();
  // Returns true when the event was set (and consumes it), false on timeout.
  // A zero timeout only polls.
  bool waitFor(std::chrono::milliseconds timeout);
  // Consumes the event if it is set, without blocking.
  bool tryWait();
  // How often set() was called since construction; lets callers notice
  // signals that merged into one wake-up.
  uint64_t setCount() const { return setCount_.load(std::memory_order_relaxed); }

 private:
  friend class MessageQueue;
  // A message queue that waits for this event or a message registers itself,
  // so that set() wakes it too. Only one queue at a time.
  void attachWatcher(MessageQueue* queue);
  void detachWatcher(MessageQueue* queue);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
  MessageQueue* watcher_ = nullptr;
  std::atomic<uint64_t> setCount_{0};
};

}  // namespace repetora::platform
