#pragma once
#include <QIcon>

namespace repetora::ui {

// The program's icon (window, tray), drawn rather than loaded.
QIcon AppIcon();

}  // namespace repetora::ui
