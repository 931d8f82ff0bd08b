#pragma once
#include <mutex>
#include <string>
#include <string_view>

namespace repetora::playback {

// The text any thread hands to the status line; the window timer shows it at
// its next tick. Several threads may write while the timer reads, hence the
// lock.
class StatusText {
 public:
  // Replaces the text and marks it changed.
  void set(std::string_view text);
  // The text, if it changed since the last take; clears the mark.
  bool take(std::string* text);
  bool changed() const;
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  bool changed_ = false;
};

}  // namespace repetora::playback
