/*
 * Guards the text and its changed mark with one mutex, so a set and a take never interleave.
 */
#include "playback/StatusText.h"

namespace repetora::playback {

void StatusText::set(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.assign(text);
  changed_ = true;
}

bool StatusText::take(std::string* text) {
  std::lock_guard lock(mutex_);
  if (!changed_) return false;
  // A null pointer still clears the mark; the text is simply not copied.
  if (text) *text = text_;
  changed_ = false;
  return true;
}

bool StatusText::changed() const {
  std::lock_guard lock(mutex_);
  return changed_;
}

std::string StatusText::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

}  // namespace repetora::playback
