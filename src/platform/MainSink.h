#pragma once
#include <cstdint>
#include <functional>

namespace repetora::platform {

// Notifications that worker threads send to the main window: a code and a
// value, handled on the window thread while the sender waits.
//
// The contract every implementation keeps:
// - send() returns only after the window thread has handled the message, or
//   once the sink is closed. Called on the window thread itself, the message
//   is handled at once.
// - When the window goes away it closes its sink first: every sender still
//   waiting is released (send() returns false) and later sends return false
//   at once. A worker blocked in send() therefore never outlives the window,
//   and never holds up the window's shutdown.
// - serveUntil() lets the window thread wait for a worker without the risk
//   that the worker is itself waiting in send() for the window.
class MainSink {
 public:
  virtual ~MainSink() = default;

  // True when the window handled the message; false when the sink was
  // closed before it could.
  virtual bool send(std::uint32_t code, std::intptr_t value) = 0;

  // Window thread only: returns once done() is true, handling meanwhile
  // whatever other threads send. done() is looked at after every message
  // and every few milliseconds. Returns at once when the sink is closed and
  // done() is true; a closed sink handles nothing but still waits for done().
  virtual void serveUntil(const std::function<bool()>& done) = 0;
};

}  // namespace repetora::platform
