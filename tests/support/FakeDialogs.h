/*
 * Declares a platform::Dialogs for tests that appends each message box to a list and makes
 * askYesNo return the preset answer.
 */
#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dialogs.h"

namespace repetora::test {

// Message boxes that only record text and caption; Yes/No questions get a
// fixed answer. Safe from any thread.
class FakeDialogs final : public platform::Dialogs {
 public:
  struct Message {
    std::string text;
    std::string caption;
  };

  void message(std::string_view text, std::string_view caption) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({std::string(text), std::string(caption)});
  }
  bool askYesNo(std::string_view text, std::string_view caption) override {
    // message takes and releases the lock first; std::mutex is not recursive, so locking before
    // this call would deadlock.
    message(text, caption);
    std::lock_guard lock(mutex_);
    return answer_;
  }

  void setAnswer(bool yes) {
    std::lock_guard lock(mutex_);
    answer_ = yes;
  }
  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  bool saw(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Message& m : messages_) {
      // Exact match on the text; the caption is ignored.
      if (m.text == text) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  // No until setAnswer is called.
  bool answer_ = false;
};

}  // namespace repetora::test
