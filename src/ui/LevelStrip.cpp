/*
 * Paints one channel's level strip: a bevelled, tick-marked frame with a peak mark and a current
 * bar. Both are widths in pixels, measured from the anchored edge.
 */
#include "ui/LevelStrip.h"

#include <QPainter>
#include <algorithm>

namespace repetora::ui {

// Level 10000 on a width of 80 gives 40; negative levels give 0, and levels above 20000 give the
// full width.
int LevelBarWidth(int level, int width) {
  const long long bar = static_cast<long long>(level) * width / 20000;
  return static_cast<int>(std::clamp<long long>(bar, 0, width));
}

LevelStrip::LevelStrip(Anchor anchor, QWidget* parent) : QWidget(parent), anchor_(anchor) {
  // paintEvent fills the whole rect itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelStrip::setColors(QColor skin, QColor peakColor, QColor waveColor) {
  skin_ = skin;
  peakColor_ = peakColor;
  waveColor_ = waveColor;
  update();
}

void LevelStrip::showLevel(int level) {
  bar_ = LevelBarWidth(level, width());
  peak_ = static_cast<qint16>(std::max<int>(peak_, bar_));
  // repaint paints at once, where setColors and clear only queue an update.
  repaint();
}

void LevelStrip::clear() {
  bar_ = 0;
  peak_ = 0;
  update();
}

QRect LevelStrip::span(int extent) const {
  if (extent <= 0) return {};
  // Rows 3 to height - 5 are filled, clear of the bevel and tick ends. With width 80 and extent
  // 40, the right anchor covers x 40 to 79 and the left anchor x 0 to 39.
  const int top = 3, bottom = height() - 4;
  if (anchor_ == Anchor::kRight) return QRect(QPoint(width() - extent, top), QPoint(width() - 1, bottom - 1));
  return QRect(QPoint(0, top), QPoint(extent - 1, bottom - 1));
}

QRect LevelStrip::peakRect() const { return span(peak_); }
QRect LevelStrip::barRect() const { return span(bar_); }

void LevelStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, skin_);
  // Bevel: light top-left, dark bottom-right.
  p.setPen(skin_.lighter(170));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(skin_.darker(200));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(skin_.lighter(130));
  for (int x = 10; x < r.width(); x += 10) p.drawLine(x, 2, x, r.height() - 3);
  // The peak goes first so the bar, never longer than a peak it has raised, covers its inner part.
  if (peak_ > 0) p.fillRect(peakRect(), peakColor_);
  if (bar_ > 0) p.fillRect(barRect(), waveColor_);
}

}  // namespace repetora::ui
