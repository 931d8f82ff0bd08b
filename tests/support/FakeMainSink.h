#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/WindowMailbox.h"

namespace repetora::test {

// A main window's notification sink for tests. The thread that creates it
// is the window thread: it must serve (serveUntil, dispatch) for senders on
// other threads to get through. Records every message as it is handled and
// then runs the test's handler.
class FakeMainSink final : public platform::MainSink {
 public:
  using Handler = std::function<void(std::uint32_t code, std::intptr_t value)>;

  FakeMainSink() : mailbox_([this](std::uint32_t code, std::intptr_t value) { handle(code, value); }) {}

  // Window thread, before any worker may send.
  void setHandler(Handler handler) { handler_ = std::move(handler); }

  bool send(std::uint32_t code, std::intptr_t value) override { return mailbox_.send(code, value); }
  void serveUntil(const std::function<bool()>& done) override { mailbox_.serveUntil(done); }

  platform::WindowMailbox& mailbox() { return mailbox_; }
  void close() { mailbox_.close(); }

  std::vector<std::pair<std::uint32_t, std::intptr_t>> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int count(std::uint32_t code) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& m : received_) n += m.first == code ? 1 : 0;
    return n;
  }
  std::vector<std::intptr_t> values(std::uint32_t code) const {
    std::lock_guard lock(mutex_);
    std::vector<std::intptr_t> out;
    for (const auto& m : received_) {
      if (m.first == code) out.push_back(m.second);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    received_.clear();
  }

 private:
  void handle(std::uint32_t code, std::intptr_t value) {
    {
      std::lock_guard lock(mutex_);
      received_.emplace_back(code, value);
    }
    if (handler_) handler_(code, value);
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, std::intptr_t>> received_;
  Handler handler_;
  platform::WindowMailbox mailbox_;
};

}  // namespace repetora::test
