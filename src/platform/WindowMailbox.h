#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/MainSink.h"

namespace repetora::platform {

// A MainSink for a window thread that runs its own event loop: senders on
// other threads queue their message and wait; the window thread handles the
// queue in dispatch(). The thread that constructs the mailbox is the window
// thread.
//
// The same queue also carries call(): any work that must run on the window
// thread while the caller waits (a message box asked for by a worker), so
// that serveUntil() serves it too.
class WindowMailbox final : public MainSink {
 public:
  using Handler = std::function<void(std::uint32_t code, std::intptr_t value)>;

  explicit WindowMailbox(Handler handler);
  // Closes: no sender stays blocked.
  ~WindowMailbox() override;
  WindowMailbox(const WindowMailbox&) = delete;
  WindowMailbox& operator=(const WindowMailbox&) = delete;

  // Called on the sending thread after a message was queued, so that the
  // window's event loop calls dispatch() soon (e.g. a queued call into the
  // GUI thread). Set it before any worker may send.
  void setWakeup(std::function<void()> wakeup);

  bool send(std::uint32_t code, std::intptr_t value) override;
  void serveUntil(const std::function<bool()>& done) override;

  // Runs work on the window thread and waits for it, like send(). False
  // (work not run) when the mailbox is closed.
  bool call(const std::function<void()>& work);

  // Window thread: handles every queued message, oldest first, including
  // those queued while handling. Returns how many were handled (0 on any
  // other thread, which handles nothing).
  int dispatch();
  // Window thread: waits up to `timeout` for a message, then dispatches.
  int dispatchFor(std::chrono::milliseconds timeout);

  // Any thread: releases every waiting sender; later sends return false.
  void close();
  bool closed() const;
  bool onWindowThread() const { return std::this_thread::get_id() == windowThread_; }

 private:
  struct Pending {
    const std::function<void()>* work;
    bool running = false;   // taken by the window thread
    bool finished = false;  // handled
  };

  bool runOnWindowThread(const std::function<void()>& work);

  Handler handler_;
  const std::thread::id windowThread_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;    // window side: something arrived
  std::condition_variable finished_;  // sender side: its message is done
  std::deque<Pending*> queue_;
  bool closed_ = false;
  std::function<void()> wakeup_;
};

}  // namespace repetora::platform
