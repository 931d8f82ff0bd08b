#pragma once
#include <QFont>
#include <QRect>
#include <QSize>

namespace repetora::ui {

// The dialogs' font: a Song-style CJK face at 9 points where installed,
// else the CJK sans face.
QFont DialogFont();

// Dialog base units of a font: the average width of the Latin letters
// (rounded) and the line height, in pixels.
QSize DialogBaseUnits(const QFont& font);

// A rectangle in dialog units (x and width in quarters of the base width,
// y and height in eighths of the base height) in pixels.
QRect DialogUnitsToPixels(const QFont& font, const QRect& units);

}  // namespace repetora::ui
