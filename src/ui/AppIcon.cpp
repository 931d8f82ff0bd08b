/*
 * Draws the program icon at 16, 32 and 48 pixels into one QIcon. Each size gets a dark rounded
 * square with a yellow note, whose shapes are laid out on a 16-unit grid scaled to the pixmap.
 */
#include "ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace repetora::ui {

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(8, 56, 56));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    // A note: head and stem.
    p.setBrush(QColor(255, 220, 0));
    // Grid unit: at 48 pixels s is 3, so the note head spans x 9 to 24 and y 27 to 39.
    const double s = size / 16.0;
    p.drawEllipse(QRectF(3 * s, 9 * s, 5 * s, 4 * s));
    p.drawRect(QRectF(7 * s, 3 * s, 1.3 * s, 8 * s));
    p.drawRect(QRectF(7 * s, 3 * s, 5 * s, 1.5 * s));
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace repetora::ui
