/*
 * Runs Linux threads with best-effort priorities. launch() starts the body on a std::thread, which
 * records its kernel thread id and applies the requested priority before signalling the launcher;
 * tid_ and granted_ are therefore set by the time start() returns. apply() tries the wanted level,
 * falls back to SCHED_OTHER at nice 0 and returns what is in force. Setting the environment
 * variable to "normal" forces normal priority for every thread.
 */
#include "platform/thread/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>

namespace repetora::platform {
namespace {

// The kernel thread id is needed because, on Linux, setpriority with PRIO_PROCESS and a thread id
// changes the nice value of that single thread.
int currentTid() { return static_cast<int>(syscall(SYS_gettid)); }

// REPETORA_THREAD_PRIORITY=normal keeps every thread at normal priority, for
// machines where a real-time thread is unwelcome.
bool prioritiesDisabled() {
  const char* v = std::getenv("REPETORA_THREAD_PRIORITY");
  return v && std::strcmp(v, "normal") == 0;
}

bool setNice(int tid, int nice) { return setpriority(PRIO_PROCESS, tid, nice) == 0; }

bool setPolicy(pthread_t handle, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(handle, policy, &param) == 0;
}

ThreadPriority apply(pthread_t handle, int tid, ThreadPriority wanted) {
  if (prioritiesDisabled()) wanted = ThreadPriority::kNormal;
  switch (wanted) {
    case ThreadPriority::kTimeCritical: {
      // A modest real-time priority: above every normal thread, below the
      // kernel's own real-time work.
      int lo = sched_get_priority_min(SCHED_FIFO);
      // With Linux's SCHED_FIFO minimum of 1 this asks for priority 10.
      if (setPolicy(handle, SCHED_FIFO, lo + 9)) return wanted;
      // If the real-time policy is refused, a nice value of -15 is still reported as
      // time-critical.
      if (setNice(tid, -15)) return wanted;
      break;
    }
    case ThreadPriority::kHighest:
      // Drops any real-time policy left from an earlier call before setting the nice value.
      setPolicy(handle, SCHED_OTHER, 0);
      if (setNice(tid, -10)) return wanted;
      break;
    case ThreadPriority::kAboveNormal:
      setPolicy(handle, SCHED_OTHER, 0);
      if (setNice(tid, -5)) return wanted;
      break;
    case ThreadPriority::kNormal:
      break;
  }
  // Reached for normal and for every failure; policy and nice are both reset, so lowering from a
  // higher level also works.
  setPolicy(handle, SCHED_OTHER, 0);
  setNice(tid, 0);
  return ThreadPriority::kNormal;
}

}  // namespace

ThreadPriority applyCurrentThreadPriority(ThreadPriority wanted) {
  return apply(pthread_self(), currentTid(), wanted);
}

void Thread::launch(std::function<void()> run, ThreadPriority priority) {
  std::promise<void> started;
  auto startedFuture = started.get_future();
  thread_ = std::thread([this, run = std::move(run), priority, started = std::move(started)]() mutable {
    tid_.store(currentTid(), std::memory_order_relaxed);
    granted_.store(apply(pthread_self(), tid_.load(std::memory_order_relaxed), priority),
                   std::memory_order_relaxed);
    // Signalled before run(), so launch does not wait for the body itself.
    started.set_value();
    run();
  });
  // Waiting here makes setPriority() right after start() reach the thread.
  startedFuture.wait();
}

void Thread::join() {
  // A thread joining itself would make std::thread::join throw, so that case is skipped.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

ThreadPriority Thread::setPriority(ThreadPriority priority) {
  // A thread that was never started reports normal and nothing is changed.
  if (!thread_.joinable()) return ThreadPriority::kNormal;
  ThreadPriority got = apply(thread_.native_handle(), tid_.load(std::memory_order_relaxed), priority);
  granted_.store(got, std::memory_order_relaxed);
  return got;
}

}  // namespace repetora::platform
