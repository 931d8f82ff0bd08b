/*
 * FIFO of ThreadMessage guarded by one mutex and condition variable. post() and wake() both bump
 * wakeups_. waitEventOrMessage snapshots that counter so it can tell that something happened
 * between checking the event and going to sleep. Event::set reaches this queue through wake()
 * while the event has it attached as watcher.
 */
#include "platform/thread/MessageQueue.h"

#include "platform/thread/Event.h"

namespace repetora::platform {

void MessageQueue::post(const ThreadMessage& message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(message);
  ++wakeups_;
  // Every waiter is woken, since waitMessage and waitEventOrMessage may be waiting at the same
  // time.
  cv_.notify_all();
}

bool MessageQueue::peek(ThreadMessage* message) const {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return false;
  // A null pointer is allowed and only reports whether a message is there.
  if (message) *message = messages_.front();
  return true;
}

bool MessageQueue::take(ThreadMessage* message) {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return false;
  if (message) *message = messages_.front();
  messages_.pop_front();
  return true;
}

bool MessageQueue::empty() const {
  std::lock_guard lock(mutex_);
  return messages_.empty();
}

size_t MessageQueue::size() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

bool MessageQueue::waitMessage(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !messages_.empty(); };
  if (!timeout) {
    cv_.wait(lock, ready);
    return true;
  }
  return cv_.wait_for(lock, *timeout, ready);
}

void MessageQueue::wake() {
  std::lock_guard lock(mutex_);
  ++wakeups_;
  cv_.notify_all();
}

WaitResult MessageQueue::waitEventOrMessage(Event& event,
                                            std::optional<std::chrono::milliseconds> timeout) {
  // The deadline is fixed once, so loops after early wake-ups do not extend the total wait; with
  // no timeout it is unused.
  auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                          : std::chrono::steady_clock::time_point::max();
  // Attached before the first check, so that a set() at any later point wakes this wait.
  event.attachWatcher(this);
  WaitResult result = WaitResult::kTimeout;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      seen = wakeups_;
    }
    // The event is checked without our lock held (see Event::set for the
    // lock order); a set() after this check bumps wakeups_ and ends the wait.
    if (event.tryWait()) {
      result = WaitResult::kEvent;
      break;
    }
    std::unique_lock lock(mutex_);
    if (!messages_.empty()) {
      result = WaitResult::kMessage;
      break;
    }
    // Ends on any post, any wake (such as a set() of the attached event) or a non-empty queue; the
    // loop then checks the event again.
    auto changed = [&] { return wakeups_ != seen || !messages_.empty(); };
    if (!timeout) {
      cv_.wait(lock, changed);
    } else if (!cv_.wait_until(lock, deadline, changed)) {
      lock.unlock();
      // A last look, so that a set() racing with the deadline is not lost.
      result = event.tryWait() ? WaitResult::kEvent : WaitResult::kTimeout;
      break;
    }
  }
  // Every break reaches this line, so the event never keeps a pointer to this queue after the
  // call.
  event.detachWatcher(this);
  return result;
}

}  // namespace repetora::platform
