#pragma once
#include <QColor>
#include <QWidget>

namespace repetora::ui {

// The bar of one channel: trunc(level * width / 20000) clamped to 0..width;
// the peak mark only grows.
int LevelBarWidth(int level, int width);

// One half of the centre-out stereo level meter. The left channel grows
// leftwards from the right edge, the right channel rightwards from the left.
class LevelStrip : public QWidget {
  Q_OBJECT
 public:
  enum class Anchor { kRight, kLeft };
  LevelStrip(Anchor anchor, QWidget* parent = nullptr);

  // Colours: frame shades come from skin, the peak fill is peakColor, the
  // bar waveColor.
  void setColors(QColor skin, QColor peakColor, QColor waveColor);
  void showLevel(int level);
  // Empty strip, peak mark back to 0.
  void clear();

  int bar() const { return bar_; }
  int peak() const { return peak_; }
  // The rectangles drawn for the peak mark and the bar (empty when none).
  QRect peakRect() const;
  QRect barRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect span(int extent) const;

  Anchor anchor_;
  QColor skin_, peakColor_, waveColor_;
  int bar_ = 0;
  qint16 peak_ = 0;
};

}  // namespace repetora::ui
