/*
 * A slider that paints its selected band beneath the normal slider drawing. The band's ends are
 * mapped to pixels the same way the style places the handle.
 */
#include "ui/SelectionSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace repetora::ui {

SelectionSlider::SelectionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void SelectionSlider::setSelection(int first, int last) {
  first_ = first;
  last_ = last;
  update();
}

void SelectionSlider::paintEvent(QPaintEvent* event) {
  if (hasSelection() && maximum() > minimum()) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    // Maps a value to the handle's centre: the handle travels over the groove minus one handle
    // width, offset by half a handle.
    auto x = [&](int value) {
      return groove.x() + handle.width() / 2 +
             QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
    };
    QPainter p(this);
    const int a = x(std::clamp(first_, minimum(), maximum()));
    const int b = x(std::clamp(last_, minimum(), maximum()));
    // A 7-pixel strip centred on the groove and at least 1 pixel wide, drawn before
    // QSlider::paintEvent so the handle sits on top.
    p.fillRect(QRect(a, groove.center().y() - 3, std::max(1, b - a), 7), QColor(0, 120, 215));
  }
  QSlider::paintEvent(event);
}

}  // namespace repetora::ui
