/*
 * Tests the threading primitives: Event as an auto-reset signal that counts its sets,
 * MessageQueue's ordered messages and its combined wait on an event or a message, and Thread's
 * start, priority, join and quit handling. The cross-thread tests pair each signal with a reply
 * event that is waited on with a 10-second limit, so a lost wake-up fails the test instead of
 * hanging it.
 */
#include "platform/thread/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/thread/MessageQueue.h"
#include "platform/thread/Sleep.h"
#include "platform/thread/Thread.h"

using namespace repetora::platform;
using namespace std::chrono_literals;

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
  Event e;
  EXPECT_FALSE(e.tryWait());
  e.set();
  e.set();  // merges with the first
  EXPECT_TRUE(e.waitFor(0ms));
  EXPECT_FALSE(e.waitFor(0ms));
  // setCount counts set() calls, including the one that merged, so it is 2 although only one wait
  // passed.
  EXPECT_EQ(e.setCount(), 2u);
  e.set();
  // reset clears a pending signal before anyone has waited on it.
  e.reset();
  EXPECT_FALSE(e.tryWait());
  // true starts the event signalled, and the first tryWait consumes the signal.
  Event initially(true);
  EXPECT_TRUE(initially.tryWait());
  EXPECT_FALSE(initially.tryWait());
}

TEST(Event, WaitTimesOutWhenNotSet) {
  Event e;
  EXPECT_FALSE(e.waitFor(5ms));
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
  Event go, done;
  std::atomic<int> rounds{0};
  Thread t;
  t.start([&] {
    for (int i = 0; i < 200; ++i) {
      // go is auto-reset, and the main loop waits for done before setting it again, so each set
      // releases exactly one round.
      go.wait();
      rounds.fetch_add(1);
      done.set();
    }
  });
  for (int i = 0; i < 200; ++i) {
    go.set();
    ASSERT_TRUE(done.waitFor(10s));
  }
  t.join();
  EXPECT_EQ(rounds.load(), 200);
}

TEST(MessageQueue, TakesMessagesOneByOneInOrder) {
  MessageQueue q;
  ThreadMessage m;
  // On an empty queue, both peek and take return false.
  EXPECT_FALSE(q.peek(&m));
  EXPECT_FALSE(q.take(&m));
  q.post({kUserMessage, 1, 2});
  q.postQuit();
  EXPECT_EQ(q.size(), 2u);
  ASSERT_TRUE(q.peek(&m));
  EXPECT_EQ(m.code, kUserMessage);
  // peek leaves the message in the queue.
  EXPECT_EQ(q.size(), 2u);
  ASSERT_TRUE(q.take(&m));
  EXPECT_EQ(m.code, kUserMessage);
  EXPECT_EQ(m.wParam, 1);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(q.take(&m));
  EXPECT_EQ(m.code, kQuitMessage);
  EXPECT_TRUE(q.empty());
}

TEST(MessageQueue, WaitReportsWhichOneWoke) {
  MessageQueue q;
  Event e;
  EXPECT_EQ(q.waitEventOrMessage(e, 0ms), WaitResult::kTimeout);
  EXPECT_EQ(q.waitEventOrMessage(e, 5ms), WaitResult::kTimeout);

  e.set();
  EXPECT_EQ(q.waitEventOrMessage(e), WaitResult::kEvent);
  EXPECT_FALSE(e.tryWait()) << "the event is consumed by the wait";

  q.postQuit();
  EXPECT_EQ(q.waitEventOrMessage(e), WaitResult::kMessage);
  EXPECT_EQ(q.size(), 1u) << "the message stays queued for take()";

  // Both pending: the event first, then the message.
  e.set();
  EXPECT_EQ(q.waitEventOrMessage(e), WaitResult::kEvent);
  EXPECT_EQ(q.waitEventOrMessage(e), WaitResult::kMessage);
}

// The shape of a refill thread: handle events until a quit arrives. Events
// and the quit come from other threads; no wake-up may be lost.
TEST(MessageQueue, WaiterSeesEveryEventAndTheQuitFromOtherThreads) {
  Event e;
  Event handled;
  std::atomic<int> events{0};
  std::atomic<bool> sawQuit{false};
  Thread worker;
  worker.start(
      [&](MessageQueue& q) {
        for (;;) {
          WaitResult r = q.waitEventOrMessage(e, 10s);
          if (r == WaitResult::kEvent) {
            events.fetch_add(1);
            handled.set();
            continue;
          }
          // A 10-second timeout means a wake-up was lost. Returning leaves sawQuit false and the
          // count short, so the test fails instead of hanging.
          if (r == WaitResult::kTimeout) return;
          ThreadMessage m;
          bool quit = false;
          while (q.take(&m)) quit = quit || m.code == kQuitMessage;
          if (quit) {
            sawQuit.store(true);
            return;
          }
        }
      },
      ThreadPriority::kTimeCritical);
  for (int i = 0; i < 500; ++i) {
    if (i % 50 == 0) worker.post({kUserMessage, i, 0});
    e.set();
    // Waiting for handled before the next set keeps sets from merging in the auto-reset event, so
    // exactly 500 are counted.
    ASSERT_TRUE(handled.waitFor(10s)) << "round " << i;
  }
  worker.postQuit();
  worker.join();
  EXPECT_EQ(events.load(), 500);
  EXPECT_TRUE(sawQuit.load());
}

TEST(Thread, RunsAtAnyRequestedPriorityAndJoins) {
  for (ThreadPriority p : {ThreadPriority::kNormal, ThreadPriority::kAboveNormal,
                           ThreadPriority::kHighest, ThreadPriority::kTimeCritical}) {
    std::atomic<bool> ran{false};
    Thread t;
    EXPECT_FALSE(t.joinable());
    ASSERT_TRUE(t.start([&] { ran.store(true); }, p));
    // A second start on the same Thread returns false.
    EXPECT_FALSE(t.start([] {})) << "one body per thread";
    t.setPriority(ThreadPriority::kNormal);
    t.join();
    EXPECT_TRUE(ran.load());
    // After join, the Thread is no longer joinable.
    EXPECT_FALSE(t.joinable());
  }
}

TEST(Thread, DestructorJoinsAfterQuit) {
  std::atomic<bool> finished{false};
  {
    Thread t;
    // The body blocks in waitMessage until the quit posted below arrives.
    t.start([&](MessageQueue& q) {
      q.waitMessage();
      sleepMs(1);
      finished.store(true);
    });
    // There is no join here. Leaving the scope runs the destructor, which must wait for the body,
    // so finished is true afterwards.
    t.postQuit();
  }
  EXPECT_TRUE(finished.load());
}
