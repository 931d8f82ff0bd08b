#pragma once
#include <QSlider>

namespace repetora::ui {

// A horizontal trackbar that can highlight a band of its range (the span
// of a captured unit on the position slider).
class SelectionSlider : public QSlider {
  Q_OBJECT
 public:
  explicit SelectionSlider(QWidget* parent = nullptr);

  // first > last clears the band.
  void setSelection(int first, int last);
  int selectionStart() const { return first_; }
  int selectionEnd() const { return last_; }
  bool hasSelection() const { return first_ <= last_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int first_ = 0;
  int last_ = -1;
};

}  // namespace repetora::ui
