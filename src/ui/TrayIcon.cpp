/*
 * Wraps a QSystemTrayIcon that is created by add and deleted by remove or the destructor. Of the
 * icon's activations, only double-clicks are forwarded, to onDoubleClick.
 */
#include "ui/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace repetora::ui {

TrayIcon::TrayIcon(QIcon icon, QString tip, QMenu* menu, QObject* parent)
    : QObject(parent), image_(std::move(icon)), tip_(tip.left(127)), menu_(menu) {
  trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

TrayIcon::~TrayIcon() { remove(); }

bool TrayIcon::add() {
  // Any earlier icon goes first, so repeated add calls leave at most one.
  remove();
  // With trayAvailable empty, add fails as if no tray host were there.
  if (!trayAvailable || !trayAvailable()) return false;
  icon_ = new QSystemTrayIcon(image_, this);
  icon_->setToolTip(tip_);
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::DoubleClick && onDoubleClick) onDoubleClick();
  });
  icon_->show();
  return true;
}

void TrayIcon::remove() {
  if (!icon_) return;
  icon_->hide();
  delete icon_;
  icon_ = nullptr;
}

}  // namespace repetora::ui
