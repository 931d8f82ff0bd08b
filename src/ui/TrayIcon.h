#pragma once
#include <QObject>
#include <QIcon>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace repetora::ui {

// The notification-area icon of the main window. Hiding to the tray removes
// any earlier icon and adds a fresh one, so there is only ever one. When the
// tray host restarts, Qt sees the tray manager selection come back and docks
// the icon again by itself (scripts/tray-check.sh shows it with trayer).
class TrayIcon : public QObject {
  Q_OBJECT
 public:
  TrayIcon(QIcon icon, QString tip, QMenu* menu, QObject* parent = nullptr);
  ~TrayIcon() override;

  // False when no tray host is there to take the icon.
  bool add();
  void remove();
  bool added() const { return icon_ != nullptr; }

  // Left double-click on the icon.
  std::function<void()> onDoubleClick;
  // Tells whether a tray is available; tests replace it.
  std::function<bool()> trayAvailable;

 private:
  QIcon image_;
  QString tip_;
  QMenu* menu_;
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace repetora::ui
