/*
 * Converts rectangles given in dialog units into pixels for a dialog font. It measures the font's
 * Latin letter widths and line height, then scales each coordinate with rounding.
 */
#include "ui/DialogUnits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace repetora::ui {
namespace {

// Computes value times base over divisor, rounded half away from zero: 10 x 7 / 4 = 17.5 gives 18,
// and -10 gives -18.
int scaled(int value, int base, int divisor) {
  // Rounded like the classic MulDiv.
  const long long n = static_cast<long long>(value) * base;
  return static_cast<int>(n >= 0 ? (n + divisor / 2) / divisor : -((-n + divisor / 2) / divisor));
}

}  // namespace

QFont DialogFont() {
  const QStringList families = QFontDatabase::families();
  QString face = QStringLiteral("WenQuanYi Micro Hei");
  // The first of these Song faces found installed wins; with none, the sans face set above stays.
  for (const char* song : {"AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC"}) {
    if (families.contains(QString::fromUtf8(song))) {
      face = QString::fromUtf8(song);
      break;
    }
  }
  QFont font(face);
  font.setPointSize(9);
  return font;
}

QSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Width is half the truncated average letter width, rounded half up: 364 pixels of letters
  // average 14, giving 7.
  return QSize((letters / 26 + 1) / 2, metrics.height());
}

QRect DialogUnitsToPixels(const QFont& font, const QRect& units) {
  const QSize base = DialogBaseUnits(font);
  return QRect(scaled(units.x(), base.width(), 4), scaled(units.y(), base.height(), 8),
               scaled(units.width(), base.width(), 4), scaled(units.height(), base.height(), 8));
}

}  // namespace repetora::ui
