/*
 * Declares the in-memory platform::Dialog for tests: the overrides store state and log a line, and
 * the const readers let a test see what was last set. One mutex guards every map and the log,
 * getters included.
 */
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dialog.h"

namespace repetora::test {

// A window's controls in memory: remembers each control's state and logs
// every call ("enable 1003 0", "text 1044 0秒", ...). Safe from any thread.
class FakeDialog final : public platform::Dialog {
 public:
  void enable(int id, bool enabled) override;
  void setText(int id, std::string_view text) override;
  void repaint(int id) override;
  void setCheck(int id, bool checked) override;
  bool getCheck(int id) override;
  void setSliderRange(int id, int minimum, int maximum) override;
  void setSliderPosition(int id, int position) override;
  int getSliderPosition(int id) override;
  void setSliderSelection(int id, int first, int last) override;
  void setProgressRange(int id, int minimum, int maximum) override;
  void setProgress(int id, int position) override;
  void setComboSelection(int id, int index) override;
  int getComboSelection(int id) override;

  // -1 when never set.
  int enabled(int id) const;
  std::string text(int id) const;
  std::pair<int, int> sliderRange(int id) const;
  std::pair<int, int> sliderSelection(int id) const;
  // Reuses the locking getter; the const_cast only drops constness, since getSliderPosition
  // changes no state.
  int sliderPosition(int id) const { return const_cast<FakeDialog*>(this)->getSliderPosition(id); }
  int progress(int id) const;
  int repaints(int id) const;
  std::vector<std::string> calls() const;
  void clearCalls();

 private:
  void log(std::string line);
  // Static and lock-free: callers must already hold mutex_.
  static int find(const std::map<int, int>& map, int id, int missing);

  // Mutable so the const readers can lock it.
  mutable std::mutex mutex_;
  // Keyed by control id; a missing key means that call never happened for that control.
  std::map<int, int> enabled_, checks_, sliders_, progress_, combos_, repaints_;
  std::map<int, std::pair<int, int>> ranges_, selections_, progressRanges_;
  std::map<int, std::string> texts_;
  std::vector<std::string> calls_;
};

}  // namespace repetora::test
