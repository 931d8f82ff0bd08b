/*
 * Tests a mailbox that runs a handler only on the thread that built it, which these tests treat as
 * the window thread. Other threads call send() or call() and block until that thread serves them
 * through serveUntil(); on the window thread itself, send() runs the handler at once. close()
 * wakes blocked senders with false, and every later send fails. Nested serving from inside a
 * handler is allowed. dispatch() and serveUntil() handle nothing when called from another thread.
 */
#include "platform/WindowMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace repetora::platform {
namespace {

using namespace std::chrono_literals;

// On the window thread, send() runs the handler before it returns, so nothing is left queued.
TEST(WindowMailbox, OnTheWindowThreadSendIsHandledAtOnce) {
  std::vector<std::uint32_t> handled;
  WindowMailbox mailbox([&](std::uint32_t code, std::intptr_t) { handled.push_back(code); });
  EXPECT_TRUE(mailbox.send(12, 5));
  EXPECT_EQ(handled, std::vector<std::uint32_t>{12});
}

TEST(WindowMailbox, SenderWaitsUntilTheWindowThreadHandledIt) {
  std::atomic<int> handledOn{0};
  const auto windowThread = std::this_thread::get_id();
  WindowMailbox mailbox([&](std::uint32_t code, std::intptr_t value) {
    if (std::this_thread::get_id() == windowThread) handledOn.store(static_cast<int>(value));
  });
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_TRUE(mailbox.send(22, 7));
    returned.store(true);
  });
  // The sleep gives the worker time to enter send(). With no one serving, it must still be
  // blocked.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(returned.load());  // nobody served yet
  // Handles the queued message, then keeps serving until the worker's send() has returned.
  mailbox.serveUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_EQ(handledOn.load(), 7);
}

TEST(WindowMailbox, ClosingReleasesABlockedSenderAndLaterSendsFail) {
  int handled = 0;
  WindowMailbox mailbox([&](std::uint32_t, std::intptr_t) { ++handled; });
  std::atomic<int> result{-1};
  // The main thread does not serve during the sleep, so this send() stays blocked until close().
  std::thread worker([&] { result.store(mailbox.send(12, 0) ? 1 : 0); });
  std::this_thread::sleep_for(20ms);
  // The blocked sender wakes with false, and its message is dropped without running the handler.
  mailbox.close();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(handled, 0);
  std::thread late([&] { EXPECT_FALSE(mailbox.send(12, 0)); });
  late.join();
  EXPECT_FALSE(mailbox.send(12, 0));  // on the window thread too
}

TEST(WindowMailbox, ServingWhileWaitingForAWorkerThatSends) {
  // The window waits for a worker that itself waits in send(): serveUntil
  // keeps that from becoming a deadlock.
  int handled = 0;
  WindowMailbox mailbox([&](std::uint32_t, std::intptr_t) { ++handled; });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Each of the 50 sends blocks until it is handled. If serveUntil() did not handle messages
    // while it waits, this loop would never finish.
    for (int i = 0; i < 50; ++i) mailbox.send(12, i);
    done.store(true);
  });
  mailbox.serveUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(handled, 50);
}

TEST(WindowMailbox, HandlerMayServeAgainWhileHandling) {
  std::vector<std::intptr_t> order;
  std::atomic<bool> secondQueued{false};
  WindowMailbox* box = nullptr;
  WindowMailbox mailbox([&](std::uint32_t, std::intptr_t value) {
    order.push_back(value);
    // The nested serveUntil() handles value 2 while value 1 is still being handled. The order
    // stays 1, 2, and by the time it returns the outer predicate already holds.
    if (value == 1) box->serveUntil([&] { return secondQueued.load() && order.size() >= 2; });
  });
  box = &mailbox;
  std::thread first([&] { mailbox.send(1, 1); });
  std::thread second([&] {
    std::this_thread::sleep_for(20ms);
    secondQueued.store(true);
    mailbox.send(1, 2);
  });
  mailbox.serveUntil([&] { return order.size() >= 2; });
  first.join();
  second.join();
  EXPECT_EQ(order, (std::vector<std::intptr_t>{1, 2}));
}

TEST(WindowMailbox, CallRunsWorkOnTheWindowThread) {
  // A null handler is enough when only call() is used.
  WindowMailbox mailbox(nullptr);
  std::thread::id ranOn;
  std::thread worker([&] { EXPECT_TRUE(mailbox.call([&] { ranOn = std::this_thread::get_id(); })); });
  mailbox.serveUntil([&] { return ranOn != std::thread::id(); });
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(WindowMailbox, OtherThreadsNeverHandleMessages) {
  const auto windowThread = std::this_thread::get_id();
  std::atomic<bool> wrongThread{false};
  WindowMailbox mailbox([&](std::uint32_t, std::intptr_t) {
    if (std::this_thread::get_id() != windowThread) wrongThread.store(true);
  });
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    mailbox.send(12, 0);
    sent.store(true);
  });
  std::thread helper([&] {
    // On a thread other than the window thread, dispatch() handles nothing and returns 0. The
    // serveUntil() below returns at once and leaves the message for the window thread.
    EXPECT_EQ(mailbox.dispatch(), 0);
    mailbox.serveUntil([] { return true; });
  });
  helper.join();
  mailbox.serveUntil([&] { return sent.load(); });
  sender.join();
  EXPECT_FALSE(wrongThread.load());
}

}  // namespace
}  // namespace repetora::platform
