/*
 * Each setter locks mutex_, stores the value in that control's map, then appends a text line to
 * calls_ while still holding the lock, so the log order matches the order of the stores. Getters
 * and the const readers look up the same maps under the same lock and return a fallback for ids
 * never set. The log lines are the text the rest of the test code sees through calls().
 */
#include "FakeDialog.h"

namespace repetora::test {

// Takes no lock of its own: every caller already holds mutex_, and calling it without that lock
// would race on calls_.
void FakeDialog::log(std::string line) { calls_.push_back(std::move(line)); }

// Shared lookup that returns missing for an id never stored; each caller picks its fallback: 0 for
// checks, sliders and repaints, -1 for enabled, progress and combo.
int FakeDialog::find(const std::map<int, int>& map, int id, int missing) {
  auto it = map.find(id);
  return it == map.end() ? missing : it->second;
}

void FakeDialog::enable(int id, bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_[id] = enabled ? 1 : 0;
  log("enable " + std::to_string(id) + " " + (enabled ? "1" : "0"));
}

void FakeDialog::setText(int id, std::string_view text) {
  std::lock_guard lock(mutex_);
  texts_[id] = std::string(text);
  log("text " + std::to_string(id) + " " + std::string(text));
}

void FakeDialog::repaint(int id) {
  std::lock_guard lock(mutex_);
  // operator[] creates a zero entry on first use, so the first repaint of an id counts 1.
  ++repaints_[id];
  log("repaint " + std::to_string(id));
}

void FakeDialog::setCheck(int id, bool checked) {
  std::lock_guard lock(mutex_);
  checks_[id] = checked ? 1 : 0;
  log("check " + std::to_string(id) + " " + (checked ? "1" : "0"));
}

bool FakeDialog::getCheck(int id) {
  std::lock_guard lock(mutex_);
  // A check never set reads as unchecked.
  return find(checks_, id, 0) != 0;
}

void FakeDialog::setSliderRange(int id, int minimum, int maximum) {
  std::lock_guard lock(mutex_);
  ranges_[id] = {minimum, maximum};
  log("range " + std::to_string(id) + " " + std::to_string(minimum) + " " + std::to_string(maximum));
}

void FakeDialog::setSliderPosition(int id, int position) {
  std::lock_guard lock(mutex_);
  sliders_[id] = position;
  log("position " + std::to_string(id) + " " + std::to_string(position));
}

int FakeDialog::getSliderPosition(int id) {
  std::lock_guard lock(mutex_);
  return find(sliders_, id, 0);
}

void FakeDialog::setSliderSelection(int id, int first, int last) {
  std::lock_guard lock(mutex_);
  selections_[id] = {first, last};
  log("selection " + std::to_string(id) + " " + std::to_string(first) + " " + std::to_string(last));
}

void FakeDialog::setProgressRange(int id, int minimum, int maximum) {
  std::lock_guard lock(mutex_);
  progressRanges_[id] = {minimum, maximum};
  // Logs only the id, for example "progress-range 7", not the bounds.
  log("progress-range " + std::to_string(id));
}

void FakeDialog::setProgress(int id, int position) {
  std::lock_guard lock(mutex_);
  progress_[id] = position;
  log("progress " + std::to_string(id) + " " + std::to_string(position));
}

void FakeDialog::setComboSelection(int id, int index) {
  std::lock_guard lock(mutex_);
  combos_[id] = index;
  log("combo " + std::to_string(id) + " " + std::to_string(index));
}

int FakeDialog::getComboSelection(int id) {
  std::lock_guard lock(mutex_);
  // -1 keeps "never selected" apart from a real selection of index 0.
  return find(combos_, id, -1);
}

int FakeDialog::enabled(int id) const {
  std::lock_guard lock(mutex_);
  return find(enabled_, id, -1);
}

std::string FakeDialog::text(int id) const {
  std::lock_guard lock(mutex_);
  auto it = texts_.find(id);
  // An unset text and a text set to "" both come back empty.
  return it == texts_.end() ? std::string() : it->second;
}

std::pair<int, int> FakeDialog::sliderRange(int id) const {
  std::lock_guard lock(mutex_);
  auto it = ranges_.find(id);
  // {-1, -1} when the range was never set.
  return it == ranges_.end() ? std::pair{-1, -1} : it->second;
}

std::pair<int, int> FakeDialog::sliderSelection(int id) const {
  std::lock_guard lock(mutex_);
  auto it = selections_.find(id);
  return it == selections_.end() ? std::pair{-1, -1} : it->second;
}

int FakeDialog::progress(int id) const {
  std::lock_guard lock(mutex_);
  return find(progress_, id, -1);
}

int FakeDialog::repaints(int id) const {
  std::lock_guard lock(mutex_);
  return find(repaints_, id, 0);
}

std::vector<std::string> FakeDialog::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can walk it while other threads keep logging.
  return calls_;
}

void FakeDialog::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace repetora::test
