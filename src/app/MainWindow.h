#pragma once
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "platform/Dialog.h"
#include "platform/Dialogs.h"
#include "platform/MainSink.h"
#include "platform/WindowMailbox.h"
#include "playback/SessionHost.h"
#include "ui/Mp3ListPanel.h"

class QLabel;
class QMenu;
class QTimer;

namespace repetora::library {
class Mp3FileTable;
}
namespace repetora::modules {
class CompanionModules;
}
namespace repetora::playback {
struct PlayerContext;
class PlaySession;
class UnitBuffers;
}  // namespace repetora::playback
namespace repetora::ui {
class LevelStrip;
class TrayIcon;
}  // namespace repetora::ui

namespace repetora::app {

// The program's one window: every control of the main dialog at its place,
// the command table, the notifications of the worker threads, the status
// timer and the level strips. It is the engine's view of the window
// (platform::Dialog, Dialogs, MainSink, playback::SessionHost) and owns the
// player state, the file table, the unit buffers and the companion modules.
class MainWindow : public QDialog,
                   public platform::Dialog,
                   public platform::Dialogs,
                   public platform::MainSink,
                   public playback::SessionHost {
  Q_OBJECT
 public:
  // Window modes of the layout menu.
  enum Mode { kAllWindows = 0, kPlayAndReplay = 1, kPlayControl = 2 };

  struct Options {
    // Where the companion modules are (the program folder when empty).
    std::string moduleFolder;
    // The desktop entries written at every start.
    bool writeDesktopEntries = true;
  };

  explicit MainWindow(Options options, QWidget* parent = nullptr);
  MainWindow() : MainWindow(Options{}) {}
  ~MainWindow() override;

  // Runs the start-up steps in order. False when a step closed the window.
  bool initialise();

  // Every command of the window: buttons, menu items, tray menu.
  void command(int id);
  // MainNotifyMessage: code and value.
  void notify(std::uint32_t code, std::intptr_t value);
  // One tick of the 250 ms status timer.
  void timerTick();
  // The exit command: stops and joins every thread, frees the buffers,
  // closes the list and the modules, ends the window.
  void exitSequence();
  void hideToTray();
  void showFromTray();

  // --- for the program's tests and tools ---
  QWidget* control(int id) const;
  int windowMode() const { return windowMode_; }
  int currentFile() const { return currentFile_; }
  QString statusLine() const;
  QString controlText(int id) const;
  ui::Mp3ListPanel* listPanel() const { return listPanel_; }
  ui::LevelStrip* levelStrip(int id) const;
  playback::PlayerContext& context() { return *context_; }
  library::Mp3FileTable& table() { return *table_; }
  playback::PlaySession* session() { return session_.get(); }
  ui::TrayIcon* tray() const { return tray_; }
  const QFont& panelFont() const { return panelFont_; }
  const Settings& settings() const { return settings_; }
  int tickCounter() const { return tickCounter_; }
  int displayMode() const { return displayMode_.load(); }
  int saveUnit() const { return saveUnit_; }
  QMenu* menu(int buttonId) const;
  QMenu* trayMenu() const { return trayMenu_; }

  // Observers and stand-ins. commandReached is told which action a command
  // or notification reached; the others replace what would block or leave
  // the program (message boxes, modal dialogs, opening links).
  std::function<void(int id, const char* action)> commandReached;
  std::function<bool(std::string_view text, std::string_view caption, bool question)> messageBox;
  std::function<void(QDialog& dialog)> runModal;
  std::function<void(const QString& url)> openUrl;

  // platform::Dialog
  void enable(int id, bool enabled) override;
  void setText(int id, std::string_view text) override;
  void repaint(int id) override;
  void setCheck(int id, bool checked) override;
  bool getCheck(int id) override;
  void setSliderRange(int id, int minimum, int maximum) override;
  void setSliderPosition(int id, int position) override;
  int getSliderPosition(int id) override;
  void setSliderSelection(int id, int first, int last) override;
  void setProgressRange(int id, int minimum, int maximum) override;
  void setProgress(int id, int position) override;
  void setComboSelection(int id, int index) override;
  int getComboSelection(int id) override;

  // platform::Dialogs
  void message(std::string_view text, std::string_view caption) override;
  bool askYesNo(std::string_view text, std::string_view caption) override;

  // platform::MainSink
  bool send(std::uint32_t code, std::intptr_t value) override;
  void serveUntil(const std::function<bool()>& done) override;

  // playback::SessionHost
  platform::Dialog& dialog() override { return *this; }
  platform::MainSink& mainSink() override { return *this; }
  platform::Dialogs& dialogs() override { return *this; }
  int findCheckedEntry() override;
  void closeMainWindow() override;
  void sessionStarted(int currentFile) override;
  std::int32_t balance() override { return balance_; }
  std::int32_t volume() override { return volume_; }
  bool windowShown() override { return windowShown_.load(std::memory_order_relaxed); }
  void effectsWindowClosed() override { effectsShown_.store(0, std::memory_order_relaxed); }
  void lyricDisplayEnded() override { lyricsShown_.store(false, std::memory_order_relaxed); }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void createMenus();
  void applySkin();
  void setStatus(const QString& text);
  void reached(int id, const char* action);
  void runOnWindowThread(std::function<void()> work);
  void closeDuringStart();
  void chooseFile(int entry);
  void changeLayout(int id);
  void showHelp();
  void showAbout();
  void showSystemAbout();
  void openLink(const QString& url);
  void sliderTracked(int id, int value);
  void sliderReleased(int id);
  void showLevels(std::intptr_t value);
  void animateBanner();
  void shutdownEngine();

  Options options_;
  Settings settings_;
  SkinColors skin_;

  std::unique_ptr<playback::PlayerContext> context_;
  std::unique_ptr<library::Mp3FileTable> table_;
  std::unique_ptr<playback::UnitBuffers> units_;
  std::unique_ptr<modules::CompanionModules> modules_;
  std::unique_ptr<playback::PlaySession> session_;
  platform::WindowMailbox mailbox_;

  std::map<int, QWidget*> controls_;
  std::map<int, QMenu*> menus_;
  QMenu* trayMenu_ = nullptr;
  QPointer<ui::Mp3ListPanel> listPanel_;
  ui::LevelStrip* levelLeft_ = nullptr;
  ui::LevelStrip* levelRight_ = nullptr;
  ui::TrayIcon* tray_ = nullptr;
  QTimer* uiTimer_ = nullptr;
  // The desktop's general font at 14 pixels, for text drawn in the panels.
  QFont panelFont_;

  int windowMode_ = kAllWindows;
  int dx_ = 0, dy_ = 0;
  int currentFile_ = 0;
  std::atomic<bool> windowShown_{true};
  std::atomic<int> effectsShown_{0};
  std::atomic<bool> lyricsShown_{false};
  int lyricLineCount_ = 0;
  int saveUnit_ = 0;
  // The display style, 0..3; the display starts in style 2.
  std::atomic<int> displayMode_{2};
  std::int32_t balance_ = 0;
  std::int32_t volume_ = 0;
  int tickCounter_ = 0;
  int rotationStep_ = 0;
  int lastLyricSecond_ = -1;
  int bannerOffset_ = 0;
  bool closing_ = false;
  bool startFailed_ = false;
  bool engineDown_ = false;
};

}  // namespace repetora::app
