/*
 * Auto-reset event built on a mutex and a condition variable. An optional message-queue watcher is
 * also woken by set(), which lets MessageQueue::waitEventOrMessage wait on both at once.
 */
#include "platform/thread/Event.h"

#include <cassert>

#include "platform/thread/MessageQueue.h"

namespace repetora::platform {

// Any watching queue must detach before the event is destroyed.
Event::~Event() { assert(watcher_ == nullptr); }

void Event::set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  setCount_.fetch_add(1, std::memory_order_relaxed);
  // One waiter suffices, since each wait consumes the signal and a second waiter could not pass
  // anyway.
  cv_.notify_one();
  // Lock order is always event then queue; the waiting queue never holds its
  // own lock while it takes ours.
  if (watcher_) watcher_->wake();
}

void Event::reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

void Event::wait() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return set_; });
  set_ = false;
}

bool Event::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [this] { return set_; })) return false;
  set_ = false;
  return true;
}

bool Event::tryWait() {
  std::lock_guard lock(mutex_);
  bool was = set_;
  set_ = false;
  return was;
}

void Event::attachWatcher(MessageQueue* queue) {
  std::lock_guard lock(mutex_);
  // Reattaching the same queue is allowed; a different queue while one is attached is not.
  assert(watcher_ == nullptr || watcher_ == queue);
  watcher_ = queue;
}

void Event::detachWatcher(MessageQueue* queue) {
  std::lock_guard lock(mutex_);
  // A queue that is not the current watcher leaves the watcher untouched.
  if (watcher_ == queue) watcher_ = nullptr;
}

}  // namespace repetora::platform
