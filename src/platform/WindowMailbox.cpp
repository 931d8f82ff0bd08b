/*
 * Lets worker threads hand work to the window thread and block until it has run. Each sender
 * queues a pointer to a Pending record on its own stack under mutex_, and dispatch() on the window
 * thread runs queued entries and marks them finished. queued_ wakes the window side and finished_
 * wakes senders. close() empties the queue and wakes both sides, so senders whose work was not yet
 * taken return false.
 */
#include "platform/WindowMailbox.h"

#include <utility>

namespace repetora::platform {
namespace {

// How often serveUntil() looks at its condition when nothing arrives.
constexpr std::chrono::milliseconds kServePoll{2};

}  // namespace

WindowMailbox::WindowMailbox(Handler handler)
    : handler_(std::move(handler)), windowThread_(std::this_thread::get_id()) {}

WindowMailbox::~WindowMailbox() { close(); }

void WindowMailbox::setWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

bool WindowMailbox::send(std::uint32_t code, std::intptr_t value) {
  const std::function<void()> work = [this, code, value] {
    if (handler_) handler_(code, value);
  };
  return call(work);
}

bool WindowMailbox::call(const std::function<void()>& work) {
  // On the window thread the work runs directly, because a queued entry would wait for a dispatch
  // that only this same thread could perform.
  if (onWindowThread()) {
    if (closed()) return false;
    work();
    return true;
  }
  return runOnWindowThread(work);
}

bool WindowMailbox::runOnWindowThread(const std::function<void()>& work) {
  // The record and the work live on this stack, so this function must not return while the window
  // thread may still use them.
  Pending pending{&work};
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(&pending);
    wakeup = wakeup_;
  }
  queued_.notify_all();
  // Called after mutex_ is released, so a wakeup that reaches back into the mailbox cannot
  // deadlock on that lock.
  if (wakeup) wakeup();
  std::unique_lock lock(mutex_);
  // Once the window thread has taken the message it finishes it, closed or
  // not: the work lives on this stack until then.
  finished_.wait(lock, [&] { return pending.finished || (closed_ && !pending.running); });
  return pending.finished;
}

int WindowMailbox::dispatch() {
  int handled = 0;
  if (!onWindowThread()) return 0;
  for (;;) {
    Pending* next = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return handled;
      next = queue_.front();
      queue_.pop_front();
      // running is set under the lock, so close() cannot release this sender once its work is
      // taken. The work then runs without the lock, so other threads can keep queuing meanwhile.
      next->running = true;
    }
    (*next->work)();
    {
      std::lock_guard lock(mutex_);
      next->finished = true;
    }
    finished_.notify_all();
    ++handled;
  }
}

int WindowMailbox::dispatchFor(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    // The lock is dropped before dispatch(), which takes it again for each message.
    queued_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
  }
  return dispatch();
}

void WindowMailbox::serveUntil(const std::function<bool()>& done) {
  // Only the window thread may handle messages; anyone else just waits.
  const bool serve = onWindowThread();
  for (;;) {
    if (serve) dispatch();
    if (done()) return;
    std::unique_lock lock(mutex_);
    // Waits at most kServePoll, so done() is checked again even when nothing arrives; on any other
    // thread the loop only polls done().
    queued_.wait_for(lock, kServePoll, [this] { return !queue_.empty(); });
  }
}

void WindowMailbox::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  finished_.notify_all();
  queued_.notify_all();
}

bool WindowMailbox::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace repetora::platform
