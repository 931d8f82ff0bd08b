#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace repetora::platform {

class Event;

// One message posted to a thread: a code and two values.
struct ThreadMessage {
  uint32_t code = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
};

// The quit request a thread's owner posts when the thread should end.
inline constexpr uint32_t kQuitMessage = 0x0012;
// First code free for the program's own messages.
inline constexpr uint32_t kUserMessage = 0x0400;

enum class WaitResult { kEvent, kMessage, kTimeout };

// A thread's message queue. Any thread may post; the owning thread waits for
// a message, or for an event or a message at once, and takes the messages one
// by one.
class MessageQueue {
 public:
  MessageQueue() = default;
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  void post(const ThreadMessage& message);
  void postQuit() { post(ThreadMessage{kQuitMessage, 0, 0}); }

  // Copies the oldest message without removing it; false when empty.
  bool peek(ThreadMessage* message) const;
  // Removes the oldest message into *message; false when empty.
  bool take(ThreadMessage* message);
  bool empty() const;
  size_t size() const;

  // Waits until a message is queued; false on timeout.
  bool waitMessage(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Waits until `event` is set or a message is queued. A set event is
  // consumed and reported first, as kEvent; a queued message is reported as
  // kMessage and left in the queue for take(). No timeout waits forever.
  WaitResult waitEventOrMessage(Event& event,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  friend class Event;
  void wake();

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ThreadMessage> messages_;
  uint64_t wakeups_ = 0;
};

}  // namespace repetora::platform
