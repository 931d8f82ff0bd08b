#pragma once
#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/thread/MessageQueue.h"

namespace repetora::platform {

enum class ThreadPriority { kNormal, kAboveNormal, kHighest, kTimeCritical };

// Raises (or lowers) the calling thread's scheduling priority as far as the
// system permits: time-critical tries a real-time policy first, the others a
// nice value. Returns the priority actually in force; when nothing is
// permitted the thread silently stays at normal.
ThreadPriority applyCurrentThreadPriority(ThreadPriority wanted);

// A joinable thread with a message queue and a best-effort priority. The
// destructor joins, so a thread never outlives its owner.
class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  // Starts the body on a new thread. The body may take the thread's
  // MessageQueue& or nothing. Returns false if a thread is already running.
  template <class Body>
  bool start(Body&& body, ThreadPriority priority = ThreadPriority::kNormal) {
    if (thread_.joinable()) return false;
    std::function<void()> run;
    if constexpr (std::is_invocable_v<Body&, MessageQueue&>) {
      run = [this, b = std::forward<Body>(body)]() mutable { b(queue_); };
    } else {
      run = std::forward<Body>(body);
    }
    launch(std::move(run), priority);
    return true;
  }

  void join();
  bool joinable() const { return thread_.joinable(); }
  std::thread::id id() const { return thread_.get_id(); }

  MessageQueue& messages() { return queue_; }
  void post(const ThreadMessage& message) { queue_.post(message); }
  void postQuit() { queue_.postQuit(); }

  // Changes the priority of the running thread; returns what was granted.
  ThreadPriority setPriority(ThreadPriority priority);
  ThreadPriority priority() const { return granted_.load(std::memory_order_relaxed); }

 private:
  void launch(std::function<void()> run, ThreadPriority priority);

  std::thread thread_;
  MessageQueue queue_;
  std::atomic<int> tid_{0};
  std::atomic<ThreadPriority> granted_{ThreadPriority::kNormal};
};

}  // namespace repetora::platform
